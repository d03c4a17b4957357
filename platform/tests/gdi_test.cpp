// Pixels of the drawing stand-in: formats, raster operations, the fourth byte, clipping.
#include <platform/gdi.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Colours every format holds exactly (5-bit channels widen back to 0 and 255).
const COLORREF kColours[] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                             RGB(0, 0, 255), RGB(255, 255, 0),   RGB(0, 255, 255), RGB(255, 0, 255)};

// A plain bundle of handles with no destructor: copies share the same bitmap and DC, so free_dib
// must run once for each make_dib. The geometry is kept beside the handles so that tests can find
// pixels in memory without asking GDI.
struct Dib {
  HBITMAP bitmap = nullptr;
  uint8_t* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
  int width = 0, height = 0, bpp = 0;
  bool bottom_up = false;
  // DIB rows are padded to whole 32-bit words. Eleven pixels take 4 bytes at 1 bit, and at 24 bits
  // (264 + 31) / 32 = 8 after division of 295 would fall short, so the count rounds up to 9 words,
  // 36 bytes.
  size_t pitch() const { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }
  // Memory address of the first byte of image row y.
  uint8_t* row(int y) const { return bits + pitch() * static_cast<size_t>(bottom_up ? height - 1 - y : y); }
};

// BITMAPINFO with space for the largest colour table, 256 entries at 8 bits. The same space
// carries the three channel masks of a 5-6-5 DIB.
struct BitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

