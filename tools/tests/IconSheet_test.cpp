// The icon sheet tool: its description reader, and its GIF and PNG files read back by the
// device's own picture loading.
#include "IconSheet.h"
#include "Refusal.h"

#include <base/codec/PngDecoder.h>
#include <base/gfx/PictureLoading.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace {

using halvane_testing::DibTarget;
using halvane_testing::TempDevice;

constexpr char kConf32[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";

void write_bytes(const TempDevice& dev, const std::string& device_path, const std::vector<uint8_t>& bytes) {
  dev.write_file(device_path, std::string(bytes.begin(), bytes.end()));
}

// The bitmap's pixels as 0xRRGGBB words, through a blit into a 32-bit target.
std::vector<uint32_t> pixels_of(HBITMAP bitmap, int width, int height) {
  DibTarget target(width, height);
  HDC source = CreateCompatibleDC(target.dc());
  HGDIOBJ previous = SelectObject(source, bitmap);
  BitBlt(target.dc(), 0, 0, width, height, source, 0, 0, SRCCOPY);
  SelectObject(source, previous);
  DeleteDC(source);
  std::vector<uint32_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(target.at(x, y));
  return out;
}

std::vector<uint32_t> colours_of(const iconsheet::Image& image) {
  std::vector<uint32_t> out;
  for (uint32_t p : image.pixels) out.push_back(p & 0xFFFFFF);
  return out;
}

// Pictures that drive the writers through their corners: one pixel, two colours, a palette of
// 256 with noise enough to fill and reset the LZW table many times, long runs for the deflate
// matches, and a width that is not a multiple of anything.
std::vector<iconsheet::Image> samples() {
  std::vector<iconsheet::Image> out;
  std::mt19937 random(7);
  auto make = [&](int w, int h, auto colour) {
    iconsheet::Image image;
    image.width = w;
    image.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.pixels.push_back(0xFF000000u | colour(x, y));
    out.push_back(image);
  };
  make(1, 1, [](int, int) { return 0x123456u; });
  make(7, 5, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });
  make(301, 97, [&](int, int) { return (random() % 256) * 0x010101u ^ 0x204000u; });
  make(384, 192, [](int x, int y) { return (x / 64 + y / 64) % 3 ? 0x2C6CD8u : 0xF0F0F0u; });
  return out;
}

TEST(IconSheetFiles, GifDecodesToTheSamePixels) {
  TempDevice dev(kConf32);
  for (const iconsheet::Image& image : samples()) {
    SCOPED_TRACE(image.width);
    std::vector<uint8_t> gif;
    ASSERT_TRUE(iconsheet::encode_gif(image, gif));
    write_bytes(dev, "\\sample.gif", gif);
    Status why;
    HBITMAP bitmap = decode_image_file(u"\\sample.gif", 32, why);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(why.ok());
    EXPECT_EQ(pixels_of(bitmap, image.width, image.height), colours_of(image));
    DeleteObject(bitmap);
  }
  iconsheet::Image too_many;
  too_many.width = 257;
  too_many.height = 1;
  for (uint32_t i = 0; i < 257; ++i) too_many.pixels.push_back(0xFF000000u | i);
  std::vector<uint8_t> gif;
  EXPECT_FALSE(iconsheet::encode_gif(too_many, gif));
}

TEST(IconSheetFiles, PngDecodesToTheSamePixels) {
  TempDevice dev(kConf32);
  std::vector<iconsheet::Image> images = samples();
  iconsheet::Image grey;  // written as a grey-level PNG, as the alpha masks are
  grey.width = 33;
  grey.height = 9;
  for (int i = 0; i < 33 * 9; ++i) grey.pixels.push_back(0xFF000000u | static_cast<uint32_t>(i % 256) * 0x010101u);
  images.push_back(grey);
  for (const iconsheet::Image& image : images) {
    SCOPED_TRACE(image.width);
    std::vector<uint8_t> png;
    iconsheet::encode_png(image, png);
    write_bytes(dev, "\\sample.png", png);
    HBITMAP bitmap = nullptr;
    Status why;
    ASSERT_TRUE(load_png(u"sample.png", u"\\", bitmap, why));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(why.ok());
    EXPECT_EQ(pixels_of(bitmap, image.width, image.height), colours_of(image));
    DeleteObject(bitmap);
  }
}

