// Rows of the screen's 16-bit format read into 32-bit pixels, against the conversion written
// out one channel at a time.
#include <platform/gdi.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Holds one DIB section selected into its own memory DC. The destructor puts the old bitmap back
// first, because GDI refuses to delete a bitmap that a DC still holds.
struct Section {
  HBITMAP bitmap = nullptr;
  uint8_t* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;

  Section(int width, int height, int bpp) {
    // BITMAPINFO declares room for one colour entry, while BI_BITFIELDS reads three masks after
    // the header.
    struct {
      BITMAPINFOHEADER header;
      DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    // A negative height stores the top row first, so index y * 256 + x in a 256-wide section is
    // pixel (x, y).
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bpp);
    // With BI_RGB a 16-bit DIB would be 5-5-5.
    info.header.biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* memory = nullptr;
    bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &memory, nullptr, 0);
    bits = static_cast<uint8_t*>(memory);
    dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(dc, bitmap);
  }
  ~Section() {
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  uint32_t* words() const { return reinterpret_cast<uint32_t*>(bits); }
  uint16_t* halves() const { return reinterpret_cast<uint16_t*>(bits); }
};

// Each channel widens by repeating its top bits.
uint32_t widened(uint16_t v) {
  // Full channels reach 255: 0x1F gives 0xF8 | 0x07. A 6-bit 0x20 gives 0x80 | 0x02 = 0x82.
  const uint32_t r = v >> 11, g = v >> 5 & 0x3F, b = v & 0x1F;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

TEST(GdiRowsTest, FiveSixFivePixelsWidenAtEveryValueWidthAndStart) {
  halvane_testing::TempDevice device("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\n");
  // 256 x 256 gives one pixel to each of the 65536 values, and rows this wide need no padding.
  Section source(256, 256, 16), target(256, 256, 32);
  ASSERT_NE(source.bits, nullptr);
  ASSERT_NE(target.bits, nullptr);
  for (int v = 0; v < 65536; ++v) source.halves()[v] = static_cast<uint16_t>(v);
  ASSERT_TRUE(BitBlt(target.dc, 0, 0, 256, 256, source.dc, 0, 0, SRCCOPY));
  int wrong = 0;
  for (int v = 0; v < 65536; ++v) wrong += target.words()[v] != widened(static_cast<uint16_t>(v));
  EXPECT_EQ(wrong, 0);

  // Short rows from every start in a block, landing beside untouched pixels.
  constexpr uint32_t untouched = 0xA5A5A5A5u;
  int misplaced = 0;
  for (int width = 1; width <= 64; ++width)
    for (int start = 0; start < 16; ++start) {
      // Width 3 and start 7 read row 55 from column 7 and land at columns 2 to 4. The furthest
      // read ends at column 78, still inside the row.
      const int row = (width * 16 + start) % 256, at = start % 5;
      std::fill(target.words(), target.words() + 256, untouched);
      ASSERT_TRUE(BitBlt(target.dc, at, 0, width, 1, source.dc, start, row, SRCCOPY));
      for (int x = 0; x < 256; ++x) {
        const bool inside = x >= at && x < at + width;
        const uint32_t expected = inside ? widened(source.halves()[row * 256 + start + x - at]) : untouched;
        misplaced += target.words()[x] != expected;
      }
    }
  EXPECT_EQ(misplaced, 0);
}

}  // namespace