// Creates the section and selects it into a fresh DC, so that the result can be drawn on at once.
// A failed creation shows as a null bitmap, which callers can check. The bitfields565 flag is
// meant for 16 bits only, since the masks describe a 16-bit word.
Dib make_dib(int width, int height, int bpp, bool bottom_up, bool bitfields565 = false) {
  BitmapInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  // The sign of the height sets the row order in memory: positive is bottom-up, negative top-down.
  // Dib::row makes the same choice from bottom_up.
  info.header.biHeight = bottom_up ? height : -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bpp);
  info.header.biCompression = bitfields565 ? BI_BITFIELDS : BI_RGB;
  if (bitfields565) {
    DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    // BI_BITFIELDS expects the masks right after the header, where the colour table would
    // otherwise start.
    std::memcpy(info.colours, masks, sizeof masks);
  }
  // The eight colours repeat through the table, so at 4 bits indices 1 and 9 are both white. At 1
  // bit only black and white fit.
  if (bpp <= 8)
    for (int i = 0; i < (1 << bpp); ++i) {
      COLORREF c = kColours[i % 8];
      // RGBQUAD stores blue first, while a COLORREF has red in its lowest byte.
      info.colours[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
  Dib d;
  void* bits = nullptr;
  d.bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  d.bits = static_cast<uint8_t*>(bits);
  d.dc = CreateCompatibleDC(nullptr);
  d.previous = SelectObject(d.dc, d.bitmap);
  d.width = width;
  d.height = height;
  d.bpp = bpp;
  d.bottom_up = bottom_up;
  return d;
}

// The old bitmap goes back before anything is deleted. The check on DeleteObject makes each test
// also fail if some DC still holds the bitmap.
void free_dib(Dib& d) {
  SelectObject(d.dc, d.previous);
  DeleteDC(d.dc);
  EXPECT_TRUE(DeleteObject(d.bitmap));
}

// Reads the raw word, fourth byte included, which GetPixel cannot show. Going through row() makes
// y an image row in either orientation.
uint32_t pixel32(const Dib& d, int x, int y) {
  uint32_t v;
  std::memcpy(&v, d.row(y) + x * 4, 4);
  return v;
}
void set_pixel32(const Dib& d, int x, int y, uint32_t v) { std::memcpy(d.row(y) + x * 4, &v, 4); }

// Writes the colour with index i of kColours straight into the DIB's memory.
void poke(const Dib& d, int x, int y, int i) {
  COLORREF c = kColours[i];
  uint8_t* p = d.row(y);
  uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  switch (d.bpp) {
    case 1:
      // The leftmost pixel is the highest bit. For x = 10 that is byte 1, mask 0x20, and the index
      // bit is shifted left by 5; the other seven pixels in the byte are kept.
      p[x / 8] = static_cast<uint8_t>((p[x / 8] & ~(0x80 >> (x % 8))) | ((i & 1) << (7 - x % 8)));
      break;
    case 4:
      // Even columns use the high half of the byte and odd ones the low half, so each write keeps
      // its neighbour's half.
      p[x / 2] = static_cast<uint8_t>(x % 2 ? (p[x / 2] & 0xF0) | i : (p[x / 2] & 0x0F) | (i << 4));
      break;
    case 8:
      p[x] = static_cast<uint8_t>(i);
      break;
    case 16: {
      // The 5-6-5 DIBs here come with bit fields; BI_RGB 16-bit DIBs are 5-5-5.
      uint16_t v = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      std::memcpy(p + x * 2, &v, 2);
      break;
    }
    case 24:
      // 24-bit pixels lie in memory as blue, green, red.
      p[x * 3] = static_cast<uint8_t>(b);
      p[x * 3 + 1] = static_cast<uint8_t>(g);
      p[x * 3 + 2] = static_cast<uint8_t>(r);
      break;
    case 32:
      set_pixel32(d, x, y, (r << 16) | (g << 8) | b);
      break;
  }
}

// Swaps the ends of a COLORREF: RGB(255, 0, 0) is 0x000000FF and becomes 0x00FF0000, the word a
// 32-bit DIB holds, with the fourth byte 0.
uint32_t argb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class Gdi : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test here starts with its own 16-bit
  // device.
  halvane_testing::TempDevice device_{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\n"};
};

// Colour index at (x, y) of the test pattern; 1-bit surfaces only hold the first two.
int pattern(int x, int y, int bpp) { return (x * 3 + y * 5) % (bpp == 1 ? 2 : 8); }

TEST_F(Gdi, DibSourcesOfEveryDepthAndOrientationBlitExactly) {
  const int W = 11, H = 5;  // odd width: partial bytes of 1- and 4-bit rows
  for (int bpp : {1, 4, 8, 16, 24, 32})
    for (bool bottom_up : {false, true}) {
      SCOPED_TRACE(std::to_string(bpp) + (bottom_up ? " bottom-up" : " top-down"));
      // The source is filled through memory, not through GDI, so an error shared by GDI's reads
      // and writes cannot hide itself.
      Dib source = make_dib(W, H, bpp, bottom_up);
      ASSERT_NE(source.bitmap, nullptr);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) poke(source, x, y, pattern(x, y, bpp));
      Dib target = make_dib(W, H, 32, false);
      ASSERT_TRUE(BitBlt(target.dc, 0, 0, W, H, source.dc, 0, 0, SRCCOPY));
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // Exact equality is fair because the pattern uses colours that survive every depth
          // unrounded.
          ASSERT_EQ(pixel32(target, x, y), argb(kColours[pattern(x, y, bpp)])) << x << "," << y;
          ASSERT_EQ(GetPixel(source.dc, x, y), kColours[pattern(x, y, bpp)]);
        }
      // And back: GDI's writes land in the DIB's memory where a reader expects them.
      Dib again = make_dib(W, H, bpp, bottom_up);
      ASSERT_TRUE(BitBlt(again.dc, 0, 0, W, H, target.dc, 0, 0, SRCCOPY));
      // Compares the bytes that hold pixels and skips the row padding: 2 bytes at 1 bit, 6 at 4
      // bits. Unused bits in the last byte match because both sections start zeroed. With repeated
      // palette colours, a match also means the blit picked the lowest index, 0 to 7, as poke did.
      for (int y = 0; y < H; ++y)
        ASSERT_EQ(std::memcmp(again.row(y), source.row(y), (static_cast<size_t>(W) * bpp + 7) / 8), 0) << y;
      free_dib(again);
      free_dib(target);
      free_dib(source);
    }
}

