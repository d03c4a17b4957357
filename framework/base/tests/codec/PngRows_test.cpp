// The decoder's row loops against plain versions of them: unfiltering over every filter, pixel
// size, length and buffer offset, and whole decodes of every accepted format at every width up
// to 64, plain and interlaced, through each way the image data can reach the decoder.
#include <base/codec/PngDecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/PngTestImages.h"

namespace {

using png_test::Bytes;
using png_test::Image;
using png_test::WriteOptions;

// The filters undone one byte at a time, straight from their definitions.
void plain_unfilter(int filter, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n, unsigned bpp) {
  for (size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? dst[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case 1:
        predicted = a;
        break;
      case 2:
        predicted = b;
        break;
      case 3:
        predicted = (a + b) / 2;
        break;
      case 4:
        predicted = png_test::paeth_predictor(a, b, c);
        break;
      default:
        break;
    }
    dst[i] = uint8_t(src[i] + predicted);
  }
}

TEST(PngRows, UnfilterMatchesThePlainLoop) {
  png_test::Random rnd(7);
  // Buffers of the exact length at an offset, so that a read or write past either end shows
  // under the address sanitizer.
  struct At {
    Bytes memory;
    uint8_t* p;
    At(size_t offset, size_t n) : memory(offset + n), p(memory.data() + offset) {}
  };
  const size_t offsets[][3] = {{0, 0, 0}, {1, 3, 7}, {5, 2, 0}, {15, 9, 4}};
  for (unsigned bpp = 1; bpp <= 8; ++bpp) {
    for (size_t width = 1; width <= 64; ++width) {
      // A whole row, and a row cut inside its last pixel as a truncated image leaves it.
      for (size_t n : {width * bpp, width * bpp - 1}) {
        if (n == 0) continue;
        for (int filter : {0, 1, 2, 3, 4, 5}) {
          for (const size_t* offset : offsets) {
            At src(offset[0], n), prev(offset[1], n), dst(offset[2], n), expected(0, n);
            // Flat areas (the row above repeating its pixel for runs of 9) and noise; the Paeth
            // choice takes every branch either way.
            const bool flat = width % 2 == 0;
            for (size_t i = 0; i < n; ++i) {
              src.p[i] = uint8_t(flat ? rnd.next() % 5 : rnd.next());
              prev.p[i] = uint8_t(flat ? 100 + i / (9 * bpp) % 3 * 20 + i % bpp : rnd.next());
            }
            const std::string where = "bpp " + std::to_string(bpp) + " bytes " + std::to_string(n) + " filter " +
                                      std::to_string(filter) + " offset " + std::to_string(offset[0]);
            plain_unfilter(filter, src.p, expected.p, prev.p, n, bpp);
            PngDecoder::unfilter_row(filter, src.p, dst.p, prev.p, n, bpp);
            ASSERT_TRUE(std::equal(dst.p, dst.p + n, expected.p)) << where;
            // Moved down in the same memory, as plain RGBA rows are unfiltered into the output
            // whose end holds the image data.
            const size_t shift = 1 + offset[0];
            At shared(0, n + shift);
            std::copy(src.p, src.p + n, shared.p + shift);
            PngDecoder::unfilter_row(filter, shared.p + shift, shared.p, prev.p, n, bpp);
            ASSERT_TRUE(std::equal(shared.p, shared.p + n, expected.p)) << where << " moved down";
            // In place, as the decoder unfilters a row it had to gather.
            PngDecoder::unfilter_row(filter, src.p, src.p, prev.p, n, bpp);
            ASSERT_TRUE(std::equal(src.p, src.p + n, expected.p)) << where << " in place";
          }
        }
      }
    }
  }
}

// Every left, above and upper-left byte (a, b, c) meets in some row: the row above runs through
// each pair (c, b) of neighbours once, and the bytes to the left step through every a as the
// rows and lanes of a pixel change. Average and Paeth are the filters whose loops choose or
// compute per byte.
TEST(PngRows, PredictorsMatchTheirDefinitionsForEveryThreeNeighbours) {
  // x, then x y for each y > x, for each x: every pair of neighbours occurs once.
  Bytes above;
  for (unsigned x = 0; x < 256; ++x) {
    above.push_back(uint8_t(x));
    for (unsigned y = x + 1; y < 256; ++y) above.insert(above.end(), {uint8_t(x), uint8_t(y)});
  }
  above.push_back(0);
  const size_t pixels = above.size();
  for (int filter : {3, 4}) {
    for (unsigned bpp = 1; bpp <= 8; ++bpp) {
      const size_t n = pixels * bpp;
      Bytes prev(n), src(n), dst(n), want(n);
      for (unsigned first = 0; first < 256; first += bpp) {
        for (size_t i = 0; i < n; ++i) {
          const size_t x = i / bpp;
          prev[i] = above[x];
          want[i] = uint8_t(x * 5 + first + i % bpp);
          const int a = x > 0 ? want[i - bpp] : 0;
          const int c = x > 0 ? prev[i - bpp] : 0;
          src[i] = uint8_t(want[i] - (filter == 3 ? (a + prev[i]) / 2 : png_test::paeth_predictor(a, prev[i], c)));
        }
        PngDecoder::unfilter_row(filter, src.data(), dst.data(), prev.data(), n, bpp);
        const auto wrong = std::mismatch(dst.begin(), dst.end(), want.begin()).first - dst.begin();
        ASSERT_EQ(size_t(wrong), n) << "filter " << filter << " bpp " << bpp << " a "
                                    << (wrong >= long(bpp) ? int(want[size_t(wrong) - bpp]) : 0) << " b "
                                    << int(prev[size_t(wrong)]) << " c "
                                    << (wrong >= long(bpp) ? int(prev[size_t(wrong) - bpp]) : 0);
      }
    }
  }
}

// The image data reaches put_bytes in the inflater's runs instead of memory of the decoder's.
class StreamedDecoder : public PngDecoder {
 public:
  uint8_t* direct_output(size_t&) override { return nullptr; }
};

// put_bytes is given the data a few bytes at a time, so that rows are gathered across calls.
class PiecemealDecoder : public PngDecoder {
 public:
  bool put_bytes(const uint8_t* bytes, size_t count) override {
    while (count > 0) {
      const size_t piece = std::min<size_t>(count, 1 + next_++ % 7);
      if (!PngDecoder::put_bytes(bytes, piece)) return false;
      bytes += piece;
      count -= piece;
    }
    return true;
  }

