#include <base/codec/PngDecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>

#include "HeapMeter.h"
#include "support/LibpngReference.h"
#include "support/PngTestImages.h"

namespace {

using png_test::Bytes;
using png_test::Image;
using png_test::WriteOptions;

struct Decoded {
  int result = 0;
  Point size;
  Bytes pixels;
  std::u16string rule;  // the status after decoding
};

Decoded decode(const Bytes& file) {
  PngDecoder decoder;
  Decoded d;
  d.result = decoder.decode(file.data(), file.size());
  d.size = decoder.output_size();
  d.rule = decoder.status().rule();
  if (d.size.x != 0) {
    d.pixels.assign(decoder.output_pixels(), decoder.output_pixels() + size_t(d.size.x) * d.size.y * 4);
  }
  return d;
}

// libpng's reading of the same file, expanded to 8-bit red, green, blue, alpha.
Bytes libpng_rgba(const Bytes& file) {
  Bytes pixels;
  const bool ok = libpng_decode_rgba(file, [&pixels](uint32_t w, uint32_t h) {
    pixels.resize(size_t(w) * h * 4);
    return pixels.data();
  });
  if (!ok) {
    ADD_FAILURE() << "libpng refused the file";
    return {};
  }
  return pixels;
}

// Samples from a small set, so that transparency keys match several pixels.
Image sample_image(uint32_t w, uint32_t h, uint8_t colour_type, uint8_t bit_depth, uint32_t seed) {
  Image im;
  im.width = w;
  im.height = h;
  im.colour_type = colour_type;
  im.bit_depth = bit_depth;
  png_test::Random rnd(seed);
  const uint32_t max = (1u << bit_depth) - 1;
  for (size_t i = 0; i < size_t(w) * h * png_test::channels(colour_type); ++i) {
    uint32_t v = rnd.next() % 4 == 0 ? max : rnd.next() % (max + 1);
    im.samples.push_back(uint16_t(v));
  }
  return im;
}

struct FormatCase {
  const char* name;
  uint8_t colour_type;
  uint8_t bit_depth;
  enum { kNone, kKey, kPaletteAlpha, kShortPalette } extra;
};

Image format_image(const FormatCase& f, uint32_t w, uint32_t h) {
  Image im = sample_image(w, h, f.colour_type, f.bit_depth, w * 31 + h);
  if (f.colour_type == 3) {
    unsigned entries = f.extra == FormatCase::kShortPalette ? 3 : 1u << f.bit_depth;
    for (unsigned i = 0; i < entries; ++i)
      im.palette.insert(im.palette.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3 + 1)});
    if (f.extra == FormatCase::kPaletteAlpha) im.transparency = {0, 128, 255, 7};
  }
  if (f.extra == FormatCase::kKey) {
    // The key is the first pixel's colour, given with 16-bit samples.
    for (unsigned c = 0; c < png_test::channels(f.colour_type); ++c) {
      im.transparency.insert(im.transparency.end(), {uint8_t(im.samples[c] >> 8), uint8_t(im.samples[c])});
    }
  }
  return im;
}

