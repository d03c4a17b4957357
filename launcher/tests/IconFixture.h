// A device with the program in \Program Files\Halvane and the icon sheets the package ships
// beside it, for the tests of the icon catalogue and the items.
#pragma once

#include <base/gfx/Canvas.h>
#include <base/gfx/PictureHandle.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace icon_test {

constexpr char kFolder[] = "\\Program Files\\Halvane\\";
// The shipped sheets and their masks.
constexpr const char* kSheetFiles[] = {"icons_16.gif",   "icons_16_1.gif", "icons_32.gif",
                                       "icons_32_1.gif", "icons_64.png",   "icons_64_8.png"};

struct SheetLayout {
  int size;
  const char16_t* file;
};
constexpr SheetLayout kSheets[] = {
    {16, u"%app_path%/icons_16.gif"}, {32, u"%app_path%/icons_32.gif"}, {64, u"%app_path%/icons_64.png"}};

struct CellPlace {
  const char16_t* id;
  int column;
  int row;
};
// Where each id sits in every sheet.
constexpr CellPlace kCells[] = {
    {u"Today", 0, 0},     {u"Sound", 1, 0},      {u"Menus", 2, 0},           {u"Buttons", 3, 0},
    {u"Battery", 4, 0},   {u"ROM", 5, 0},        {u"Input", 0, 1},           {u"Owner Info", 1, 1},
    {u"Bluetooth", 2, 1}, {u"Connection", 3, 1}, {u"Backlight", 4, 1},       {u"Storage", 5, 1},
    {u"Clock", 0, 2},     {u"About", 1, 2},      {u"Remove Programs", 2, 2}, {u"Running Programs", 3, 2},
    {u"RAM", 5, 2},
};

inline std::u16string size_text(int size) {
  std::u16string text;
  for (char c : std::to_string(size)) text += static_cast<char16_t>(c);
  return text;
}

inline std::string device_conf(int dpi) {
  return "platform=PocketPC\nscreen=240x320\ndpi=" + std::to_string(dpi) + "\nbpp=16\nos_major=4\n";
}

class IconFixture : public ::testing::Test {
 protected:
  explicit IconFixture(int dpi = 96) : dev_(device_conf(dpi)) {}
  explicit IconFixture(const std::string& conf) : dev_(conf) {}

  void SetUp() override {
    halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
    dev_.write_file(std::string(kFolder) + "Halvane.exe", "");
    for (const char* name : kSheetFiles)
      std::filesystem::copy_file(std::string(HALVANE_ICON_DIR) + "/" + name,
                                 dev_.host_path(std::string(kFolder) + name));
  }
  void TearDown() override { halvane_testing::set_module_path(u""); }

  void remove_sheet(const std::string& name) { std::filesystem::remove(dev_.host_path(std::string(kFolder) + name)); }

  halvane_testing::TempDevice dev_;
};

// Draws a picture at its own size with its top-left corner at `position`.
inline void draw_picture(const halvane_testing::DibTarget& target, const PictureHandle& picture, Point position) {
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{target.width(), target.height()});
  picture.draw(canvas, position, picture.size());
}

// The pixels of (x, y, size, size) of a target.
inline std::vector<uint32_t> region(const halvane_testing::DibTarget& target, int x, int y, int size) {
  std::vector<uint32_t> pixels;
  for (int row = y; row < y + size; ++row)
    for (int column = x; column < x + size; ++column) pixels.push_back(target.at(column, row));
  return pixels;
}

}  // namespace icon_test
