// The image decoder on tiny pictures made here byte by byte, and on broken ones.
#include <platform/imaging.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::string;

// Appends the low 16 bits of `v`, low byte first, as both BMP and GIF store their numbers: 0x0128
// becomes 28 01. Higher bits are dropped without notice, so the caller keeps `v` within range.
void put16(Bytes& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low half first, which keeps the whole number little-endian. A negative int cast to
// uint32_t keeps its two's complement form: a height of -3 goes out as FD FF FF FF.
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Overwrites four bytes at file offset `at` and returns the changed picture. `b` is taken by
// value, so one good picture can serve many broken variants. At least four bytes must follow `at`,
// otherwise replace() would lengthen the string, or throw when `at` lies past its end.
Bytes with_u32(Bytes b, size_t at, uint32_t v) {
  Bytes le;
  put32(le, v);
  return b.replace(at, 4, le);
}
// The two-byte counterpart, for fields such as a BMP's planes at offset 26 and bits per pixel at
// 28. Writing four bytes there would change the neighbouring field too.
Bytes with_u16(Bytes b, size_t at, unsigned v) {
  Bytes le;
  put16(le, v);
  return b.replace(at, 2, le);
}

// A BMP with a 40-byte header. `values` are given top row first: colour indexes up to 8 bits,
// 0xRRGGBB above. Rows are stored bottom-up unless `top_down`.
Bytes bmp(int w, int h, int bits, const std::vector<uint32_t>& values, const std::vector<uint32_t>& palette = {},
          bool top_down = false) {
  // Bytes per stored row, rounded up to a multiple of four as BMP demands. Three pixels of 24 bits
  // are 72 bits: (72 + 31) / 32 = 3 words, so 12 bytes, of which the last three are padding.
  const int pitch = (w * bits + 31) / 32 * 4;
  // Pixels start after the 14-byte file header, the 40-byte info header and four bytes per palette
  // entry: 54 without a palette, 70 with four colours.
  const uint32_t offset = 54 + 4 * static_cast<uint32_t>(palette.size());
  Bytes b = "BM";
  put32(b, offset + static_cast<uint32_t>(pitch * h));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(w));
  // The sign of the height carries the row order: negative means that the first stored row is the
  // top one. The size computed above uses the positive `h`.
  put32(b, static_cast<uint32_t>(top_down ? -h : h));
  put16(b, 1);
  put16(b, static_cast<unsigned>(bits));
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  // Zero colours used means a full table for the depth. So 256 entries at 8 bits are written as 0,
  // and two entries as 2. The test `bits <= 8` must come first, since shifting 1u by 32 is
  // undefined.
  put32(b, static_cast<uint32_t>(bits <= 8 && palette.size() == (1u << bits) ? 0 : palette.size()));
  put32(b, 0);
  for (uint32_t c : palette) put32(b, c);  // B, G, R, 0 in the file
  for (int row = 0; row < h; ++row) {
    // `row` counts stored rows and `y` the rows of `values`. With h = 3 and bottom-up order, the
    // first stored row is y = 2.
    const int y = top_down ? row : h - 1 - row;
    // Starting from zeros matters: the indexes below are OR-ed in, and the row padding and the
    // fourth byte of a 32-bit pixel are not written afterwards.
    Bytes line(static_cast<size_t>(pitch), '\0');
    for (int x = 0; x < w; ++x) {
      const uint32_t v = values[static_cast<size_t>(y * w + x)];
      if (bits <= 8) {
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 0 is shifted by
        // 4 and x = 1 by 0; at 1 bit, x = 2 is shifted by 5. An index too large for the depth
        // would spill into a neighbouring pixel.
        const int bit = x * bits;
        line[static_cast<size_t>(bit / 8)] =
            static_cast<char>(line[static_cast<size_t>(bit / 8)] | (v << (8 - bits - bit % 8)));
      } else {
        // Taking the low byte of 0xRRGGBB first yields the file's order blue, green, red. At 24
        // bits pixel x = 2 starts at byte 6, at 32 bits at byte 8.
        for (int k = 0; k < 3; ++k)
          line[static_cast<size_t>(x * bits / 8 + k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
      }
    }
    b += line;
  }
  return b;
}

// With no palette the pixels begin at byte 54, which the tests that cut or patch the file rely on.
Bytes bmp24(int w, int h, const std::vector<uint32_t>& pixels) { return bmp(w, h, 24, pixels); }

// A GIF whose colour indexes are below 4. The LZW stream uses 3-bit codes only: a clear code
// before every two pixels keeps the table from growing to where codes widen to 4 bits.
struct GifSpec {
  // The frame rectangle is kept apart from the logical screen, so that a frame can cover the
  // screen, lie inside it or reach over its edge. gif() writes these numbers as given and does not
  // check them.
  int screen_w = 0, screen_h = 0;
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint32_t> global;  // four colours, or none
  std::vector<uint32_t> local;   // four colours, or none
  int background = 0;
  int transparent = -1;  // a graphic control block names it when >= 0
  bool interlaced = false;
  std::vector<int> indexes;  // in the order they are sent
};

// Three bytes per colour in the order red, green, blue, the reverse of a BMP's entry. An empty
// palette writes nothing. Since gif() announces a table of four whenever there is one, any other
// count would shift everything that follows.
void put_palette(Bytes& b, const std::vector<uint32_t>& palette) {
  for (uint32_t c : palette) {
    b += static_cast<char>((c >> 16) & 0xFF);
    b += static_cast<char>((c >> 8) & 0xFF);
    b += static_cast<char>(c & 0xFF);
  }
}

Bytes gif(const GifSpec& g) {
  Bytes b = "GIF89a";
  put16(b, static_cast<unsigned>(g.screen_w));
  put16(b, static_cast<unsigned>(g.screen_h));
  b += g.global.empty() ? '\0' : '\x81';  // a global table of 2^(1+1) entries
  b += static_cast<char>(g.background);
  b += '\0';
  put_palette(b, g.global);
  // The explicit length 6 is needed because the literal holds zero bytes, at which a plain C
  // string would end. After the block size 4, the flag 01 says that the index at the end is
  // transparent; the two zeros between are the delay.
  if (g.transparent >= 0) b += Bytes("\x21\xF9\x04\x01\x00\x00", 6) + static_cast<char>(g.transparent) + '\0';
  b += ',';
  put16(b, static_cast<unsigned>(g.left));
  put16(b, static_cast<unsigned>(g.top));
  put16(b, static_cast<unsigned>(g.w));
  put16(b, static_cast<unsigned>(g.h));
  // 0x81 announces a local table of four colours, just as in the screen descriptor, and 0x40 marks
  // interlaced rows.
  b += static_cast<char>((g.local.empty() ? 0 : 0x81) | (g.interlaced ? 0x40 : 0));
  put_palette(b, g.local);
  b += '\x02';  // minimum code size: clear = 4, end = 5
  std::vector<int> codes;
  for (size_t i = 0; i < g.indexes.size(); ++i) {
    // After a clear code the first pixel adds no table entry and the second adds code 6. A third
    // would add code 7 and make the reader switch to 4 bits. Indexes 0, 1, 2, 3 therefore become
    // 4, 0, 1, 4, 2, 3 and a final 5.
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(g.indexes[i]);
  }
  codes.push_back(5);
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    // Codes fill each byte from its lowest bit up. The codes 4, 0, 1 give 4 | 0 << 3 | 1 << 6 =
    // 0x44; eight of their nine bits leave as one byte and the ninth waits for the next code.
    acc |= static_cast<uint32_t>(c) << bits;
    bits += 3;
    while (bits >= 8) {
      data += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  }
  // The last codes rarely end on a byte boundary; without this flush the end code could be cut
  // off. The unused high bits stay zero.
  if (bits) data += static_cast<char>(acc & 0xFF);
  // All data goes into a single sub-block whose length is one byte, so it must not exceed 255
  // bytes. At three bits per code, with the extra clear codes, that allows 452 pixels.
  b += static_cast<char>(data.size());
  b += data;
  // A sub-block of length zero ends the image data; the semicolon after it ends the file.
  b += '\0';
  b += ';';
  return b;
}

// Shorthand for a frame that covers its whole screen and uses the global table. `palette` needs
// four colours and `indexes` w * h entries.
Bytes gif(int w, int h, const std::vector<uint32_t>& palette, const std::vector<int>& indexes) {
  GifSpec g;
  g.screen_w = g.w = w;
  g.screen_h = g.h = h;
  g.global = palette;
  g.indexes = indexes;
  return gif(g);
}

// A baseline grey 8 x 8 JPEG of one level 192: quantisation 1 everywhere, a DC table whose
// only code "0" stands for category 10, an AC table whose only code "0" is end-of-block.
// Scan: "0", then 512 (= 8 x (192 - 128)) in 10 bits, then "0", padded with ones: 40 0F.
Bytes jpeg_grey192() {
  // Lengths are passed explicitly throughout, because the segments contain zero bytes.
  Bytes b("\xFF\xD8", 2);
  b += Bytes("\xFF\xDB\x00\x43\x00", 5) + Bytes(64, '\x01');
  b += Bytes("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
  // The segment length 0x14 = 20 covers itself (2), the table id (1), sixteen code counts and one
  // symbol. The counts thus start five bytes after the marker's first byte, where the refusal test
  // patches them. The first count, 1, means one code of one bit.
  b += Bytes("\xFF\xC4\x00\x14\x00\x01", 6) + Bytes(15, '\0') + Bytes("\x0A", 1);
  b += Bytes("\xFF\xC4\x00\x14\x10\x01", 6) + Bytes(15, '\0') + Bytes("\x00", 1);
  b += Bytes("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  b += Bytes("\x40\x0F\xFF\xD9", 4);
  return b;
}

// A JPEG written by libjpeg at quality 100: `components` 1 (grey), 3 (RGB) or 4 (CMYK, with
// Adobe's marker), every pixel `sample`. `scans` replaces the scan script when not empty.
Bytes jpeg_written(int w, int h, int components, std::vector<JSAMPLE> sample, bool progressive,
                   const std::vector<jpeg_scan_info>& scans = {}) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  // The error manager must be in place before the compressor is created, since creation can
  // already report errors. The standard manager ends the process on a fatal error, so wrong
  // arguments stop the whole test program.
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With `out` null, libjpeg allocates the buffer itself and may replace it as it grows. The
  // pointer and size are final only after jpeg_finish_compress, and freeing the buffer is left to
  // this function.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // The defaults depend on the input colour space, so that is set first. They also reset the
  // quality and the scan script, so both must be set after this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  if (!scans.empty()) {
    // libjpeg keeps this pointer rather than a copy, so `scans` has to live until compression is
    // finished. Setting it here, after the optional progression, lets it win over that script.
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row;
  // One row serves for the whole picture, because every pixel is the same. `sample` must hold
  // exactly `components` values, or the row has the wrong length for the encoder.
  for (int x = 0; x < w; ++x) row.insert(row.end(), sample.begin(), sample.end());
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Destroying the compressor does not free the output buffer, so it can still be copied here and
  // released afterwards.
  Bytes bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

// The state that pull() carries from call to call. `bytes` is borrowed and must outlive the
// decoding.
struct Source {
  const Bytes* bytes;
  size_t pos = 0;
  int calls = 0;
};

// Hands out the next bytes, at most `size` of them, and returns 0 once the input is used up. An
// input of 300 bytes with a buffer of 4096 gives 300, then 0. Empty pulls are counted in `calls`
// as well.
DWORD CALLBACK pull(LPSTR buffer, DWORD size, LPARAM param) {
  auto* s = reinterpret_cast<Source*>(param);
  ++s->calls;
  size_t n = std::min(static_cast<size_t>(size), s->bytes->size() - s->pos);
  std::copy(s->bytes->data() + s->pos, s->bytes->data() + s->pos + n, buffer);
  s->pos += n;
  return static_cast<DWORD>(n);
}

// The caller owns `bitmap` and deletes it after a successful decode. It starts as null so that a
// refusal can be checked to leave no bitmap behind.
struct Decoded {
  HRESULT result = E_FAIL;
  HBITMAP bitmap = nullptr;
  int calls = 0;
};

// Runs one picture through the decoder, with pull() as its data source. `max` limits width and
// height alike. `buffer_size` sets how much a single pull can deliver, so a small value forces the
// decoder to resume in the middle of headers and rows.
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
  // Zeroed first, so that a failing GetObject yields size 0 x 0 and no pixels instead of random
  // numbers.
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  // Reading through GetPixel gives the same COLORREF form for each bitmap depth and row order, so
  // one expected list serves them all.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::vector<COLORREF> out;
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) out.push_back(GetPixel(dc, x, y));
  // The bitmap must be deselected before it is returned to the caller, because GDI does not delete
  // a bitmap that is still selected into a DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

class Imaging : public ::testing::Test {
 protected:
  // The 16 bits matter: a decode that asks for depth 0 is expected to produce a bitmap of 16 bits
  // per pixel.
  halvane_testing::TempDevice device_{"screen=240x320\nbpp=16\n"};
};

TEST_F(Imaging, DecodesBmpAndGifAtEveryDepth) {
  // Each channel is either 0 or 255, so the colours survive 16-bit storage and can be compared
  // exactly. The width of 3 makes the BMP rows need padding.
  const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00};
  const Bytes bmp = bmp24(3, 2, colours);
  const Bytes gif_bytes = gif(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {0, 1, 2, 3, 0, 1});
  const std::vector<COLORREF> gif_expected = {RGB(255, 0, 0),     RGB(0, 255, 0), RGB(0, 0, 255),
                                              RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)};
  std::vector<COLORREF> bmp_expected;
  // COLORREF keeps red in its low byte, the opposite of 0xRRGGBB, so the channels are taken apart
  // and put together again.
  for (uint32_t c : colours) bmp_expected.push_back(RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
  for (const auto& [bytes, expected] : {std::pair{bmp, bmp_expected}, std::pair{gif_bytes, gif_expected}})
    for (int depth : {0, 16, 24, 32}) {
      SCOPED_TRACE(bytes.substr(0, 3) + " depth " + std::to_string(depth));
      // The BMP has 78 bytes and the GIF 43, so pulls of five bytes need at least 16 and 9 calls.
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
  // A scale of 200 percent turns the 8 x 8 picture into 16 x 16.
  Decoded d = decode(jpeg_grey192(), 24, 10000, 4096, 200);
  ASSERT_EQ(d.result, S_OK);
  int w, h;
  auto pixels = pixels_of(d.bitmap, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  for (COLORREF c : pixels) {
    // One level of rounding is allowed, but the three channels must agree exactly, as the source
    // is grey.
    ASSERT_NEAR(GetRValue(c), 192, 1);
    ASSERT_EQ(GetRValue(c), GetGValue(c));
    ASSERT_EQ(GetRValue(c), GetBValue(c));
  }
  DeleteObject(d.bitmap);
}

TEST_F(Imaging, RefusesBrokenAndOversizedInput) {
  const Bytes bmp = bmp24(2, 2, {1, 2, 3, 4});
  // These 42 bytes are a 13-byte header, 12 of palette, 10 of image descriptor, the code size, the
  // data length, three data bytes and two closing bytes. Cutting off five leaves a file that ends
  // right after the data length.
  const Bytes gif_bytes = gif(2, 2, {0, 0xFFFFFF, 0, 0}, {0, 1, 1, 0});
  Bytes huge_bmp = bmp;
  // 0x4E20 is 20000, stored low byte first at offset 18 for the width and 22 for the height. The
  // pixel data stays that of a 2 x 2 picture.
  huge_bmp[18] = '\x20';  // width 20000 x 2 x 2
  huge_bmp[19] = '\x4E';
  huge_bmp[22] = '\x20';
  huge_bmp[23] = '\x4E';
  Bytes huge_gif = gif_bytes;
  // Bytes 6 to 9 are the logical screen's width and height; the frame itself remains 2 x 2.
  huge_gif[6] = huge_gif[7] = huge_gif[8] = huge_gif[9] = '\xFF';
  // A Huffman table of 16 x 32 = 512 codes: more than a table can hold.
  Bytes many_codes = jpeg_grey192();
  const size_t dht = many_codes.find("\xFF\xC4");
  for (size_t k = 0; k < 16; ++k) many_codes[dht + 5 + k] = '\x20';
  // The `::` is needed because the local `bmp` hides the function. The full table of 256 colours
  // puts the pixels at byte 1078, so an offset of 58 points into the table.
  const Bytes bmp8 = ::bmp(2, 2, 8, {0, 1, 1, 0}, std::vector<uint32_t>(256, 0x808080));
  const Bytes jpeg = jpeg_grey192();
  GifSpec frame_off_screen;
  frame_off_screen.screen_w = frame_off_screen.screen_h = frame_off_screen.w = frame_off_screen.h = 2;
  // Left 1 plus width 2 reaches column 3 of a screen 2 wide.
  frame_off_screen.left = 1;
  frame_off_screen.global = {0, 0xFFFFFF, 0, 0};
  frame_off_screen.indexes = {0, 1, 1, 0};
  GifSpec no_colours = frame_off_screen;
  // The frame is moved back onto the screen, so that the absent colour table is the only reason
  // left to refuse it.
  no_colours.left = 0;
  no_colours.global.clear();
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
      {"bmp run-length coded", with_u32(bmp8, 30, 1), 10000},
      {"bmp of 16 bits", with_u16(bmp, 28, 16), 10000},
      {"bmp with a 12-byte header", with_u32(bmp, 14, 12), 10000},
      {"bmp with a 108-byte header", with_u32(bmp, 14, 108), 10000},
      {"bmp with two planes", with_u16(bmp, 26, 2), 10000},
      {"bmp using more colours than 8 bits hold", with_u32(bmp8, 46, 257), 10000},
      {"bmp pixels inside the colour table", with_u32(bmp8, 10, 54 + 4), 10000},
      {"bmp pixels beyond the end", with_u32(bmp, 10, 0xFFFFFFF0u), 10000},
      {"bmp of height -2^31", with_u32(bmp, 22, 0x80000000u), 10000},
      {"bmp of width 0", with_u32(bmp, 18, 0), 10000},
      {"bmp cut in its last row", bmp.substr(0, bmp.size() - 1), 10000},
      {"gif of version 00a", "GIF00a" + gif_bytes.substr(6), 10000},
      {"gif frame beyond the screen", gif(frame_off_screen), 10000},
      {"gif without a colour table", gif(no_colours), 10000},
      {"gif ending before its image", gif_bytes.substr(0, 13 + 12) + ";", 10000},
      {"jpeg cut in its scan", jpeg.substr(0, jpeg.size() - 3), 10000},
      {"jpeg without its end marker", jpeg.substr(0, jpeg.size() - 2), 10000},
      {"jpeg with fill bytes before its start marker", "\xFF" + jpeg, 10000},
  };
  // A refusal means a failing HRESULT and a bitmap handle that is still null, so there is nothing
  // to delete here.
  for (const Case& c : cases) {
    Decoded d = decode(c.bytes, 32, c.max);
    EXPECT_LT(d.result, 0) << c.name;
    EXPECT_EQ(d.bitmap, nullptr) << c.name;
  }
  // The same wide picture decodes under the larger limit, which shows that its refusal above came
  // from the limit.
  Decoded fine = decode(wide_bmp, 32, 10000);
  EXPECT_EQ(fine.result, S_OK);
  DeleteObject(fine.bitmap);

  // Records the decoder cannot use.
  HBITMAP bitmap = nullptr;
  BYTE buffer[16];
  DecompressImageInfo info{};
  // lParam is still 0 here, so pull() would dereference null if it were called. The wrong record
  // size has to be refused before any data is requested.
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

TEST_F(Imaging, DecodesEveryBmpDepthEitherWayUp) {
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // The filler colour 0x123456 belongs to no expected pixel, so an index read wrongly shows up.
  // Filling the tables to 16 and 256 entries also makes bmp() write 0 as the number of colours
  // used.
  std::vector<uint32_t> palette16 = palette, palette256 = palette;
  palette16.resize(16, 0x123456);
  palette256.resize(256, 0x123456);
  std::vector<uint32_t> indexes, colours, bits1, colours1, beyond;
  std::vector<COLORREF> expected, expected1, expected_beyond;
  for (int i = 0; i < 15; ++i) {
    const int x = i % 5, y = i / 5;
    // The rows read 0 1 2 3 0, then 1 2 3 0 1, then 2 3 0 1 2. No two are alike, so a picture
    // decoded upside down fails. Five pixels also leave padding at each depth below 32 bits.
    const uint32_t index = static_cast<uint32_t>((x + y) % 4);
    indexes.push_back(index);
    colours.push_back(palette[index]);
    expected.push_back(RGB(palette[index] >> 16, (palette[index] >> 8) & 0xFF, palette[index] & 0xFF));
    bits1.push_back(index & 1);
    expected1.push_back(index & 1 ? RGB(255, 0, 0) : RGB(0, 0, 0));
    // Indexes 2 and 3 lie beyond a table of two colours used.
    beyond.push_back(index);
    expected_beyond.push_back(index == 1 ? RGB(255, 0, 0) : RGB(0, 0, 0));
  }
  const std::vector<uint32_t> two = {0x000000, 0xFF0000};
  Bytes gap = bmp(5, 3, 8, indexes, palette);  // four colours used
  // The four-colour table ends at 54 + 16 = 70. The four extra bytes go there, and the stored
  // pixel offset moves from 70 to 74, so a decoder that assumes the pixels follow the table would
  // read the filler.
  gap.insert(54 + 16, "gap!");
  gap = with_u32(gap, 10, 54 + 16 + 4);
  struct Case {
    const char* name;
    Bytes bytes;
    // A reference to one of the vectors above, which are complete by now and outlive the table.
    const std::vector<COLORREF>& expected;
  } cases[] = {
      {"1 bit", bmp(5, 3, 1, bits1, two), expected1},
      {"4 bits", bmp(5, 3, 4, indexes, palette16), expected},
      {"8 bits", bmp(5, 3, 8, indexes, palette256), expected},
      {"8 bits, four colours used, a gap before the pixels", gap, expected},
      {"8 bits, indexes beyond the colours used are black", bmp(5, 3, 8, beyond, two), expected_beyond},
      {"24 bits", bmp(5, 3, 24, colours), expected},
      {"32 bits", bmp(5, 3, 32, colours), expected},
      {"24 bits top-down", bmp(5, 3, 24, colours, {}, true), expected},
      {"4 bits top-down", bmp(5, 3, 4, indexes, palette16, true), expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(c.bytes, 32);
    ASSERT_EQ(d.result, S_OK);
    int w, h;
    EXPECT_EQ(pixels_of(d.bitmap, &w, &h), c.expected);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    DeleteObject(d.bitmap);
  }
}

TEST_F(Imaging, GifFrameOnItsScreen) {
  const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const COLORREF r = RGB(255, 0, 0), g = RGB(0, 255, 0), b = RGB(0, 0, 255), w = RGB(255, 255, 255), k = 0;
  auto spec = [&](int screen_w, int screen_h, std::vector<int> indexes) {
    GifSpec s;
    s.screen_w = s.w = screen_w;
    s.screen_h = s.h = screen_h;
    s.global = palette;
    s.indexes = std::move(indexes);
    return s;
  };
  // Index 1 is the second and the fifth pixel of this frame, so those two are expected black
  // instead of green.
  GifSpec transparent = spec(3, 2, {0, 1, 2, 3, 1, 0});
  transparent.transparent = 1;
  GifSpec inside = spec(3, 3, {0, 3, 3, 0});
  // The frame covers columns and rows 1 and 2 of a 3 x 3 screen, leaving the top row and left
  // column to the background.
  inside.left = inside.top = 1;
  inside.w = inside.h = 2;
  inside.background = 2;
  GifSpec no_background = inside;
  // Entry 0 of the palette is red, so painting the background with it would be visible; the
  // uncovered pixels are expected black.
  no_background.background = 0;
  GifSpec local = spec(2, 2, {0, 1, 2, 3});
  // The global table in reverse order. If the decoder used the global one, the picture would come
  // out red, green, blue, white.
  local.local = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};
  // Rows of an interlaced frame of five arrive as 0, 4, 2, 1, 3.
  GifSpec interlaced = spec(1, 5, {0, 1, 2, 3, 0});
  interlaced.interlaced = true;
  struct Case {
    const char* name;
    GifSpec spec;
    std::vector<COLORREF> expected;
  } cases[] = {
      {"the transparent index is black", transparent, {r, k, b, w, k, r}},
      {"what the frame leaves takes the background colour", inside, {b, b, b, b, r, w, b, w, r}},
      {"background index 0 leaves it black", no_background, {k, k, k, k, r, w, k, w, r}},
      {"the frame's own table", local, {w, b, g, r}},
      {"interlaced rows", interlaced, {r, w, b, r, g}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(gif(c.spec), 24);
    ASSERT_EQ(d.result, S_OK);
    int width, height;
    EXPECT_EQ(pixels_of(d.bitmap, &width, &height), c.expected);
    EXPECT_EQ(width, c.spec.screen_w);
    DeleteObject(d.bitmap);
  }
}

TEST_F(Imaging, JpegOfEveryKindAnEncoderWrites) {
  // Each coefficient in a scan of its own: 64 scans. Then each in two halves: 127.
  std::vector<jpeg_scan_info> one_per_coefficient = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}};
  // The last four numbers of an entry are the first and last coefficient and the bit positions
  // before and after the scan. One scan for coefficient 0 and 63 of these make 64.
  for (int k = 1; k < 64; ++k) one_per_coefficient.push_back({1, {0, 0, 0, 0}, k, k, 0, 0});
  std::vector<jpeg_scan_info> halves = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}};
  // The first half sends each coefficient without its lowest bit; the loop after it sends that
  // bit. This makes 1 + 63 + 63 = 127 scans.
  for (int k = 1; k < 64; ++k) halves.push_back({1, {0, 0, 0, 0}, k, k, 0, 1});
  for (int k = 1; k < 64; ++k) halves.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
  struct Case {
    const char* name;
    Bytes bytes;
    COLORREF expected;  // CLR_INVALID: refused
  } cases[] = {
      {"colour", jpeg_written(24, 16, 3, {200, 100, 50}, false), RGB(200, 100, 50)},
      {"colour, progressive", jpeg_written(24, 16, 3, {200, 100, 50}, true), RGB(200, 100, 50)},
      {"grey, progressive", jpeg_written(24, 16, 1, {77}, true), RGB(77, 77, 77)},
      // Adobe's inverted inks: each channel is ink x black / 255.
      {"cmyk", jpeg_written(24, 16, 4, {255, 128, 64, 200}, false), RGB(200, 100, 50)},
      {"64 scans", jpeg_written(24, 16, 1, {77}, false, one_per_coefficient), RGB(77, 77, 77)},
      // Every scan revisits the whole picture, so a small file of many scans would take minutes.
      {"127 scans", jpeg_written(24, 16, 1, {77}, false, halves), CLR_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(c.bytes, 32);
    // The marker value selects the refusal check. Skipping the rest is necessary, as there is no
    // bitmap to read.
    if (c.expected == CLR_INVALID) {
      EXPECT_LT(d.result, 0);
      EXPECT_EQ(d.bitmap, nullptr);
      continue;
    }
    ASSERT_EQ(d.result, S_OK);
    int w, h;
    const std::vector<COLORREF> pixels = pixels_of(d.bitmap, &w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 16);
    for (COLORREF p : pixels) {
      // JPEG is lossy even at quality 100, and the colour conversions round as well, hence the
      // tolerance of 3 per channel. For the CMYK case, 128 x 200 / 255 = 100.4 is expected as 100.
      ASSERT_NEAR(GetRValue(p), GetRValue(c.expected), 3);
      ASSERT_NEAR(GetGValue(p), GetGValue(c.expected), 3);
      ASSERT_NEAR(GetBValue(p), GetBValue(c.expected), 3);
    }
    DeleteObject(d.bitmap);
  }
  // Bytes between segments are passed over, as any reader does.
  Bytes extra = jpeg_grey192();
  // The bytes go between the quantisation table and the frame header. They contain no FF, so they
  // cannot be taken for a marker.
  extra.insert(extra.find("\xFF\xC0"), "junk");
  Decoded d = decode(extra, 24);
  EXPECT_EQ(d.result, S_OK);
  DeleteObject(d.bitmap);
}

// The fuzzer's seeds, among them inputs that once made the decoder read or write out of bounds:
// each decodes to its size or is refused, and nothing is touched out of bounds on the way.
TEST_F(Imaging, FuzzSeedsDecodeOrAreRefused) {
  struct Expected {
    const char* file;
    int width, height;  // 0: refused
  } table[] = {
      {"halves.jpg", 16, 8},
      {"palette8.bmp", 7, 5},
      {"transparent.gif", 5, 4},
      {"progressive.jpg", 20, 12},
      {"grey-progressive.jpg", 9, 9},
      {"arithmetic-restarts.jpg", 20, 12},
      {"restarts.jpg", 24, 17},
      {"cmyk.jpg", 10, 9},
      {"interlaced-local-table.gif", 12, 10},
      {"frame-with-transparency.gif", 12, 10},
      {"palette1-top-down.bmp", 13, 3},
      {"palette4.bmp", 7, 4},
      {"rgbx32-top-down.bmp", 5, 3},
      {"crash-256-huffman-codes.jpg", 0, 0},
      {"crash-fill-bytes-before-start-marker.jpg", 0, 0},
      {"crash-scan-with-undefined-table.jpg", 0, 0},
  };
  // Counts the table's entries that were found on disk, so that a seed which is removed or renamed
  // fails the test instead of being passed over.
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HALVANE_FUZZ_SEEDS "/image_decoder_fuzz")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream file(entry.path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), {}};
    // An odd buffer size of 333 makes pulls end in the middle of segments and rows in larger
    // files.
    Decoded d = decode(bytes, 16, 2000, 333);
    // Both stay 0 when there is no bitmap, which matches the zeros the table holds for refused
    // files.
    int w = 0, h = 0;
    if (d.bitmap) pixels_of(d.bitmap, &w, &h);
    // A seed that is not in the table is still decoded, but nothing is then asserted about its
    // result or size.
    for (const Expected& e : table) {
      if (name != e.file) continue;
      ++seen;
      EXPECT_EQ(d.result == S_OK, e.width != 0);
      EXPECT_EQ(w, e.width);
      EXPECT_EQ(h, e.height);
    }
    if (d.bitmap) DeleteObject(d.bitmap);
  }
  EXPECT_EQ(seen, std::size(table));
}

}  // namespace
