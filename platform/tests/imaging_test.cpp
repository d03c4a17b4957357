// The image decoder on tiny pictures made here byte by byte, and on broken ones.
#include <platform/imaging.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

void put16(Bytes& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A 24-bit bottom-up BMP; pixels given top row first as 0xRRGGBB.
Bytes bmp24(int w, int h, const std::vector<uint32_t>& pixels) {
  int pitch = (w * 3 + 3) & ~3;
  Bytes b = "BM";
  put32(b, static_cast<uint32_t>(54 + pitch * h));
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(w));
  put32(b, static_cast<uint32_t>(h));
  put16(b, 1);
  put16(b, 24);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y * w + x)];
      b += static_cast<char>(p & 0xFF);
      b += static_cast<char>((p >> 8) & 0xFF);
      b += static_cast<char>((p >> 16) & 0xFF);
    }
    b.append(static_cast<size_t>(pitch - w * 3), '\0');
  }
  return b;
}

// A GIF with a four-colour table. The LZW stream uses 3-bit codes only: a clear code before
// every two pixels keeps the table from growing to where codes widen to 4 bits.
Bytes gif(int w, int h, const std::vector<uint32_t>& palette, const std::vector<int>& indexes) {
  Bytes b = "GIF89a";
  put16(b, static_cast<unsigned>(w));
  put16(b, static_cast<unsigned>(h));
  b += '\x81';  // global table of 2^(1+1) entries
  b += '\0';
  b += '\0';
  for (uint32_t c : palette) {
    b += static_cast<char>((c >> 16) & 0xFF);
    b += static_cast<char>((c >> 8) & 0xFF);
    b += static_cast<char>(c & 0xFF);
  }
  b += ',';
  put16(b, 0);
  put16(b, 0);
  put16(b, static_cast<unsigned>(w));
  put16(b, static_cast<unsigned>(h));
  b += '\0';
  b += '\x02';  // minimum code size: clear = 4, end = 5
  std::vector<int> codes;
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(indexes[i]);
  }
  codes.push_back(5);
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    acc |= static_cast<uint32_t>(c) << bits;
    bits += 3;
    while (bits >= 8) {
      data += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) data += static_cast<char>(acc & 0xFF);
  b += static_cast<char>(data.size());
  b += data;
  b += '\0';
  b += ';';
  return b;
}

// A baseline grey 8 x 8 JPEG of one level 192: quantisation 1 everywhere, a DC table whose
// only code "0" stands for category 10, an AC table whose only code "0" is end-of-block.
// Scan: "0", then 512 (= 8 x (192 - 128)) in 10 bits, then "0", padded with ones: 40 0F.
Bytes jpeg_grey192() {
  Bytes b("\xFF\xD8", 2);
  b += Bytes("\xFF\xDB\x00\x43\x00", 5) + Bytes(64, '\x01');
  b += Bytes("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
  b += Bytes("\xFF\xC4\x00\x14\x00\x01", 6) + Bytes(15, '\0') + Bytes("\x0A", 1);
  b += Bytes("\xFF\xC4\x00\x14\x10\x01", 6) + Bytes(15, '\0') + Bytes("\x00", 1);
  b += Bytes("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  b += Bytes("\x40\x0F\xFF\xD9", 4);
  return b;
}

struct Source {
  const Bytes* bytes;
  size_t pos = 0;
  int calls = 0;
};

DWORD CALLBACK pull(LPSTR buffer, DWORD size, LPARAM param) {
  auto* s = reinterpret_cast<Source*>(param);
  ++s->calls;
  size_t n = std::min(static_cast<size_t>(size), s->bytes->size() - s->pos);
  std::copy(s->bytes->data() + s->pos, s->bytes->data() + s->pos + n, buffer);
  s->pos += n;
  return static_cast<DWORD>(n);
}

struct Decoded {
  HRESULT result = E_FAIL;
  HBITMAP bitmap = nullptr;
  int calls = 0;
};

Decoded decode(const Bytes& bytes, int depth = 32, int max = 10000, DWORD buffer_size = 4096, int scale = 100) {
  std::vector<BYTE> buffer(buffer_size);
  Source source{&bytes};
  Decoded d;
  DecompressImageInfo info{};
  info.dwSize = DECOMPRESS_IMAGE_INFO_DEVICE_SIZE;
  info.pbBuffer = buffer.data();
  info.dwBufferMax = buffer_size;
  info.phBM = &d.bitmap;
  info.iBitDepth = depth;
  info.lParam = reinterpret_cast<LPARAM>(&source);
  info.iScale = scale;
  info.iMaxWidth = max;
  info.iMaxHeight = max;
  info.pfnGetData = pull;
  info.crTransparentOverride = CLR_INVALID;
  d.result = DecompressImageIndirect(&info);
  d.calls = source.calls;
  return d;
}

// Colours of a bitmap through a memory DC, top row first.
std::vector<COLORREF> pixels_of(HBITMAP bitmap, int* w, int* h) {
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::vector<COLORREF> out;
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) out.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

class Imaging : public ::testing::Test {
 protected:
  halvane_testing::TempDevice device_{"screen=240x320\nbpp=16\n"};
};

TEST_F(Imaging, DecodesBmpAndGifAtEveryDepth) {
  const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00};
  const Bytes bmp = bmp24(3, 2, colours);
  const Bytes gif_bytes = gif(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {0, 1, 2, 3, 0, 1});
  const std::vector<COLORREF> gif_expected = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                              RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)};
  std::vector<COLORREF> bmp_expected;
  for (uint32_t c : colours) bmp_expected.push_back(RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
  for (const auto& [bytes, expected] : {std::pair{bmp, bmp_expected}, std::pair{gif_bytes, gif_expected}})
    for (int depth : {0, 16, 24, 32}) {
      SCOPED_TRACE(bytes.substr(0, 3) + " depth " + std::to_string(depth));
      Decoded d = decode(bytes, depth, 10000, 5);  // a small buffer: many pulls
      ASSERT_EQ(d.result, S_OK);
      EXPECT_GT(d.calls, 3);
      BITMAP bm{};
      GetObject(d.bitmap, sizeof bm, &bm);
      EXPECT_EQ(bm.bmBitsPixel, depth ? depth : 16);
      int w, h;
      EXPECT_EQ(pixels_of(d.bitmap, &w, &h), expected);
      EXPECT_EQ(w, 3);
      EXPECT_EQ(h, 2);
      DeleteObject(d.bitmap);
    }
}