TEST_F(Gdi, ScreenFormatsRoundTripThroughEveryOtherFormat) {
  for (const char* bpp : {"16", "32"}) {
    // This device is made while the fixture's own still exists; the check on BITSPIXEL confirms
    // that the screen has taken the new depth before anything is built from it.
    halvane_testing::TempDevice device(std::string("screen=240x320\nbpp=") + bpp + "\n");
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, BITSPIXEL), std::stoi(bpp));
    HBITMAP ddb = CreateCompatibleBitmap(screen, 8, 1);
    BITMAP bm{};
    ASSERT_EQ(GetObject(ddb, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, std::stoi(bpp));
    EXPECT_EQ(bm.bmWidth, 8);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, ddb);
    // SetPixel returns the colour it really stored, which equals the request only because these
    // colours need no rounding.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SetPixel(dc, i, 0, kColours[i]), kColours[i]);
    // With a single row, bottom-up and top-down have the same layout, so bits can be indexed
    // directly below.
    Dib rgb565 = make_dib(8, 1, 16, true, true);
    ASSERT_TRUE(BitBlt(rgb565.dc, 0, 0, 8, 1, dc, 0, 0, SRCCOPY));
    for (int i = 0; i < 8; ++i) {
      uint16_t v;
      std::memcpy(&v, rgb565.bits + i * 2, 2);
      COLORREF c = kColours[i];
      // Yellow, for example, is 0xF800 | 0x07E0 = 0xFFE0.
      EXPECT_EQ(v, ((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
    }
    // XOR with an equal colour gives 0, so any channel changed on the way out or back would leave
    // a non-black pixel.
    ASSERT_TRUE(BitBlt(dc, 0, 0, 8, 1, rgb565.dc, 0, 0, SRCINVERT));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GetPixel(dc, i, 0), 0u);
    free_dib(rgb565);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(ddb);
    ReleaseDC(nullptr, screen);
  }
}

TEST_F(Gdi, FourthByteOfThirtyTwoBitPixels) {
  Dib a = make_dib(4, 1, 32, false), b = make_dib(4, 1, 32, true);
  // The four pixels are 0x80000010, 0x80000020, 0x80000040 and 0x80000080: a set fourth byte and
  // one distinct colour bit each.
  for (int x = 0; x < 4; ++x) set_pixel32(a, x, 0, 0x80000000u | (0x10u << x));
  // Copy between 32-bit surfaces keeps it.
  ASSERT_TRUE(BitBlt(b.dc, 0, 0, 4, 1, a.dc, 0, 0, SRCCOPY));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel32(b, x, 0), 0x80000000u | (0x10u << x));
  // OR and AND take all four bytes.
  for (int x = 0; x < 4; ++x) set_pixel32(b, x, 0, 0x01010101u);
  ASSERT_TRUE(BitBlt(b.dc, 0, 0, 2, 1, a.dc, 0, 0, SRCPAINT));
  // 0x01010101 shares no bit with 0x80000040 or 0x80000080, so both results are 0.
  ASSERT_TRUE(BitBlt(b.dc, 2, 0, 2, 1, a.dc, 2, 0, SRCAND));
  EXPECT_EQ(pixel32(b, 0, 0), 0x81010111u);
  EXPECT_EQ(pixel32(b, 1, 0), 0x81010121u);
  EXPECT_EQ(pixel32(b, 2, 0), 0x00000000u);
  EXPECT_EQ(pixel32(b, 3, 0), 0x00000000u);
  // A fourth byte that overlaps the source's shows that AND keeps common bits there: 0xFF000000 &
  // 0x80000020 is 0x80000000.
  set_pixel32(b, 3, 0, 0xFF000000u);
  EXPECT_TRUE(BitBlt(b.dc, 3, 0, 1, 1, a.dc, 1, 0, SRCAND));
  EXPECT_EQ(pixel32(b, 3, 0), 0x80000000u);
  // From a lower depth it becomes 0.
  Dib low = make_dib(4, 1, 24, false);
  // Twelve bytes are the four 3-byte pixels, all white.
  std::memset(low.bits, 0xFF, 12);
  ASSERT_TRUE(BitBlt(a.dc, 0, 0, 4, 1, low.dc, 0, 0, SRCCOPY));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel32(a, x, 0), 0x00FFFFFFu);
  // Fills and pens write 0.
  for (int x = 0; x < 4; ++x) set_pixel32(a, x, 0, 0xFF000000u);
  RECT r{0, 0, 2, 1};
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  FillRect(a.dc, &r, brush);
  DeleteObject(brush);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(4, 5, 6));
  HGDIOBJ old = SelectObject(a.dc, pen);
  // The end point is not drawn, so the line covers columns 2 and 3, next to the two the rectangle
  // filled.
  POINT line[] = {{2, 0}, {4, 0}};
  Polyline(a.dc, line, 2);
  // A pen can be deleted only once no DC has it selected, which the next check relies on.
  SelectObject(a.dc, old);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(pixel32(a, 0, 0), 0x00010203u);
  EXPECT_EQ(pixel32(a, 1, 0), 0x00010203u);
  EXPECT_EQ(pixel32(a, 2, 0), 0x00040506u);
  EXPECT_EQ(pixel32(a, 3, 0), 0x00040506u);
  free_dib(low);
  free_dib(a);
  free_dib(b);
}