 private:
  size_t next_ = 0;
};

Bytes decode_with(PngDecoder& decoder, const Bytes& file, Point expected_size) {
  EXPECT_EQ(decoder.decode(file.data(), file.size()), 1);
  EXPECT_EQ(decoder.output_size().x, expected_size.x);
  EXPECT_EQ(decoder.output_size().y, expected_size.y);
  if (decoder.output_size().x != expected_size.x || decoder.output_size().y != expected_size.y) return {};
  return Bytes(decoder.output_pixels(), decoder.output_pixels() + size_t(expected_size.x) * expected_size.y * 4);
}

struct Format {
  const char* name;
  uint8_t colour_type;
  uint8_t bit_depth;
  enum { kNone, kKey, kPaletteAlpha, kShortPalette } extra;
};

// Samples drawn mostly from the ends of the range, with the key's colour in every fifth pixel,
// so that keys and palette entries beyond the palette are hit often.
Image random_image(const Format& f, uint32_t w, uint32_t h, png_test::Random& rnd) {
  Image im;
  im.width = w;
  im.height = h;
  im.colour_type = f.colour_type;
  im.bit_depth = f.bit_depth;
  const unsigned channels = png_test::channels(f.colour_type);
  const uint32_t max = (1u << f.bit_depth) - 1;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      const uint32_t r = rnd.next();
      uint32_t v = r % 3 == 0 ? max : r % 3 == 1 ? (r >> 8) % 2 : (r >> 8) % (max + 1);
      if (i % 5 == 4) v = im.samples[c];
      im.samples.push_back(uint16_t(v));
    }
  }
  if (f.colour_type == 3) {
    const unsigned entries = f.extra == Format::kShortPalette ? 5 : 1u << f.bit_depth;
    for (unsigned i = 0; i < entries; ++i) {
      im.palette.insert(im.palette.end(), {uint8_t(rnd.next()), uint8_t(rnd.next()), uint8_t(rnd.next())});
    }
    if (f.extra == Format::kPaletteAlpha) {
      for (unsigned i = 0; i < entries / 2; ++i) im.transparency.push_back(uint8_t(rnd.next()));
    }
  }
  if (f.extra == Format::kKey) {
    for (unsigned c = 0; c < channels; ++c) {
      im.transparency.insert(im.transparency.end(), {uint8_t(im.samples[c] >> 8), uint8_t(im.samples[c])});
    }
  }
  return im;
}