TEST(PngDecoder, EveryFormatFilterAndInterlace) {
  const FormatCase formats[] = {
      {"grey 1", 0, 1, FormatCase::kNone},
      {"grey 1 with key", 0, 1, FormatCase::kKey},
      {"grey 8", 0, 8, FormatCase::kNone},
      {"grey 8 with key", 0, 8, FormatCase::kKey},
      {"rgb 8", 2, 8, FormatCase::kNone},
      {"rgb 8 with key", 2, 8, FormatCase::kKey},
      {"rgb 16", 2, 16, FormatCase::kNone},
      {"rgb 16 with key", 2, 16, FormatCase::kKey},
      {"palette 4", 3, 4, FormatCase::kNone},
      {"palette 8 with alpha", 3, 8, FormatCase::kPaletteAlpha},
      {"palette 8 short palette", 3, 8, FormatCase::kShortPalette},
      {"grey alpha 8", 4, 8, FormatCase::kNone},
      {"rgba 8", 6, 8, FormatCase::kNone},
  };
  const Point sizes[] = {{1, 1}, {3, 2}, {13, 11}};
  for (const FormatCase& f : formats) {
    for (Point size : sizes) {
      const Image im = format_image(f, uint32_t(size.x), uint32_t(size.y));
      const Bytes expected = png_test::expected_rgba(im);
      // Which pixels a key makes transparent is libpng's reading, not only ours.
      if (f.extra == FormatCase::kKey) {
        EXPECT_EQ(libpng_rgba(png_test::encode(im)), expected) << f.name;
      }
      for (int filter : {0, 1, 2, 3, 4, png_test::kCycleFilters}) {
        Bytes plain_pixels;
        for (bool interlace : {false, true}) {
          WriteOptions options;
          options.filter = filter;
          options.interlace = interlace;
          const Decoded d = decode(png_test::encode(im, options));
          const std::string where = std::string(f.name) + " " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                                    " filter " + std::to_string(filter) + (interlace ? " interlaced" : "");
          ASSERT_EQ(d.result, 1) << where;
          ASSERT_EQ(d.size.x, size.x) << where;
          ASSERT_EQ(d.size.y, size.y) << where;
          EXPECT_EQ(d.pixels, expected) << where;
          if (interlace) {
            EXPECT_EQ(d.pixels, plain_pixels) << where;
          } else {
            plain_pixels = d.pixels;
          }
        }
      }
    }
  }
}

TEST(PngDecoder, RgbaPixelsInOrder) {
  Image im;
  im.width = 2;
  im.height = 2;
  im.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const Decoded d = decode(png_test::encode(im));
  EXPECT_EQ(d.pixels, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(PngDecoder, ChunksAroundTheImageData) {
  const Image im = sample_image(9, 7, 2, 8, 5);
  WriteOptions options;
  options.gamma = true;
  options.idat_split = 10;
  options.chunks_after_idat = png_test::chunk("tEXt", {'k', 0, 'v'});
  const Bytes phys = png_test::chunk("pHYs", Bytes(9, 1));
  options.chunks_after_idat.insert(options.chunks_after_idat.end(), phys.begin(), phys.end());
  const Bytes file = png_test::encode(im, options);
  PngDecoder decoder;
  ASSERT_EQ(decoder.decode(file.data(), file.size()), 1);
  EXPECT_EQ(decoder.gamma(), 45455u);
  ASSERT_EQ(decoder.output_size().x, 9);
  EXPECT_EQ(Bytes(decoder.output_pixels(), decoder.output_pixels() + 9 * 7 * 4), png_test::expected_rgba(im));
}

Bytes ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
  Bytes data;
  png_test::put_be32(data, w);
  png_test::put_be32(data, h);
  data.insert(data.end(), {depth, colour, 0, 0, interlace});
  return png_test::chunk("IHDR", data);
}

Bytes png_file(std::initializer_list<Bytes> chunks) {
  Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Bytes& c : chunks) file.insert(file.end(), c.begin(), c.end());
  return file;
}