// Between two 5-6-5 bitmaps (the screen's format) the operations work on the words the pixels
// widen to: each target pixel reads back as its old colour combined with its source pixel's,
// for a plain blit, an enlarged one, a shrunk one and one cut by the clip.
TEST_F(Gdi, RasterOperationsBetweenScreenBitmapsCombineTheWidenedColours) {
  constexpr int kWidth = 9, kHeight = 4;
  // Spreads varied values over all three channels. SetPixel rounds them to the screen's format, so
  // the expected results are built from colours read back with GetPixel, not from these formulas.
  auto paint = [](HDC dc, int width, int height, int seed) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        SetPixel(dc, x, y,
                 RGB((x * 37 + y * 11 + seed) & 0xFF, (x * 91 + y * 53 + seed) & 0xFF, (x * 13 + y * 201) & 0xFF));
  };
  HBITMAP source = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
  HDC source_dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_source = SelectObject(source_dc, source);
  paint(source_dc, kWidth, kHeight, 7);
  // Pairs an operation code with the same operation on two COLORREFs. Bitwise operations do not
  // mix channels, so the byte order of a COLORREF does not matter.
  struct Rop {
    DWORD code;
    COLORREF (*combine)(COLORREF, COLORREF);
  };
  const Rop rops[] = {{SRCPAINT, [](COLORREF d, COLORREF s) { return d | s; }},
                      {SRCAND, [](COLORREF d, COLORREF s) { return d & s; }},
                      {SRCINVERT, [](COLORREF d, COLORREF s) { return d ^ s; }}};
  struct Shape {
    const char* name;
    int width, height;  // of the target rectangle, from the whole source
    bool clipped;
  };
  for (const Shape& shape :
       {Shape{"same size", kWidth, kHeight, false}, Shape{"enlarged", 2 * kWidth, 3 * kHeight, false},
        Shape{"shrunk", 4, 2, false}, Shape{"clipped", kWidth, kHeight, true}}) {
    for (const Rop& rop : rops) {
      SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(rop.code));
      // 20 x 14 pixels hold the largest shape, 18 x 12 at (1, 1), with a border of one pixel that
      // must stay unchanged.
      HBITMAP target = CreateCompatibleBitmap(nullptr, 2 * kWidth + 2, 3 * kHeight + 2);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, target);
      paint(dc, 2 * kWidth + 2, 3 * kHeight + 2, 101);
      // The old colours must be saved before the blit, since it combines in place.
      std::vector<COLORREF> before;
      for (int y = 0; y < 3 * kHeight + 2; ++y)
        for (int x = 0; x < 2 * kWidth + 2; ++x) before.push_back(GetPixel(dc, x, y));
      // The clip covers columns 3 to 6 and rows 2 to 3, strictly inside the 9 x 4 target, so
      // pixels are cut on all four sides.
      if (shape.clipped) IntersectClipRect(dc, 3, 2, 7, 4);
      ASSERT_TRUE(StretchBlt(dc, 1, 1, shape.width, shape.height, source_dc, 0, 0, kWidth, kHeight, rop.code));
      SelectClipRgn(dc, nullptr);
      int wrong = 0;
      for (int y = 0; y < 3 * kHeight + 2; ++y) {
        for (int x = 0; x < 2 * kWidth + 2; ++x) {
          const COLORREF old_colour = before[static_cast<size_t>(y * (2 * kWidth + 2) + x)];
          const bool inside = x >= 1 && y >= 1 && x < 1 + shape.width && y < 1 + shape.height &&
                              (!shape.clipped || (x >= 3 && x < 7 && y >= 2 && y < 4));
          // Target offsets scale to source pixels with the fraction dropped. Shrinking 9 columns
          // to 4 samples columns 0, 2, 4 and 6 (3 * 9 / 4 = 6); doubling the width uses each
          // column twice.
          const COLORREF expected = inside ? rop.combine(old_colour, GetPixel(source_dc, (x - 1) * kWidth / shape.width,
                                                                              (y - 1) * kHeight / shape.height))
                                           : old_colour;
          if (GetPixel(dc, x, y) != expected) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(target);
    }
  }
  SelectObject(source_dc, old_source);
  DeleteDC(source_dc);
  DeleteObject(source);
}