// The file with its image data replaced by a zlib stream of `data`.
Bytes with_image_data(const Image& im, bool interlace, const Bytes& data) {
  Bytes ihdr;
  png_test::put_be32(ihdr, im.width);
  png_test::put_be32(ihdr, im.height);
  ihdr.insert(ihdr.end(), {im.bit_depth, im.colour_type, 0, 0, uint8_t(interlace ? 1 : 0)});
  Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Bytes& c :
       {png_test::chunk("IHDR", ihdr), im.palette.empty() ? Bytes() : png_test::chunk("PLTE", im.palette),
        im.transparency.empty() ? Bytes() : png_test::chunk("tRNS", im.transparency),
        png_test::chunk("IDAT", png_test::zlib_compress(data, 6)), png_test::chunk("IEND", {})}) {
    file.insert(file.end(), c.begin(), c.end());
  }
  return file;
}

TEST(PngRows, EveryFormatAndWidthMatchesThePlainConversion) {
  const Format formats[] = {
      {"grey 1", 0, 1, Format::kNone},
      {"grey 1 with key", 0, 1, Format::kKey},
      {"grey 8", 0, 8, Format::kNone},
      {"grey 8 with key", 0, 8, Format::kKey},
      {"rgb 8", 2, 8, Format::kNone},
      {"rgb 8 with key", 2, 8, Format::kKey},
      {"rgb 16", 2, 16, Format::kNone},
      {"rgb 16 with key", 2, 16, Format::kKey},
      {"palette 4", 3, 4, Format::kNone},
      {"palette 4 short palette", 3, 4, Format::kShortPalette},
      {"palette 8 with alpha", 3, 8, Format::kPaletteAlpha},
      {"palette 8 short palette", 3, 8, Format::kShortPalette},
      {"grey alpha 8", 4, 8, Format::kNone},
      {"rgba 8", 6, 8, Format::kNone},
  };
  png_test::Random rnd(11);
  for (const Format& f : formats) {
    for (uint32_t width = 1; width <= 64; ++width) {
      const uint32_t height = 1 + width % 6;
      const Image im = random_image(f, width, height, rnd);
      const Bytes expected = png_test::expected_rgba(im);
      const Point size{int32_t(width), int32_t(height)};
      for (bool interlace : {false, true}) {
        WriteOptions options;
        options.interlace = interlace;
        const Bytes data = png_test::scanlines(im, options);
        // The data whole, with bytes past the last row, and cut inside a row (plain images:
        // the rows and pixels before the cut, zeros after it).
        Bytes overlong = data;
        overlong.insert(overlong.end(), 9, 0x5A);
        const size_t bits = png_test::channels(f.colour_type) * f.bit_depth;
        const size_t row = 1 + (width * bits + 7) / 8;
        const size_t cut = data.size() / 2 + rnd.next() % (data.size() - data.size() / 2);
        Bytes cut_expected = expected;
        if (!interlace) {
          const size_t partial = cut % row == 0 ? 0 : std::min<size_t>(width, (cut % row - 1) * 8 / bits);
          std::fill(cut_expected.begin() + long((cut / row * width + partial) * 4), cut_expected.end(), 0);
        }
        struct Input {
          const char* name;
          Bytes file;
          const Bytes* pixels;
        };
        std::vector<Input> inputs = {{"whole", with_image_data(im, interlace, data), &expected},
                                     {"overlong", with_image_data(im, interlace, overlong), &expected}};
        if (!interlace)
          inputs.push_back(
              {"cut", with_image_data(im, interlace, Bytes(data.begin(), data.begin() + long(cut))), &cut_expected});
        for (const Input& input : inputs) {
          PngDecoder direct;
          StreamedDecoder streamed;
          PiecemealDecoder piecemeal;
          for (PngDecoder* decoder : {static_cast<PngDecoder*>(&direct), static_cast<PngDecoder*>(&streamed),
                                      static_cast<PngDecoder*>(&piecemeal)}) {
            const std::string where = std::string(f.name) + " width " + std::to_string(width) +
                                      (interlace ? " interlaced " : " ") + input.name +
                                      (decoder == &direct     ? ""
                                       : decoder == &streamed ? " streamed"
                                                              : " piecemeal");
            ASSERT_TRUE(decode_with(*decoder, input.file, size) == *input.pixels) << where;
          }
        }
      }
    }
  }
}

}  // namespace