TEST(PngDecoder, RefusedAndMalformedFiles) {
  // Two rows of an 8-bit grey image 2 pixels wide, unfiltered.
  const Bytes idat = png_test::chunk("IDAT", png_test::zlib_compress({0, 10, 20, 0, 30, 40}, 6));
  const Bytes iend = png_test::chunk("IEND", {});
  Bytes huge_chunk = {0xFF, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T', 1, 2, 3};
  struct Case {
    const char* name;
    Bytes file;
    int result;
    Point size;
    const char16_t* rule;
  };
  const char16_t* const kSignature = u"PNG: wrong signature";
  const char16_t* const kFormat = u"PNG: colour type and bit depth not supported";
  const char16_t* const kSize = u"PNG: width or height is 0 or beyond 10000";
  const char16_t* const kNoHeader = u"PNG: no IHDR chunk";
  const char16_t* const kShortHeader = u"PNG: IHDR shorter than 13 bytes";
  const char16_t* const kSecondHeader = u"PNG: a second IHDR chunk";
  const Case cases[] = {
      {"wrong signature", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B, 0, 0}, -1, {}, kSignature},
      {"signature cut short", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, -1, {}, kSignature},
      {"PLTE of 10 bytes",
       png_file({ihdr(2, 2, 8, 3), png_test::chunk("PLTE", Bytes(10, 1)), idat, iend}),
       -1,
       {},
       u"PNG: PLTE length is no multiple of 3"},
      {"grey 16", png_file({ihdr(2, 2, 16, 0), idat, iend}), 1, {}, kFormat},
      {"palette 2", png_file({ihdr(2, 2, 2, 3), idat, iend}), 1, {}, kFormat},
      {"rgba 16", png_file({ihdr(2, 2, 16, 6), idat, iend}), 1, {}, kFormat},
      {"colour type 5", png_file({ihdr(2, 2, 8, 5), idat, iend}), 1, {}, kFormat},
      {"zero width", png_file({ihdr(0, 2, 8, 0), idat, iend}), 1, {}, kSize},
      {"zero height", png_file({ihdr(2, 0, 8, 0), idat, iend}), 1, {}, kSize},
      {"too wide", png_file({ihdr(10001, 1, 8, 0), idat, iend}), 1, {}, kSize},
      {"too high", png_file({ihdr(1, 10001, 8, 0), idat, iend}), 1, {}, kSize},
      {"width times height past 32 bits", png_file({ihdr(0x10000, 0x10001, 8, 0), idat, iend}), 1, {}, kSize},
      {"no IHDR", png_file({idat, iend}), 1, {}, kNoHeader},
      {"IHDR too short",
       png_file({png_test::chunk("IHDR", Bytes{0, 0, 0, 2, 0, 0, 0, 2, 8, 0, 0, 0}), idat, iend}),
       1,
       {},
       kShortHeader},
      {"IHDR after IEND", png_file({iend, ihdr(2, 2, 8, 0), idat}), 1, {}, kNoHeader},
      // The loader sizes its checks by the first header, so a later one must not resize the image.
      {"second IHDR", png_file({ihdr(2, 2, 8, 0), ihdr(8000, 8000, 8, 0), idat, iend}), -1, {}, kSecondHeader},
      {"second IHDR after the image data",
       png_file({ihdr(2, 2, 8, 0), idat, ihdr(8000, 8000, 8, 0), iend}),
       -1,
       {},
       kSecondHeader},
      {"short IHDR, then a whole one",
       png_file({png_test::chunk("IHDR", Bytes(4, 0)), ihdr(2, 2, 8, 0), idat, iend}),
       -1,
       {},
       kShortHeader},
      {"chunk length beyond the file", png_file({huge_chunk, ihdr(2, 2, 8, 0), idat}), 1, {}, kNoHeader},
      // The picture still comes out, but the file is not sound.
      {"IHDR after another chunk",
       png_file({png_test::chunk("gAMA", Bytes{0, 0, 0xB1, 0x8F}), ihdr(2, 2, 8, 0), idat, iend}),
       1,
       {2, 2},
       u"PNG: IHDR is not the first chunk"},
  };

  for (const Case& c : cases) {
    const Decoded d = decode(c.file);
    EXPECT_EQ(d.result, c.result) << c.name;
    EXPECT_EQ(d.size.x, c.size.x) << c.name;
    EXPECT_EQ(d.size.y, c.size.y) << c.name;
    EXPECT_EQ(d.rule, c.rule) << c.name;
  }
  const Decoded sound = decode(png_file({ihdr(2, 2, 8, 0), idat, iend}));
  EXPECT_EQ(sound.pixels, Bytes({10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}));
  EXPECT_EQ(sound.rule, u"");
}