TEST_F(Gdi, StretchBltSamplesTheNearestSourcePixel) {
  Dib source = make_dib(6, 2, 32, true);
  // Each word names its own position: the fourth byte is the row plus one, the low byte the
  // column. Adding one keeps pixel (0, 0) different from the zeroed target.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) set_pixel32(source, x, y, 0x01000000u * (y + 1) + static_cast<uint32_t>(x));
  // Integer enlargement: every source pixel becomes an exact 3 x 2 block.
  Dib big = make_dib(18, 4, 32, false);
  ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 18, 4, source.dc, 0, 0, 6, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_EQ(pixel32(big, x, y), pixel32(source, x / 3, y / 2)) << x << "," << y;
  // Shrink by two keeps every other pixel; a sub-rectangle of the source maps the same way.
  Dib small = make_dib(3, 1, 32, false);
  // Reads source row 1 only, at columns 0, 2 and 4.
  ASSERT_TRUE(StretchBlt(small.dc, 0, 0, 3, 1, source.dc, 0, 1, 6, 1, SRCCOPY));
  for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel32(small, x, 0), pixel32(source, 2 * x, 1));
  // Equal widths on both sides make this a plain copy that starts at column 2.
  ASSERT_TRUE(StretchBlt(small.dc, 0, 0, 3, 1, source.dc, 2, 0, 3, 1, SRCCOPY));
  for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel32(small, x, 0), pixel32(source, 2 + x, 0));
  // Sources that reach outside their bitmap leave the matching target pixels alone.
  std::memset(small.bits, 0xEE, 12);
  // Asks for source columns 4, 5 and 6 of a bitmap 6 wide. Column 6 does not exist, so target
  // pixel 2 keeps its 0xEE filler while the call still succeeds.
  ASSERT_TRUE(BitBlt(small.dc, 0, 0, 3, 1, source.dc, 4, 0, SRCCOPY));
  EXPECT_EQ(pixel32(small, 0, 0), pixel32(source, 4, 0));
  EXPECT_EQ(pixel32(small, 2, 0), 0xEEEEEEEEu);
  EXPECT_FALSE(BitBlt(small.dc, 0, 0, 1, 1, source.dc, 0, 0, 0x00AA0029u));  // an unsupported operation
  free_dib(small);
  free_dib(big);
  free_dib(source);
}

