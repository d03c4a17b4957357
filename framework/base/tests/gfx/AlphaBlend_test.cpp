#include <base/gfx/AlphaBlend.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The blend one byte at a time, as written down: b (256 - a) + p a over 256 with a stretched
// to 0..256, the background's fourth byte taken as 255.
uint32_t plain_blend(uint32_t background, uint32_t picture) {
  uint32_t a = picture >> 24;
  a += a >> 7;
  background |= 0xFF000000u;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t b = background >> shift & 0xFF, p = picture >> shift & 0xFF;
    out |= ((b * (256 - a) + p * a) >> 8) << shift;
  }
  return out;
}

// A small deterministic generator, so that a failure names a reproducible case.
struct Sequence {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// Rows of every width up to 64 at every start within a block, with opacities that come in
// clear and opaque runs as masks do, one step away from clear and opaque, in a mixture, and as
// every value from 0 to 255.
TEST(AlphaBlendTest, RowsMatchThePlainBlendOverAllInputs) {
  enum class Opacity { kEveryValue, kRuns, kClear, kOpaque, kNearly, kRandom };
  Sequence random{0x9E3779B9u};
  constexpr int margin = 20;
  int wrong = 0, beyond = 0;
  for (Opacity kind :
       {Opacity::kEveryValue, Opacity::kRuns, Opacity::kClear, Opacity::kOpaque, Opacity::kNearly, Opacity::kRandom})
    for (int width = 1; width <= 64; ++width)
      for (int offset = 0; offset < 16; ++offset) {
        std::vector<uint32_t> background(width + offset + margin), picture(width + offset + margin);
        for (uint32_t& word : background) word = random.next();
        for (size_t i = 0; i < picture.size(); ++i) {
          uint32_t opacity = 0;
          switch (kind) {
            case Opacity::kEveryValue:
              opacity = static_cast<uint32_t>(i * 7 + width) & 0xFF;
              break;
            case Opacity::kRuns:
              opacity = (i / 5 + width) % 3 == 0 ? 0 : (i / 7) % 2 ? 0xFF : random.next() & 0xFF;
              break;
            case Opacity::kClear:
              opacity = 0;
              break;
            case Opacity::kOpaque:
              opacity = 0xFF;
              break;
            case Opacity::kNearly:
              opacity = (i / 24 + width) % 2 ? random.next() >> 31 : 0xFE + (random.next() >> 31);
              break;
            case Opacity::kRandom:
              opacity = random.next() >> 24;
              break;
          }
          picture[i] = (random.next() & 0xFFFFFF) | opacity << 24;
        }
        std::vector<uint32_t> expected = background;
        for (int x = 0; x < width; ++x) expected[offset + x] = plain_blend(background[offset + x], picture[offset + x]);
        blend_over_row(background.data() + offset, picture.data() + offset, width);
        for (int x = 0; x < width; ++x) wrong += background[offset + x] != expected[offset + x];
        for (size_t i = 0; i < background.size(); ++i)
          if (i < static_cast<size_t>(offset) || i >= static_cast<size_t>(offset + width))
            beyond += background[i] != expected[i];
      }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(beyond, 0);
}

// Every opacity against every byte value of both sides, in all four byte positions at once.
TEST(AlphaBlendTest, EveryOpacityAgainstEveryByte) {
  std::vector<uint32_t> background(256), picture(256);
  int wrong = 0;
  for (uint32_t opacity = 0; opacity < 256; ++opacity)
    for (uint32_t p = 0; p < 256; ++p) {
      for (uint32_t b = 0; b < 256; ++b) {
        background[b] = b * 0x01010101u;
        picture[b] = opacity << 24 | p * 0x010101u;
      }
      std::vector<uint32_t> expected(256);
      for (uint32_t b = 0; b < 256; ++b) expected[b] = plain_blend(background[b], picture[b]);
      blend_over_row(background.data(), picture.data(), 256);
      for (uint32_t b = 0; b < 256; ++b) wrong += background[b] != expected[b];
    }
  EXPECT_EQ(wrong, 0);
}

TEST(AlphaBlendTest, OpaqueKeepsThePictureAndClearTheBackground) {
  const uint32_t background[] = {0x00123456u, 0x7F00FF00u, 0xFFFFFFFFu, 0x00000000u};
  for (uint32_t b : background) {
    uint32_t row[2] = {b, b};
    const uint32_t picture[2] = {0xFFABCDEFu, 0x00ABCDEFu};
    blend_over_row(row, picture, 2);
    EXPECT_EQ(row[0], 0xFFABCDEFu);
    EXPECT_EQ(row[1], b | 0xFF000000u);
  }
}

}  // namespace