TEST(PngDecoder, PixelsTheDataNeverReachesAreZero) {
  const Bytes zeros(2 * 2 * 4, 0);
  struct Case {
    const char* name;
    Bytes file;
    const char16_t* rule;
  };
  const Case cases[] = {
      {"image data cut inside its chunk",
       png_file({ihdr(2, 2, 8, 0),
                 [] {
                   Bytes c = png_test::chunk("IDAT", png_test::zlib_compress({0, 10, 20, 0, 30, 40}, 6));
                   c.erase(c.end() - 6, c.end());  // resize() here trips GCC 12's overflow alarm at -O3
                   return c;
                 }()}),
       u"PNG: chunk runs past the end of the file"},
      {"no image data", png_file({ihdr(2, 2, 8, 0), png_test::chunk("IEND", {})}), u"PNG: no image data"},
      {"undefined interlace method",
       png_file({ihdr(2, 2, 8, 0, 2), png_test::chunk("IDAT", png_test::zlib_compress({0, 10, 20, 0, 30, 40}, 6)),
                 png_test::chunk("IEND", {})}),
       u"PNG: interlace method not defined"},
      // A stored block that promises the 6 bytes of the rows and holds the first filter byte
      // alone: the file itself is whole.
      {"image data ends inside its stream",
       png_file({ihdr(2, 2, 8, 0), png_test::chunk("IDAT", Bytes{0x78, 0x01, 0x01, 6, 0, 0xF9, 0xFF, 0}),
                 png_test::chunk("IEND", {})}),
       u"inflate: input ends before the final block does"},
      {"image data too short, no IEND",
       png_file({ihdr(2, 2, 8, 0), png_test::chunk("IDAT", Bytes{0x78, 0x01, 0x01, 6, 0, 0xF9, 0xFF, 0})}),
       u"PNG: file ends before its IEND chunk"},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.file);
    EXPECT_EQ(d.result, 1) << c.name;
    EXPECT_EQ(d.size.x, 2) << c.name;
    EXPECT_EQ(d.pixels, zeros) << c.name;
    EXPECT_EQ(d.rule, c.rule) << c.name;
  }
}

TEST(PngDecoder, TruncatedDataKeepsTheRowsAndPixelsBeforeTheCut) {
  // Level 0 stores the scanlines as they are: 2 bytes of zlib header and 5 of stored-block
  // header come first, so the cut falls at a known scanline byte.
  const Image im = sample_image(5, 4, 2, 8, 9);
  WriteOptions options;
  options.level = 0;
  options.filter = 1;
  Bytes data = png_test::zlib_compress(png_test::scanlines(im, options), 0);
  const size_t row = 1 + 5 * 3;
  const size_t kept = 2 * row + 1 + 2 * 3 + 2;  // two rows, then two pixels and a part of one
  data.resize(7 + kept);
  const Decoded d = decode(png_file({ihdr(5, 4, 8, 2), png_test::chunk("IDAT", data), png_test::chunk("IEND", {})}));
  Bytes expected = png_test::expected_rgba(im);
  std::fill(expected.begin() + (2 * 5 + 2) * 4, expected.end(), 0);
  EXPECT_EQ(d.pixels, expected);
}

TEST(PngDecoder, EveryCutOfAFileDecodesSafely) {
  for (bool interlace : {false, true}) {
    const Image im = sample_image(12, 9, 6, 8, 3);
    WriteOptions options;
    options.interlace = interlace;
    options.idat_split = 50;
    const Bytes file = png_test::encode(im, options);
    const Bytes full = png_test::expected_rgba(im);
    for (size_t cut = 0; cut <= file.size(); ++cut) {
      const Decoded d = decode(Bytes(file.begin(), file.begin() + cut));
      ASSERT_EQ(d.result, cut < 8 ? -1 : 1) << cut;
      if (d.size.x == 0) continue;
      // Every pixel is either the right one or untouched.
      for (size_t i = 0; i < d.pixels.size(); i += 4) {
        const bool right = std::equal(full.begin() + i, full.begin() + i + 4, d.pixels.begin() + i);
        const bool untouched =
            std::all_of(d.pixels.begin() + i, d.pixels.begin() + i + 4, [](uint8_t b) { return b == 0; });
        ASSERT_TRUE(right || untouched) << cut << " " << i;
      }
      if (cut == file.size()) {
        EXPECT_EQ(d.pixels, full);
      }
    }
  }
}

