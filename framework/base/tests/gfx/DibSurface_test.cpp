/*
 * Covers the path from a picture to raw pixels and back to a canvas. The fixture writes a small
 * archive to a temporary device, a PictureHandle loads from it and makes a DibSurface, and the
 * tests read that surface through its row table. Capturing runs the other way, from a canvas into
 * a surface that can then be blitted back.
 */
#include "support/PictureTestFiles.h"

#include <base/gfx/Canvas.h>
#include <base/gfx/DibSurface.h>
#include <base/gfx/PictureHandle.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

using namespace picture_test;

namespace {

const char* const kDeviceConf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";

TEST(DibRowsTest, RowsRunTopDownWhateverTheStride) {
  uint8_t memory[1200] = {};
  DibRows rows;
  // With a negative stride the pointer given is the lowest address, which holds the last row, so
  // the first row starts at 2 * 400 = 800.
  rows.fill(memory, 100, 3, -400);
  EXPECT_EQ(rows.rows[0], memory + 800);
  EXPECT_EQ(rows.rows[1], memory + 400);
  EXPECT_EQ(rows.rows[2], memory);
  rows.fill(memory, 10, 2, 40);
  EXPECT_EQ(rows.capacity, 3u);  // kept: big enough
  EXPECT_EQ(rows.rows[1], memory + 40);
  // Five rows exceed the capacity of three, so the table grows; the last row lies at 4 * 4 = 16.
  rows.fill(memory, 1, 5, 4);
  EXPECT_EQ(rows.capacity, 5u);
  EXPECT_EQ(rows.rows[4], memory + 16);
  rows.release();
  EXPECT_EQ(rows.capacity, 0u);
}

class DibSurfaceTest : public testing::Test {
 protected:
  DibSurfaceTest() : device_(kDeviceConf) {
    Pixels image = traced_picture(10, 6);
    Pixels mask = solid(10, 6, 0xFFFFFF);
    // The mask is black at even columns of row 3 and white elsewhere.
    for (int x = 0; x < 10; x += 2) mask.at(x, 3) = 0;
    device_.write_file("\\s.skin",
                       zip({{"plain.bmp", bmp(image)}, {"masked.bmp", bmp(image)}, {"masked_1.bmp", bmp(mask)}}));
  }

  halvane_testing::TempDevice device_;
};

TEST_F(DibSurfaceTest, PowerOfTwoSizesAndTheClearedRest) {
  PictureHandle plain(u"\\s.skin", u"plain", true);
  struct Case {
    Point size;
    Point allocated;
  } cases[] = {{{100, 60}, {128, 64}}, {{1, 1}, {1, 1}}, {{0, 5}, {1, 8}}, {{10, 6}, {16, 8}}};
  // With true, each side rounds up to a power of two, 100 x 60 becoming 128 x 64. A zero width
  // still allocates one column, in which no pixel counts as inside.
  for (const Case& c : cases) {
    DibSurface surface = plain.surface(c.size, true);
    ASSERT_FALSE(surface.empty());
    EXPECT_EQ(surface.size(), c.allocated);
    int wrong = 0;
    for (uint32_t y = 0; y < surface.rows().count; ++y)
      for (int32_t x = 0; x < surface.size().x; ++x) {
        const uint32_t pixel = surface.rows().row(y)[x];
        const bool inside = x < c.size.x && static_cast<int32_t>(y) < c.size.y;
        // Padding must be zero in colour as well as alpha; picture pixels must be opaque.
        if (inside ? (pixel >> 24) != 255 : pixel != 0) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.size.x << " x " << c.size.y;
  }
  DibSurface exact = plain.surface({10, 6}, false);
  EXPECT_EQ(exact.size(), (Point{10, 6}));
  EXPECT_EQ(exact.rows().row(5)[9], 0xFF000000u | traced(9, 5));
}

TEST_F(DibSurfaceTest, BlackAndWhiteMaskBecomesAlpha) {
  PictureHandle masked(u"\\s.skin", u"masked", false);
  DibSurface surface = masked.surface({10, 6}, false);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint32_t alpha = (y == 3 && x % 2 == 0) ? 0 : 255;
      // Transparent pixels keep their colour, so the colour isn't multiplied by alpha.
      EXPECT_EQ(surface.rows().row(static_cast<uint32_t>(y))[x], alpha << 24 | traced(x, y)) << x << "," << y;
    }
}

TEST_F(DibSurfaceTest, CaptureIsOpaqueAndBlitCopiesBack) {
  Pixels source = traced_picture(20, 10);
  halvane_testing::DibTarget target(20, 10, 0);
  uint32_t* pixels = target.pixels();
  for (int i = 0; i < 200; ++i) pixels[i] = source.rgb[static_cast<size_t>(i)];  // alpha 0
  {
    Canvas canvas(target.dc(), {0, 0}, {20, 10});
    DibSurface captured = DibSurface::capture(canvas, {4, 2}, {6, 5});
    ASSERT_EQ(captured.size(), (Point{6, 5}));
    for (uint32_t y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(captured.rows().row(y)[x], 0xFF000000u | traced(x + 4, static_cast<int>(y) + 2));
    captured.blit(canvas, {0, 0});
    // The target began with alpha 0, so the blit carries over the alpha byte that the capture set.
    EXPECT_EQ(pixels[0], 0xFF000000u | traced(4, 2));
    // The surface's last pixel (5, 4) was captured at (4 + 5, 2 + 4) = (9, 6).
    EXPECT_EQ(pixels[20 * 4 + 5], 0xFF000000u | traced(9, 6));
    EXPECT_EQ(pixels[20 * 5 + 6], traced(6, 5));  // outside the surface

    DibSurface empty = DibSurface::capture(canvas, {0, 0}, {0, 3});
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), (Point{0, 0}));
    empty.blit(canvas, {0, 0});
    DibSurface too_big;
    // A refused size returns null and leaves the surface empty.
    EXPECT_EQ(too_big.create({70000, 2}), nullptr);
    EXPECT_TRUE(too_big.empty());
  }
}

}  // namespace
