// Shrinking and enlarging pictures by area: every output pixel is the average of what it covers,
// weighted by opacity.
#include <base/gfx/Resample.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A surface of `width` x rows.size() / width from pixels 0xAARRGGBB.
DibSurface surface_of(int32_t width, const std::vector<uint32_t>& pixels) {
  DibSurface s;
  const int32_t height = static_cast<int32_t>(pixels.size()) / width;
  if (!s.create({width, height})) return s;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) s.rows().row(static_cast<uint32_t>(y))[x] = pixels[y * width + x];
  return s;
}

std::vector<uint32_t> pixels_of(const DibSurface& s) {
  std::vector<uint32_t> out;
  for (uint32_t y = 0; y < s.rows().count; ++y)
    for (int32_t x = 0; x < s.size().x; ++x) out.push_back(s.rows().row(y)[x]);
  return out;
}

class ResampleTest : public ::testing::Test {
 protected:
  halvane_testing::TempDevice device_;
};

TEST_F(ResampleTest, EachPixelIsTheOpacityWeightedAverageOfTheAreaItCovers) {
  constexpr uint32_t W = 0xFFFFFFFF, K = 0xFF000000, R = 0xFFFF0000, clear = 0x00000000;
  struct Case {
    const char* what;
    int32_t width;
    std::vector<uint32_t> from;
    Point size;
    std::vector<uint32_t> want;
  } cases[] = {
      // One-pixel lines halve to grey, where sampling would keep one colour and lose the other.
      {"stripes in half", 4, {W, K, W, K, W, K, W, K}, {2, 1}, {0xFF808080, 0xFF808080}},
      {"checks in half", 2, {W, K, K, W}, {1, 1}, {0xFF808080}},
      // A third of a pixel's worth of white in each of two outputs of three source pixels.
      {"three into two", 3, {W, K, K}, {2, 1}, {0xFFAAAAAA, 0xFF000000}},
      // A clear pixel lends no colour: the red stays red, half as opaque.
      {"clear edge", 2, {R, clear}, {1, 1}, {0x80FF0000}},
      {"all clear", 2, {clear, clear}, {1, 1}, {0x00000000}},
      // Enlarging keeps each pixel's colour where it covers the output pixel alone.
      {"doubled", 2, {W, K}, {4, 1}, {W, W, K, K}},
      {"same size", 2, {W, R, K, clear}, {2, 2}, {W, R, K, clear}},
  };
  for (const Case& c : cases) {
    const DibSurface from = surface_of(c.width, c.from);
    const DibSurface got = resample_area(from, c.size);
    ASSERT_EQ(got.size(), c.size) << c.what;
    EXPECT_EQ(pixels_of(got), c.want) << c.what;
  }
}

TEST_F(ResampleTest, NothingToResampleGivesAnEmptySurface) {
  const DibSurface one = surface_of(1, {0xFFFFFFFF});
  EXPECT_TRUE(resample_area(DibSurface(), {4, 4}).empty());
  EXPECT_TRUE(resample_area(one, {0, 4}).empty());
  EXPECT_TRUE(resample_area(one, {4, -1}).empty());
}

}  // namespace
