// The staged Halvane.exe carries the product's icon, and the shell shows it for the program: in
// the icon grid and on the Today item, which ask the shell for an item's icon, and through a
// shortcut to it.
#include <launcher/IconRef.h>

#include <platform/shellapi.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> pixels_of(HICON icon) {
  halvane_testing::DibTarget target(32, 32);
  if (icon) DrawIconEx(target.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  return std::vector<uint32_t>(target.pixels(), target.pixels() + 32 * 32);
}

TEST(ProgramIcon, TheShellShowsTheProductsIconForHalvaneExe) {
  halvane_testing::TempDevice dev;
  std::filesystem::create_directories(dev.host_path("\\Program Files\\Halvane"));
  std::filesystem::copy_file(std::string(HALVANE_PROGRAM_FOLDER) + "/Halvane.exe",
                             dev.host_path("\\Program Files\\Halvane\\Halvane.exe"));
  dev.write_file("\\Windows\\other.exe", "a program without icons");
  dev.write_file("\\Windows\\Start Menu\\Programs\\Halvane.lnk", "36#\"\\Program Files\\Halvane\\Halvane.exe\"");

  HMODULE program = LoadLibraryExW(u"\\Program Files\\Halvane\\Halvane.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  HICON product = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(116), IMAGE_ICON, 32, 32, 0));
  FreeLibrary(program);
  ASSERT_NE(product, nullptr);

  SHFILEINFOW info{};
  SHGetFileInfoW(u"\\Program Files\\Halvane\\Halvane.exe", 0, &info, sizeof info, SHGFI_ICON | SHGFI_SYSICONINDEX);
  EXPECT_EQ(info.iIcon, SHELL_ICON_COUNT + 116);
  EXPECT_EQ(pixels_of(info.hIcon), pixels_of(product));
  DestroyIcon(info.hIcon);

  // What the grid and the Today item draw: the program itself, a shortcut to it, and for
  // comparison a program without icons.
  HICON own = nullptr, linked = nullptr, other = nullptr;
  ASSERT_TRUE(get_shell_icon(own, u"\\Program Files\\Halvane\\Halvane.exe", true));
  ASSERT_TRUE(get_shell_icon(linked, u"%programs%\\Halvane.lnk", true));
  ASSERT_TRUE(get_shell_icon(other, u"\\Windows\\other.exe", true));
  EXPECT_EQ(pixels_of(own), pixels_of(product));
  EXPECT_EQ(pixels_of(linked), pixels_of(product));
  EXPECT_NE(pixels_of(other), pixels_of(product));
  for (HICON icon : {own, linked, other, product}) DestroyIcon(icon);
}

}  // namespace