TEST_F(Imaging, DecodesJpegAndScales) {
  Decoded d = decode(jpeg_grey192(), 24, 10000, 4096, 200);
  ASSERT_EQ(d.result, S_OK);
  int w, h;
  auto pixels = pixels_of(d.bitmap, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  for (COLORREF c : pixels) {
    ASSERT_NEAR(GetRValue(c), 192, 1);
    ASSERT_EQ(GetRValue(c), GetGValue(c));
    ASSERT_EQ(GetRValue(c), GetBValue(c));
  }
  DeleteObject(d.bitmap);
}

TEST_F(Imaging, RefusesBrokenAndOversizedInput) {
  const Bytes bmp = bmp24(2, 2, {1, 2, 3, 4});
  const Bytes gif_bytes = gif(2, 2, {0, 0xFFFFFF, 0, 0}, {0, 1, 1, 0});
  Bytes huge_bmp = bmp;
  huge_bmp[18] = '\x20';  // width 20000 x 2 x 2
  huge_bmp[19] = '\x4E';
  huge_bmp[22] = '\x20';
  huge_bmp[23] = '\x4E';
  Bytes huge_gif = gif_bytes;
  huge_gif[6] = huge_gif[7] = huge_gif[8] = huge_gif[9] = '\xFF';
  // A Huffman table of 16 x 32 = 512 codes: more than a table can hold.
  Bytes many_codes = jpeg_grey192();
  const size_t dht = many_codes.find("\xFF\xC4");
  for (size_t k = 0; k < 16; ++k) many_codes[dht + 5 + k] = '\x20';
  Bytes wide_bmp = bmp24(9000, 1, std::vector<uint32_t>(9000, 0x123456));  // within 10000 but over a limit of 8000
  struct Case {
    const char* name;
    Bytes bytes;
    int max;
  } cases[] = {
      {"empty", "", 10000},
      {"garbage", Bytes(300, '\x5A'), 10000},
      {"bmp header only", bmp.substr(0, 30), 10000},
      {"bmp without pixels", bmp.substr(0, 56), 10000},
      {"gif cut in its table", gif_bytes.substr(0, 16), 10000},
      {"gif cut in its data", gif_bytes.substr(0, gif_bytes.size() - 5), 10000},
      {"jpeg cut before its scan", jpeg_grey192().substr(0, 120), 10000},
      {"jpeg with 512 Huffman codes", many_codes, 10000},
      {"bmp of 20000 x 20000", huge_bmp, 10000},
      {"gif of 65535 x 65535", huge_gif, 10000},
      {"beyond the record's limit", wide_bmp, 8000},
  };
  for (const Case& c : cases) {
    Decoded d = decode(c.bytes, 32, c.max);
    EXPECT_LT(d.result, 0) << c.name;
    EXPECT_EQ(d.bitmap, nullptr) << c.name;
  }
  Decoded fine = decode(wide_bmp, 32, 10000);
  EXPECT_EQ(fine.result, S_OK);
  DeleteObject(fine.bitmap);

  // Records the decoder cannot use.
  HBITMAP bitmap = nullptr;
  BYTE buffer[16];
  DecompressImageInfo info{};
  info.dwSize = 56;
  info.pbBuffer = buffer;
  info.dwBufferMax = sizeof buffer;
  info.phBM = &bitmap;
  info.pfnGetData = pull;
  EXPECT_LT(DecompressImageIndirect(&info), 0);
  info.dwSize = DECOMPRESS_IMAGE_INFO_DEVICE_SIZE;
  Source source{&bmp};
  info.lParam = reinterpret_cast<LPARAM>(&source);
  info.iBitDepth = 8;
  EXPECT_LT(DecompressImageIndirect(&info), 0);
  EXPECT_LT(DecompressImageIndirect(nullptr), 0);
}

}  // namespace