// The data as IDAT chunks of up to `step` bytes.
Bytes idat_chunks_of(const Bytes& data, size_t step, size_t size = SIZE_MAX) {
  size = std::min(size, data.size());
  Bytes chunks;
  for (size_t pos = 0; pos < size; pos += step) {
    const Bytes part =
        png_test::chunk("IDAT", Bytes(data.begin() + pos, data.begin() + std::min<size_t>(pos + step, size)));
    chunks.insert(chunks.end(), part.begin(), part.end());
  }
  return chunks;
}

// The first `size` bytes of the data as IDAT chunks of up to 50 bytes.
Bytes idat_chunks(const Bytes& data, size_t size) { return idat_chunks_of(data, 50, size); }

// A file that claims a picture far beyond what its image data could inflate to (at most 1032
// bytes a byte) is refused before the picture's memory is taken; data that could fill it is not.
TEST(PngDecoder, ImageDataThatCannotFillTheRowsIsRefusedBeforeAllocating) {
  const Bytes iend = png_test::chunk("IEND", {});
  // The start of a first row: its filter byte and 99 bytes of pixels, 12 bytes compressed.
  const Bytes start = png_test::chunk("IDAT", png_test::zlib_compress(Bytes(100, 0), 9));
  // The rows of a 300 x 300 RGBA picture, 360,300 bytes: 349 compressed bytes can make no more
  // than 360,168 of them, 350 could make them all.
  const Bytes rows = png_test::zlib_compress(Bytes(300 * 1201, 0), 9);
  ASSERT_GT(rows.size(), 350u);
  struct Case {
    const char* name;
    Bytes file;
    bool refused;
  };
  const Case cases[] = {
      {"69 bytes claiming 4000 x 4000 RGBA", png_file({ihdr(4000, 4000, 8, 6), start, iend}), true},
      {"no image data for 4000 x 4000 RGBA", png_file({ihdr(4000, 4000, 8, 6), iend}), true},
      {"12 bytes for 4000 x 4000 RGB 16, interlaced", png_file({ihdr(4000, 4000, 16, 2, 1), start, iend}), true},
      {"12 bytes for 4000 x 4000 grey 1", png_file({ihdr(4000, 4000, 1, 0), start, iend}), true},
      {"349 bytes in 7 chunks for 300 x 300 RGBA", png_file({ihdr(300, 300, 8, 6), idat_chunks(rows, 349), iend}),
       true},
      {"350 bytes in 7 chunks for 300 x 300 RGBA", png_file({ihdr(300, 300, 8, 6), idat_chunks(rows, 350), iend}),
       false},
  };
  ASSERT_EQ(cases[0].file.size(), 69u);
  for (const Case& c : cases) {
    HeapMeter meter;
    const Decoded d = decode(c.file);
    const size_t allocated = meter.allocated();
    EXPECT_EQ(d.result, 1) << c.name;
    EXPECT_EQ(d.size.x, c.refused ? 0 : 300) << c.name;
    EXPECT_EQ(d.size.y, c.refused ? 0 : 300) << c.name;
    if (c.refused) {
      EXPECT_LT(allocated, 4096u) << c.name;
    }
  }

  // Zeros at zlib's best, 1026 to 1, come out whole.
  const Bytes zeros = png_test::zlib_compress(Bytes(2000 * 2001, 0), 9);
  ASSERT_LT(zeros.size() * 1025, 2000u * 2001);
  const Decoded grey = decode(png_file({ihdr(2000, 2000, 8, 0), png_test::chunk("IDAT", zeros), iend}));
  ASSERT_EQ(grey.size.x, 2000);
  Bytes black(grey.pixels.size(), 0);
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  EXPECT_TRUE(grey.pixels == black);
}