TEST_F(Gdi, ClipAppliesToEveryOutputAndNeverToReads) {
  Dib d = make_dib(10, 10, 32, false);
  Dib src = make_dib(10, 10, 32, false);
  // A non-zero filler lets the copy from the clipped bitmap show up in src.
  std::memset(src.bits, 0x22, src.pitch() * 10);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RECT all{0, 0, 10, 10};
  EXPECT_EQ(IntersectClipRect(d.dc, 2, 2, 8, 8), SIMPLEREGION);
  EXPECT_EQ(IntersectClipRect(d.dc, 4, 0, 10, 6), SIMPLEREGION);  // narrows to (4, 2)-(8, 6)
  RECT box{};
  EXPECT_EQ(GetClipBox(d.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 4);
  EXPECT_EQ(box.bottom, 6);
  FillRect(d.dc, &all, white);
  auto inside = [](int x, int y) { return x >= 4 && x < 8 && y >= 2 && y < 6; };
  // The section starts zeroed, so a 0 outside the box means that the fill never reached it.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(pixel32(d, x, y), inside(x, y) ? 0x00FFFFFFu : 0u) << x << "," << y;
  // Reads outside the clip still see the pixels; blits and pixels written outside do not land.
  EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(0, 0, 0));
  // src has no clip of its own, so it receives the whole of d, white box included; the clip on d
  // does not limit d as a source.
  BitBlt(src.dc, 0, 0, 10, 10, d.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(pixel32(src, 5, 3), 0x00FFFFFFu);
  EXPECT_EQ(SetPixel(d.dc, 0, 0, RGB(9, 9, 9)), CLR_INVALID);
  BitBlt(d.dc, 0, 0, 10, 10, src.dc, 0, 0, SRCAND);
  POINT diagonal[] = {{0, 0}, {10, 10}};
  // The DC still has its default black pen, so pixel (4, 4), white until now, turns to 0 because
  // it lies inside the clip.
  Polyline(d.dc, diagonal, 2);
  EXPECT_EQ(pixel32(d, 0, 0), 0u);
  EXPECT_EQ(pixel32(d, 4, 4), 0u);
  EXPECT_EQ(pixel32(d, 2, 2), 0u);
  // An empty intersection clips everything; removing the clip gives the whole bitmap back.
  EXPECT_EQ(IntersectClipRect(d.dc, 20, 20, 30, 30), NULLREGION);
  FillRect(d.dc, &all, white);
  EXPECT_EQ(pixel32(d, 0, 0), 0u);
  EXPECT_EQ(SelectClipRgn(d.dc, nullptr), SIMPLEREGION);
  FillRect(d.dc, &all, white);
  EXPECT_EQ(pixel32(d, 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(pixel32(d, 9, 9), 0x00FFFFFFu);
  free_dib(src);
  free_dib(d);
}

TEST_F(Gdi, FillRectAndLinesLeaveRightBottomAndTheLastPointOut) {
  Dib d = make_dib(8, 8, 24, true);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  RECT r{1, 2, 4, 6};
  EXPECT_EQ(FillRect(d.dc, &r, brush), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(GetPixel(d.dc, x, y), x >= 1 && x < 4 && y >= 2 && y < 6 ? RGB(10, 20, 30) : 0u) << x << "," << y;
  // Right and bottom lie before left and top, so the rectangle is empty. If it were put in order
  // it would cover (2, 2) and paint it white; the null brush over r must leave that pixel alone
  // too.
  RECT inverted{4, 4, 1, 1};
  FillRect(d.dc, &inverted, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FillRect(d.dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
  EXPECT_EQ(GetPixel(d.dc, 2, 2), RGB(10, 20, 30));
  DeleteObject(brush);

  std::memset(d.bits, 0, d.pitch() * 8);
  HGDIOBJ old = SelectObject(d.dc, GetStockObject(WHITE_PEN));
  // The path is open. Each inner corner is left out as the end of one segment but drawn as the
  // start of the next, so only (0, 3) stays black.
  POINT path[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  Polyline(d.dc, path, 4);
  for (POINT p : {POINT{0, 0}, POINT{2, 0}, POINT{3, 0}, POINT{3, 2}, POINT{3, 3}, POINT{1, 3}})
    EXPECT_EQ(GetPixel(d.dc, p.x, p.y), RGB(255, 255, 255)) << p.x << "," << p.y;
  EXPECT_EQ(GetPixel(d.dc, 0, 3), 0u);  // the last point
  MoveToEx(d.dc, 7, 7, nullptr);
  // Running up and to the left shows that the skipped pixel is the last one reached, not the one
  // furthest right or down.
  LineTo(d.dc, 5, 5);
  EXPECT_EQ(GetPixel(d.dc, 7, 7), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(d.dc, 6, 6), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(d.dc, 5, 5), 0u);
  SelectObject(d.dc, old);

  // One point just past each of the four edges.
  for (POINT p : {POINT{-1, 0}, POINT{0, -1}, POINT{8, 0}, POINT{0, 8}})
    EXPECT_EQ(GetPixel(d.dc, p.x, p.y), CLR_INVALID);
  free_dib(d);
}

TEST_F(Gdi, ABitmapLivesInOneDcAtATime) {
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 4, 4);
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(a, bitmap);
  // A new memory DC already holds a default bitmap, so a null return can only mean that the
  // selection failed.
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  // Selecting the old bitmap returns the one it replaces and releases it, which is what lets b
  // take it next.
  EXPECT_EQ(SelectObject(a, old), bitmap);
  EXPECT_NE(SelectObject(b, bitmap), nullptr);
  DeleteDC(b);  // deleting the DC lets the bitmap go too
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  DeleteDC(a);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 4), nullptr);
}

TEST_F(Gdi, GetObjectDescribesDibSections) {
  Dib d = make_dib(5, 3, 8, true);
  DIBSECTION ds{};
  // The size passed in chooses the answer: a full DIBSECTION here, just the BITMAP part below.
  ASSERT_EQ(GetObject(d.bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 5);
  EXPECT_EQ(ds.dsBm.bmHeight, 3);
  // Five 8-bit pixels round up to 8 bytes.
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
  EXPECT_EQ(ds.dsBm.bmBits, d.bits);
  EXPECT_EQ(ds.dsBmih.biHeight, 3);
  BITMAP bm{};
  EXPECT_EQ(GetObject(d.bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBits, d.bits);
  for (size_t i = 0; i < d.pitch() * 3; ++i) ASSERT_EQ(d.bits[i], 0) << "zero-filled";
  free_dib(d);

  BitmapInfo bad{};
  // 12 bits is not a DIB depth, so creation must fail.
  bad.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 12, BI_RGB, 0, 0, 0, 0, 0};
  // Starts non-null so that the check below proves the failed call cleared the pointer.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bad), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  bad.header.biBitCount = 32;
  // 2^20 x 2^20 pixels of 4 bytes are 2^42 bytes, a size that would wrap to 0 in 32-bit
  // arithmetic; the call must fail rather than return a tiny section.
  bad.header.biWidth = 1 << 20;
  bad.header.biHeight = 1 << 20;
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bad), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST_F(Gdi, IconsDrawThroughTheirMask) {
  // Mask: white where the background shows; colour: black there.
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, "\x40\x00");  // pixels: 0, 1
  HBITMAP colour = CreateCompatibleBitmap(nullptr, 2, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, colour);
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  // Releases the colour bitmap from the DC so that it can be deleted once the icon exists.
  SelectObject(dc, old);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  DeleteObject(mask);  // the icon has its own copies
  DeleteObject(colour);

  Dib d = make_dib(6, 2, 32, false);
  std::memset(d.bits, 0x40, d.pitch() * 2);
  // Zero width and height without DI_DEFAULTSIZE mean the icon's own size. Pixel 0 is ANDed with 0
  // and XORed with red, giving red; pixel 1 is ANDed with white and XORed with black, so the grey
  // stays.
  ASSERT_TRUE(DrawIconEx(d.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(d.dc, 1, 0), RGB(0x40, 0x40, 0x40));
  // Each icon pixel becomes a 2 x 2 block: columns 2 and 3 are red, columns 4 and 5 keep the
  // background.
  ASSERT_TRUE(DrawIconEx(d.dc, 2, 0, icon, 4, 2, 0, nullptr, DI_NORMAL));  // stretched
  EXPECT_EQ(GetPixel(d.dc, 3, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(d.dc, 4, 1), RGB(0x40, 0x40, 0x40));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  free_dib(d);
}

// An icon drawn at its own size is drawn in one pass; the pixels must be those of its mask
// ANDed and its colour XORed by two blits, in every target format, clipped, the first time
// and again (the icon keeps copies of its bitmaps for the screen's format).
TEST_F(Gdi, IconsAtTheirOwnSizeDrawAsTheirTwoBlits) {
  constexpr int kWidth = 13, kHeight = 5;
  // CreateBitmap takes rows padded to 16 bits, so 13 mask pixels use 2 bytes per row.
  std::vector<uint8_t> mask_bits(2 * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if ((x * 7 + y * 3) % 5 < 2)
        mask_bits[static_cast<size_t>(y * 2 + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  // Covers an icon whose colour bitmap is already in the screen's format and one that has to be
  // converted.
  for (bool dib_colour : {false, true}) {
    SCOPED_TRACE(dib_colour ? "32-bit colour" : "screen colour");
    HBITMAP mask = CreateBitmap(kWidth, kHeight, 1, 1, mask_bits.data());
    Dib colour_dib{};
    HBITMAP colour = nullptr;
    HDC colour_dc = nullptr;
    if (dib_colour) {
      colour_dib = make_dib(kWidth, kHeight, 32, false);
      colour = colour_dib.bitmap;
      colour_dc = colour_dib.dc;
    } else {
      colour = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
      colour_dc = CreateCompatibleDC(nullptr);
      SelectObject(colour_dc, colour);
    }
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        SetPixel(colour_dc, x, y, RGB((x * 37 + y * 11) & 0xFF, (x * 91 + y * 53) & 0xFF, (x * 13 + y * 201) & 0xFF));
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);

    struct Target {
      const char* name;
      int bpp;  // 0: a bitmap in the screen's format
    };
    for (const Target& t :
         {Target{"screen", 0}, Target{"32", 32}, Target{"24", 24}, Target{"16", 16}, Target{"8", 8}}) {
      SCOPED_TRACE(t.name);
      // Two targets filled alike: one drawn by DrawIconEx, one by the blits.
      HBITMAP bitmaps[2];
      HDC dcs[2];
      Dib dibs[2];
      for (int k = 0; k < 2; ++k) {
        if (t.bpp == 0) {
          bitmaps[k] = CreateCompatibleBitmap(nullptr, 20, 8);
          dcs[k] = CreateCompatibleDC(nullptr);
          SelectObject(dcs[k], bitmaps[k]);
        } else {
          // The second target is bottom-up and the first top-down. GetPixel addresses image rows,
          // so the comparison does not depend on memory order.
          dibs[k] = make_dib(20, 8, t.bpp, k == 1);
          dcs[k] = dibs[k].dc;
        }
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 20; ++x) SetPixel(dcs[k], x, y, RGB(x * 29 & 0xFF, y * 77 & 0xFF, (x + y) * 45 & 0xFF));
        // Cuts off row 0 and columns 18 and 19. The icon at (-3, 0) then loses its left and top,
        // and at (9, 4) its right and bottom.
        IntersectClipRect(dcs[k], 0, 1, 18, 8);
      }
      for (POINT at : {POINT{-3, 0}, POINT{9, 4}}) {
        for (int twice = 0; twice < 2; ++twice)
          ASSERT_TRUE(DrawIconEx(dcs[0], at.x, at.y, icon, 0, 0, 0, nullptr, DI_NORMAL));
        ICONINFO parts{};
        // GetIconInfo hands out new bitmaps that the caller must delete, as happens at the end of
        // this block.
        ASSERT_TRUE(GetIconInfo(icon, &parts));
        HDC part_dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(part_dc, parts.hbmMask);
        for (int twice = 0; twice < 2; ++twice) {
          SelectObject(part_dc, parts.hbmMask);
          // AND must come first: it clears the pixels where the mask is 0, so the XOR that follows
          // writes the icon's colour there unchanged.
          BitBlt(dcs[1], at.x, at.y, kWidth, kHeight, part_dc, 0, 0, SRCAND);
          SelectObject(part_dc, parts.hbmColor);
          BitBlt(dcs[1], at.x, at.y, kWidth, kHeight, part_dc, 0, 0, SRCINVERT);
        }
        // Takes the colour bitmap out of the DC; the mask was already released when the colour
        // replaced it.
        SelectObject(part_dc, old);
        DeleteDC(part_dc);
        DeleteObject(parts.hbmMask);
        DeleteObject(parts.hbmColor);
      }
      int differing = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x)
          if (GetPixel(dcs[0], x, y) != GetPixel(dcs[1], x, y)) ++differing;
      EXPECT_EQ(differing, 0);
      for (int k = 0; k < 2; ++k) {
        if (t.bpp == 0) {
          // The DC's original bitmap was not kept, so deleting the DC is what releases this one,
          // and it has to come first.
          DeleteDC(dcs[k]);
          DeleteObject(bitmaps[k]);
        } else {
          free_dib(dibs[k]);
        }
      }
    }
    // The same icon has served all five targets, so copies it keeps from one must not affect the
    // next.
    EXPECT_TRUE(DestroyIcon(icon));
    DeleteObject(mask);
    if (dib_colour) {
      free_dib(colour_dib);
    } else {
      DeleteDC(colour_dc);
      DeleteObject(colour);
    }
  }
}

}  // namespace