// A picture with clear pixels (an icon resource) keeps its opacity: every pixel comes back with
// its colour and alpha.
TEST(IconSheetFiles, PngKeepsTheOpacityOfAPictureWithClearPixels) {
  iconsheet::Image image;
  image.width = 19;
  image.height = 7;
  for (int i = 0; i < 19 * 7; ++i) image.pixels.push_back(i % 3 ? 0xFF2C6CD8u : i % 2 ? 0x00FFFFFFu : 0x80102030u);
  std::vector<uint8_t> png;
  iconsheet::encode_png(image, png);
  PngDecoder decoder;
  ASSERT_EQ(decoder.decode(png.data(), png.size()), 1);
  ASSERT_EQ(decoder.output_size(), (Point{19, 7}));
  const uint8_t* rgba = decoder.output_pixels();
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t p = image.pixels[i];
    EXPECT_EQ(rgba[4 * i], p >> 16 & 0xFF) << i;
    EXPECT_EQ(rgba[4 * i + 1], p >> 8 & 0xFF) << i;
    EXPECT_EQ(rgba[4 * i + 2], p & 0xFF) << i;
    EXPECT_EQ(rgba[4 * i + 3], p >> 24) << i;
  }
}

TEST(IconSheetDrawing, ShapesLandInTheirCellsAtEachSize) {
  const char text[] =
      "grid 2 1\n"
      "colour red #FF0000\n"
      "icon \"A\" 0 0\n"
      "rect red 0 0 32 64\n"
      "icon \"B b\" 1 0\n"
      "ellipse #0000FF 32 32 32 32\n";
  iconsheet::Description description;
  ASSERT_EQ(tools::refusal([&] { description = iconsheet::parse_description(text); }), "");
  ASSERT_EQ(description.icons.size(), 2u);
  EXPECT_EQ(description.icons[1].name, "B b");
  for (int cell : {16, 32, 64}) {
    for (bool smooth : {false, true}) {
      iconsheet::Image sheet = iconsheet::render_sheet(description, cell, smooth);
      ASSERT_EQ(sheet.width, 2 * cell);
      ASSERT_EQ(sheet.height, cell);
      auto at = [&](int x, int y) { return sheet.pixels[static_cast<size_t>(y * sheet.width + x)]; };
      EXPECT_EQ(at(0, 0), 0xFFFF0000u);
      EXPECT_EQ(at(cell / 2 - 1, cell - 1), 0xFFFF0000u);
      EXPECT_EQ(at(cell / 2, 0), 0u);  // left clear
      EXPECT_EQ(at(cell + cell / 2, cell / 2), 0xFF0000FFu);
      EXPECT_EQ(at(cell, 0), 0u);  // the disc's corner
      // Soft edges only when smooth: some pixel of the disc is partly opaque.
      bool partial = false;
      for (uint32_t p : sheet.pixels) partial = partial || (p >> 24 > 0 && p >> 24 < 255);
      EXPECT_EQ(partial, smooth);
    }
  }
}

// The declarations the catalogues compile: the grid, every sheet the tool writes and every icon's
// cell in the description's order, names escaped so that any quoted name stays one literal.
TEST(IconSheetCells, DeclaresTheSheetsAndEveryCell) {
  iconsheet::Description description;
  const std::string text = "grid 3 2\nicon \"Clock\" 2 1\nicon \"a\\b\tc\" 0 0\n";
  ASSERT_EQ(tools::refusal([&] { description = iconsheet::parse_description(text); }), "");
  EXPECT_EQ(iconsheet::cells_source(description),
            "// Written by tools/iconsheet from the icon description; edit that instead.\n"
            "constexpr int kIconGridColumns = 3;\n"
            "constexpr int kIconGridRows = 2;\n"
            "constexpr IconSheetFile kIconSheetFiles[] = {\n"
            "    {16, u\"icons_16.gif\"},\n"
            "    {32, u\"icons_32.gif\"},\n"
            "    {64, u\"icons_64.png\"},\n"
            "};\n"
            "constexpr IconCell kIconCells[] = {\n"
            "    {u\"Clock\", 2, 1},\n"
            "    {u\"a\\\\b\\011c\", 0, 0},\n"
            "};\n");
}

