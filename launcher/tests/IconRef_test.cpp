// Shell icons of files and shortcuts, and the shared cache that holds them.
#include <launcher/IconRef.h>

#include <base/io/Registry.h>

#include <platform/files.h>
#include <platform/registry.h>
#include <platform/shellapi.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using halvane_testing::DibTarget;
using halvane_testing::TempDevice;

namespace {

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::vector<uint32_t> pixels_of(HICON icon) {
  DibTarget target(40, 40);
  if (icon) DrawIconEx(target.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  return std::vector<uint32_t>(target.pixels(), target.pixels() + 40 * 40);
}

// The shell's own picture of a kind, as the stand-in draws it, for comparison.
std::vector<uint32_t> system_picture(const std::u16string& typical_name, DWORD attributes, bool large) {
  SHFILEINFOW info{};
  SHGetFileInfoW(typical_name.c_str(), attributes, &info, sizeof info,
                 SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | (large ? 0 : SHGFI_SMALLICON));
  auto pixels = pixels_of(info.hIcon);
  DestroyIcon(info.hIcon);
  return pixels;
}

class ShellIcons : public ::testing::Test {
 protected:
  ShellIcons() {
    EXPECT_TRUE(halvane_testing::provide_shell_defaults());
    dev_.write_file("\\Windows\\tool.exe", "x");
    dev_.write_file("\\Windows\\pword.exe", "x");
    dev_.write_file("\\Program Files\\Tools\\deep.exe", "x");
  }
  TempDevice dev_;
};

}  // namespace

TEST_F(ShellIcons, IconSizesFollowTheScreen) {
  EXPECT_EQ(get_icon_size(true), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(get_icon_size(false), GetSystemMetrics(SM_CXICON) / 2);
}

// Programs by their file, documents by their type (the file need not exist), shortcuts by
// their target; path macros are expanded before the shell is asked.
TEST_F(ShellIcons, IconsOfFilesAndShortcuts) {
  auto program = system_picture(u"a.exe", 0, true);
  auto text = system_picture(u"a.txt", 0, true);
  auto pdf = system_picture(u"a.pdf", 0, true);
  auto file = system_picture(u"a.xyz", 0, true);
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Quoted.lnk", "23#\"\\Windows\\tool.exe\" -run now");
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Bare.lnk", "7#tool.exe");
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Deep.lnk", "7#\\Program Files\\Tools\\deep.exe?x.dll,-3\r\n");
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Doc.lnk", "7#\\My Documents\\a.txt");
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Gone.lnk", "7#\\Windows\\gone.exe");
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Junk.lnk", "seven#\\Windows\\tool.exe");
  dev_.write_file("\\Windows\\Start Menu\\Programs\\NoHash.lnk", "7 \\Windows\\tool.exe");

  struct Case {
    std::u16string path;
    const std::vector<uint32_t>* picture;  // null: no icon
    bool answer;
  } cases[] = {
      {u"\\Windows\\tool.exe", &program, true},
      {u"%windows%\\tool.exe", &program, true},
      {u"%windows%/tool.exe", &program, true},
      {u"\\Windows\\missing.exe", nullptr, true},
      {u"%my_documents%\\missing.txt", &text, true},
      {u"\\My Documents\\Report.PDF", &pdf, true},
      {u"\\My Documents\\data.xyz", &file, true},
      {u"\\My Documents", &file, true},  // a folder goes by its type too
      {u"%programs%\\Quoted.lnk", &program, true},
      {u"\\Windows\\Start Menu\\Programs\\Bare.lnk", &program, true},
      {u"\\Windows\\Start Menu\\Programs\\Deep.lnk", &program, true},
      {u"\\Windows\\Start Menu\\Programs\\Doc.lnk", nullptr, false},
      {u"\\Windows\\Start Menu\\Programs\\Gone.lnk", nullptr, true},
      {u"\\Windows\\Start Menu\\Programs\\Junk.lnk", nullptr, false},
      {u"\\Windows\\Start Menu\\Programs\\NoHash.lnk", nullptr, false},
      {u"\\Windows\\Start Menu\\Programs\\Missing.lnk", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.path));
    HICON icon = nullptr;
    EXPECT_EQ(get_shell_icon(icon, c.path, true), c.answer);
    if (c.picture) {
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(pixels_of(icon), *c.picture);
    } else {
      EXPECT_EQ(icon, nullptr);
    }
    if (icon) DestroyIcon(icon);
  }
  // The small size is the small picture.
  HICON small = nullptr;
  get_shell_icon(small, u"%windows%\\tool.exe", false);
  EXPECT_EQ(pixels_of(small), system_picture(u"a.exe", 0, false));
  DestroyIcon(small);
}

// A shortcut to a command name takes its program from the registry, or its icon from the
// resource it names. Modules and programs named without a folder are in the Windows folder;
// full paths are taken as they are.
TEST_F(ShellIcons, CommandNameShortcuts) {
  auto program = system_picture(u"a.exe", 0, true);
  ASSERT_TRUE(
      registry_write_string(u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Rai\\:MSWORD", u"1", u"pword.exe -new"));
  ASSERT_TRUE(registry_write_string(u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Rai\\:DEEP", u"1",
                                    u"\\Windows\\tool.exe -quiet"));
  struct Case {
    std::string text;
    bool answer;
    bool icon;
  } cases[] = {
      {"22#:MSWORD", true, true},
      {"0#:MSWORD?cplmain.cpl,-5", true, true},  // number 0: the icon location is not used
      {"22#:DEEP", true, true},
      {"22#:NOSUCH", false, false},
      // The resource branch: the module loads whether named bare or in full; it has no icons.
      {"22#:MSWORD?cplmain.cpl,-5", true, false},
      {"22#:MSWORD?\\Windows\\cplmain.cpl,-5", true, false},
      {"22#:MSWORD?%windows%\\cplmain.cpl,5", true, false},
      {"22#:MSWORD?\\Windows\\nosuch.dll,-5", false, false},
      {"22#:MSWORD?cplmain.cpl,0", false, false},
      {"22#:MSWORD?cplmain.cpl", false, false},
      // Numbers beyond a resource id are refused whatever their sign, the lowest int included.
      {"22#:MSWORD?cplmain.cpl,-65535", true, false},
      {"22#:MSWORD?cplmain.cpl,65536", false, false},
      {"22#:MSWORD?cplmain.cpl,-65536", false, false},
      {"22#:MSWORD?cplmain.cpl,-2147483648", false, false},
      {"12#:cmd?\\Windows\\any.dll,-2147483648", false, false},
      {"22#:MSWORD?cplmain.cpl,2147483647", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dev_.write_file("\\temp\\s.lnk", c.text);
    HICON icon = nullptr;
    EXPECT_EQ(get_link_icon(icon, u"\\temp\\s.lnk", true), c.answer);
    EXPECT_EQ(icon != nullptr, c.icon);
    if (icon) {
      EXPECT_EQ(pixels_of(icon), program);
      DestroyIcon(icon);
    }
  }
  // Asking never creates registry keys.
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Rai\\:NOSUCH", 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

// Items of one file share one icon per size; the cache lives while any reference does.
TEST_F(ShellIcons, ReferencesShareOneIconPerPathAndSize) {
  EXPECT_FALSE(IconRef::cache_exists());
  const std::u16string path = u"%windows%\\tool.exe";
  {
    IconRef empty;
    EXPECT_TRUE(IconRef::cache_exists());
    EXPECT_FALSE(empty.is_valid());
    EXPECT_EQ(empty.get_icon(), nullptr);

    IconRef first_small(path, false), first_large(path, true);
    auto second_small = std::make_unique<IconRef>(path, false);
    auto second_large = std::make_unique<IconRef>(path, true);
    EXPECT_EQ(IconRef::cache_size(), 2u);
    EXPECT_EQ(IconRef::cache_uses({path, false}), 2);
    EXPECT_EQ(IconRef::cache_uses({path, true}), 2);
    EXPECT_EQ(first_small.get_icon(), second_small->get_icon());
    EXPECT_NE(first_small.get_icon(), first_large.get_icon());
    EXPECT_TRUE(first_small.is_valid() && first_large.is_valid());

    // Copies and assignments count; assigning the same entry changes nothing.
    IconRef copy(first_small);
    EXPECT_EQ(IconRef::cache_uses({path, false}), 3);
    copy = *second_small;
    copy.assign(copy);
    EXPECT_EQ(IconRef::cache_uses({path, false}), 3);
    copy = first_large;
    EXPECT_EQ(IconRef::cache_uses({path, false}), 2);
    EXPECT_EQ(IconRef::cache_uses({path, true}), 3);
    copy = empty;
    EXPECT_EQ(copy.get_icon(), nullptr);
    EXPECT_EQ(IconRef::cache_uses({path, true}), 2);

    second_small.reset();
    second_large.reset();
    EXPECT_EQ(IconRef::cache_size(), 2u);
    EXPECT_TRUE(first_small.is_valid());
    first_small.release();
    first_small.release();
    EXPECT_EQ(IconRef::cache_size(), 1u);
    EXPECT_EQ(IconRef::cache_uses({path, false}), 0);

    // A reference that cannot get an icon still holds its entry.
    IconRef missing(u"\\Windows\\missing.exe", true);
    EXPECT_EQ(IconRef::cache_size(), 2u);
    EXPECT_NE(missing.get_icon(), nullptr);
    EXPECT_FALSE(missing.is_valid());
  }
  EXPECT_FALSE(IconRef::cache_exists());
  EXPECT_EQ(IconRef::cache_size(), 0u);
}

// Documents of one type and shortcuts to one program share one handle per size with the
// program's own item; the handle lives while any of them does.
TEST_F(ShellIcons, PathsLeadingToOneIconShareItsHandle) {
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Quoted.lnk", "23#\"\\Windows\\tool.exe\" -run now");
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Bare.lnk", "7#tool.exe");
  dev_.write_file("\\Windows\\Start Menu\\Programs\\Other.lnk", "7#pword.exe");
  const auto program = system_picture(u"a.exe", 0, true);
  const auto text = system_picture(u"a.txt", 0, false);
  {
    std::vector<std::unique_ptr<IconRef>> refs;
    auto add = [&](const char16_t* path, bool large) {
      refs.push_back(std::make_unique<IconRef>(path, large));
      return refs.back()->get_icon()->handle();
    };
    const HICON tool = add(u"\\Windows\\tool.exe", true);
    EXPECT_EQ(add(u"%windows%\\tool.exe", true), tool);
    EXPECT_EQ(add(u"%programs%\\Quoted.lnk", true), tool);
    EXPECT_EQ(add(u"\\Windows\\Start Menu\\Programs\\Bare.lnk", true), tool);
    EXPECT_NE(add(u"%programs%\\Other.lnk", true), tool);
    EXPECT_NE(add(u"\\Windows\\tool.exe", false), tool);
    const HICON notes = add(u"%my_documents%\\notes.txt", false);
    EXPECT_EQ(add(u"\\My Documents\\Work\\plan.TXT", false), notes);
    EXPECT_EQ(add(u"\\Storage Card\\missing.txt", false), notes);
    EXPECT_NE(add(u"\\My Documents\\notes.pdf", false), notes);
    EXPECT_EQ(IconRef::cache_size(), refs.size());
    EXPECT_EQ(ShellIcon::shared_count(), 5u);  // tool and pword large, tool small, txt and pdf small

    // Until the last of them goes, the handle stays and shows its picture.
    refs.erase(refs.begin(), refs.begin() + 3);
    EXPECT_EQ(refs[0]->get_icon()->handle(), tool);
    EXPECT_EQ(pixels_of(tool), program);
    refs.erase(refs.begin() + 3, refs.begin() + 5);
    EXPECT_EQ(refs[3]->get_icon()->handle(), notes);
    EXPECT_EQ(pixels_of(notes), text);
    EXPECT_EQ(ShellIcon::shared_count(), 5u);
    refs.erase(refs.begin());
    EXPECT_EQ(ShellIcon::shared_count(), 4u);
  }
  EXPECT_EQ(ShellIcon::shared_count(), 0u);
}

TEST(IconKeyOrder, PathFirstThenSmallBeforeLarge) {
  EXPECT_TRUE((IconKey{u"a", false} < IconKey{u"a", true}));
  EXPECT_FALSE((IconKey{u"a", true} < IconKey{u"a", false}));
  EXPECT_FALSE((IconKey{u"a", true} < IconKey{u"a", true}));
  EXPECT_TRUE((IconKey{u"a", true} < IconKey{u"b", false}));
  EXPECT_TRUE((IconKey{u"B", true} < IconKey{u"a", false}));  // case-sensitive
  EXPECT_TRUE((IconKey{u"a", true} == IconKey{u"a", true}));
  EXPECT_FALSE((IconKey{u"a", true} == IconKey{u"a", false}));
}

// Drawing puts the icon at the position at its own size; an empty reference draws nothing.
TEST_F(ShellIcons, DrawAtPosition) {
  DibTarget target(64, 64);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{64, 64});
  IconRef icon(u"\\Windows\\tool.exe", false);
  IconRef().draw(canvas, Point{0, 0});
  EXPECT_EQ(target.ink().right, 0);
  icon.draw(canvas, Point{10, 20});
  RECT ink = target.ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 20);
  EXPECT_LE(ink.right, 10 + get_icon_size(false));
  EXPECT_LE(ink.bottom, 20 + get_icon_size(false));
  EXPECT_GT(ink.right, ink.left);
}