// One bit a pixel, deflated at zlib's best: 7.8 KB that fill every row of an 8000 x 8000 picture,
// whose bitmap would take 256 MB. A picture of more than 4096 x 4096 pixels, as the system
// decoder refuses in the other formats, is refused at its header before anything is allocated
// for it; one of 4096 x 4096 still decodes.
TEST(PngDecoder, PicturesOfMoreThan4096By4096PixelsAreRefusedAtTheirHeader) {
  const Bytes iend = png_test::chunk("IEND", {});
  auto grey1 = [&](uint32_t w, uint32_t h) {
    const Bytes rows = png_test::zlib_compress(Bytes(size_t(h) * (1 + (w + 7) / 8), 0), 9);
    // In chunks of 1 KB, so that the image data would have to be joined.
    return png_file({ihdr(w, h, 1, 0), idat_chunks_of(rows, 1024), iend});
  };
  const Bytes crafted = grey1(8000, 8000);
  ASSERT_LT(crafted.size(), 8000u);
  struct Case {
    const char* name;
    Bytes file;
    const char16_t* rule;
  };
  const Case cases[] = {
      {"7.8 KB of grey 1 claiming 8000 x 8000", crafted, u"PNG: more than 4096 x 4096 pixels"},
      {"4097 x 4096 grey 1", grey1(4097, 4096), u"PNG: more than 4096 x 4096 pixels"},
      {"10000 x 1678 grey 1", grey1(10000, 1678), u"PNG: more than 4096 x 4096 pixels"},
      {"no image data for 8000 x 8000 RGBA", png_file({ihdr(8000, 8000, 8, 6), iend}),
       u"PNG: more than 4096 x 4096 pixels"},
      {"10001 x 1 grey 1", grey1(10001, 1), u"PNG: width or height is 0 or beyond 10000"},
  };
  for (const Case& c : cases) {
    HeapMeter meter;
    const Decoded d = decode(c.file);
    const size_t allocated = meter.allocated();
    EXPECT_EQ(d.result, 1) << c.name;
    EXPECT_EQ(d.size.x, 0) << c.name;
    EXPECT_EQ(d.size.y, 0) << c.name;
    EXPECT_EQ(d.rule, c.rule) << c.name;
    // The decoder itself is all there is: nothing for the picture, nor its joined image data.
    EXPECT_LT(allocated, 4096u) << c.name;
  }
  for (Point size : {Point{4096, 4096}, Point{10000, 1677}}) {
    const Decoded d = decode(grey1(uint32_t(size.x), uint32_t(size.y)));
    EXPECT_EQ(d.size, size);
    EXPECT_EQ(d.rule, u"");
  }
}

// Image data cut short: too little to fill the rows is refused as above; more gives the rows
// that arrived, every pixel either right or untouched.
TEST(PngDecoder, CutImageDataFailsCleanly) {
  const uint32_t w = 300, h = 200;
  const Image im = png_test::make_image(png_test::make_rgba(w, h, png_test::Content::kPhoto, true, 7), w, h, 6, 8);
  const Bytes full = png_test::expected_rgba(im);
  for (bool interlace : {false, true}) {
    WriteOptions options;
    options.interlace = interlace;
    const Bytes rows = png_test::scanlines(im, options);
    const Bytes data = png_test::zlib_compress(rows, 6);
    const size_t least = (rows.size() + 1031) / 1032;  // the fewest bytes that could fill the rows
    for (size_t cut : {size_t(0), size_t(2), least - 1, least, data.size() / 2, data.size() - 5}) {
      const std::string where = std::to_string(cut) + (interlace ? " interlaced" : "");
      const Bytes file = png_file({ihdr(w, h, 8, 6, interlace), idat_chunks(data, cut), png_test::chunk("IEND", {})});
      HeapMeter meter;
      const Decoded d = decode(file);
      const size_t allocated = meter.allocated();
      EXPECT_EQ(d.result, 1) << where;
      if (cut < least) {
        EXPECT_EQ(d.size.x, 0) << where;
        EXPECT_LT(allocated, 4096u) << where;
        continue;
      }
      ASSERT_EQ(d.size.x, int(w)) << where;
      size_t right = 0;
      for (size_t i = 0; i < d.pixels.size(); i += 4) {
        const bool same = std::equal(full.begin() + i, full.begin() + i + 4, d.pixels.begin() + i);
        const bool untouched =
            std::all_of(d.pixels.begin() + i, d.pixels.begin() + i + 4, [](uint8_t b) { return b == 0; });
        ASSERT_TRUE(same || untouched) << where << " " << i;
        right += same && !untouched;
      }
      if (cut >= data.size() / 2) {
        EXPECT_GT(right, size_t(w)) << where;
      }
    }
  }
}