TEST(IconSheetDrawing, FaultyDescriptionsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"icon \"A\" 0 0\n", "line 1: icon before grid"},
      {"grid 0 3\n", "line 1: grid takes two counts from 1 to 32"},
      {"grid 2 1\nicon \"A\" 2 0\n", "line 2: icon cell outside the grid"},
      {"grid 2 1\nicon \"A\" 0 0\nicon \"B\" 0 0\n", "line 3: cell taken by A"},
      {"grid 2 1\nicon \"A\" 0 0\nicon \"A\" 1 0\n", "line 3: icon A given twice"},
      {"grid 2 1\nicon \"A 0 0\n", "line 2: unterminated quote"},
      {"grid 2 1\nrect #000000 0 0 1 1\n", "line 2: rect before the first icon"},
      {"grid 2 1\nicon \"A\" 0 0\nrect pink 0 0 1 1\n", "line 3: unknown colour pink"},
      {"grid 2 1\nicon \"A\" 0 0\nrect #000000 0 0 1\n", "line 3: wrong count of numbers for rect"},
      {"grid 2 1\nicon \"A\" 0 0\npoly #000000 0 0 1 1\n", "line 3: wrong count of numbers for poly"},
      {"grid 2 1\nicon \"A\" 0 0\nline #000000 0 0 1 1 x\n", "line 3: not a number: x"},
      {"grid 2 1\nicon \"A\" 0 0\nline #000000 0 0 1e9 1 1\n", "line 3: not a number: 1e9"},
      {"grid 2 1\nicon \"A\" 0 0\nstar #000000 0 0\n", "line 3: unknown word star"},
      {"# nothing\n", "line 1: no grid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tools::refusal([&] { iconsheet::parse_description(c.text); }), c.message) << c.text;
  }
}

}  // namespace

// The shipped icons (data/icons/icons.txt) as one set: every stroke one width, and nothing that
// must read at 16 pixels melting into a blob there.
class ShippedIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(HALVANE_ICON_SOURCE, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(tools::refusal([&] { description_ = iconsheet::parse_description(text); }), "");
  }
  const iconsheet::Icon* icon(const std::string& name) const {
    for (const iconsheet::Icon& i : description_.icons)
      if (i.name == name) return &i;
    return nullptr;
  }
  iconsheet::Description description_;
};

TEST_F(ShippedIcons, EveryStrokeIsOnePixelAtSixteen) {
  for (const iconsheet::Icon& icon : description_.icons)
    for (const iconsheet::Shape& shape : icon.shapes) {
      if (shape.kind != iconsheet::Shape::kLine && shape.kind != iconsheet::Shape::kRing) continue;
      EXPECT_EQ(shape.numbers[4], 4.0) << icon.name;
    }
}

// At 16 pixels the white marks on Bluetooth and Connection are lines one pixel wide, each with
// the icon's own colour beside it: no 2 x 2 square of white, and white on no edge of the cell.
TEST_F(ShippedIcons, BluetoothAndConnectionReadAtSixteen) {
  const iconsheet::Image sheet = iconsheet::render_sheet(description_, 16, false);
  for (const char* name : {"Bluetooth", "Connection"}) {
    SCOPED_TRACE(name);
    const iconsheet::Icon* found = icon(name);
    ASSERT_NE(found, nullptr);
    auto white = [&](int x, int y) {
      const size_t at = static_cast<size_t>((found->row * 16 + y) * sheet.width + found->column * 16 + x);
      return sheet.pixels[at] == 0xFFFFFFFFu;
    };
    int marks = 0, blobs = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        marks += white(x, y);
        if (x < 15 && y < 15) blobs += white(x, y) && white(x + 1, y) && white(x, y + 1) && white(x + 1, y + 1);
        EXPECT_FALSE((x == 0 || y == 0 || x == 15 || y == 15) && white(x, y)) << x << "," << y;
      }
    EXPECT_GE(marks, 20) << "the mark is there";
    EXPECT_EQ(blobs, 0);
  }
}