// An interlaced picture's passes are unfiltered as they are inflated: besides its output the
// decoder holds less than its largest pass (the seventh, every other row at full width), all it
// and the inflater allocate counted.
TEST(PngDecoder, InterlacedPictureHoldsItsOutputAndOnePassAtMost) {
  struct Case {
    const char* name;
    uint8_t colour_type;
    uint8_t bit_depth;
    unsigned bits_per_pixel;
  };
  const Case cases[] = {{"rgb 16", 2, 16, 48}, {"rgba 8", 6, 8, 32}, {"palette 8", 3, 8, 8}};
  const uint32_t w = 1000, h = 800;
  const std::vector<uint8_t> rgba = png_test::make_rgba(w, h, png_test::Content::kFlat, true, 4);
  for (const Case& c : cases) {
    const Image im = png_test::make_image(rgba, w, h, c.colour_type, c.bit_depth);
    WriteOptions options;
    options.interlace = true;
    options.idat_split = 65536;
    const Bytes file = png_test::encode(im, options);
    const size_t output = size_t(w) * h * 4;
    const size_t one_pass = size_t(h / 2) * (1 + (size_t(w) * c.bits_per_pixel + 7) / 8);
    PngDecoder decoder;
    HeapMeter meter;
    ASSERT_EQ(decoder.decode(file.data(), file.size()), 1) << c.name;
    const size_t allocated = meter.allocated();
    ASSERT_EQ(decoder.output_size().x, int(w)) << c.name;
    EXPECT_GE(allocated, output) << c.name;  // the meter sees the output
    EXPECT_LE(allocated, output + one_pass) << c.name;
    EXPECT_TRUE(Bytes(decoder.output_pixels(), decoder.output_pixels() + output) == png_test::expected_rgba(im))
        << c.name;
  }
}

// Inputs that once made the sanitizers report; each must decode quietly.
TEST(PngDecoder, FuzzFindings) {
  struct Case {
    const char* name;
    Bytes file;
    Point size;
  };
  const Case cases[] = {
      // Grey 1-bit rows with the Sub filter: the left neighbour of the first byte was addressed
      // through a wrapped-around index.
      {"filtered first byte of a row",
       {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x0a, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x49, 0x1a, 0x70, 0x7d, 0x00, 0x00, 0x00,
        0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x58, 0x7a, 0x80, 0x31, 0xca, 0x01, 0x00, 0x07, 0x36, 0x02,
        0x01, 0xcd, 0x78, 0xfe, 0x79, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
       {10, 2}},
      // Colour type 5 with bit depth 108 passed for RGBA 8: the format check mixed the two fields.
      {"colour type and bit depth taken apart",
       {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x01, 0x6c, 0x05, 0x00, 0x00, 0x00, 0x2b, 0xd0, 0x34, 0x9e, 0x00,
        0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x49, 0xff, 0x06, 0x44, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x41, 0xe0, 0x82},
       {0, 0}},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.file);
    EXPECT_EQ(d.result, 1) << c.name;
    EXPECT_EQ(d.size.x, c.size.x) << c.name;
    EXPECT_EQ(d.size.y, c.size.y) << c.name;
    if (d.size.x != 0) {
      EXPECT_EQ(d.pixels, libpng_rgba(c.file)) << c.name;
    }
  }
}

TEST(PngDecoder, MatchesLibpngOnTheBenchmarkPictures) {
  for (const png_test::CorpusEntry& entry : png_test::make_corpus()) {
    const Decoded d = decode(entry.png);
    EXPECT_EQ(d.result, 1) << entry.name;
    EXPECT_GT(d.size.x, 0) << entry.name;
    EXPECT_TRUE(d.pixels == libpng_rgba(entry.png)) << entry.name;
  }
}

}  // namespace
