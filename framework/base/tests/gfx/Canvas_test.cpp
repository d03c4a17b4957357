#include <base/gfx/Canvas.h>
#include <base/gfx/HDCSelector.h>
#include <base/gfx/ScreenDC.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Starts zeroed and reads the fourth byte too, which drawing must leave alone.
struct Target : halvane_testing::DibTarget {
  Target(int w, int h) : DibTarget(w, h, 0) {}
  uint32_t at(int x, int y) const { return pixels()[y * width() + x]; }
};

std::vector<LONG> edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

std::vector<LONG> device_clip(HDC dc) {
  RECT r{};
  GetClipBox(dc, &r);
  return edges(r);
}

class CanvasTest : public ::testing::Test {
 protected:
  halvane_testing::TempDevice device_;
};

TEST_F(CanvasTest, ClipStackIntersectsAndAppliesEveryChange) {
  Target t(300, 100);
  Canvas canvas(t.dc(), Point{10, 20}, Point{100, 50});
  EXPECT_EQ(edges(canvas.clip_rect()), (std::vector<LONG>{10, 20, 110, 70}));
  EXPECT_EQ(device_clip(t.dc()), (std::vector<LONG>{10, 20, 110, 70}));

  struct Case {
    Point position, size;
    std::vector<LONG> clip;
  } cases[] = {
      {{0, 0}, {50, 100}, {10, 20, 50, 70}},
      {{200, 30}, {10, 10}, {200, 30, 200, 30}},  // entirely right of the clip
      {{0, 0}, {5, 5}, {10, 20, 10, 20}},         // entirely above and left
      {{20, 30}, {10, 10}, {20, 30, 30, 40}},
  };
  for (const Case& c : cases) {
    canvas.push_clip(c.position, c.size);
    EXPECT_EQ(edges(canvas.clip_rect()), c.clip);
    EXPECT_EQ(device_clip(t.dc()), c.clip);
    canvas.pop_clip();
    EXPECT_EQ(device_clip(t.dc()), (std::vector<LONG>{10, 20, 110, 70}));
  }
  // Nested pushes only narrow; pops restore each level.
  canvas.push_clip({0, 0}, {50, 100});
  canvas.push_clip({40, 0}, {100, 30});
  EXPECT_EQ(device_clip(t.dc()), (std::vector<LONG>{40, 20, 50, 30}));
  canvas.pop_clip();
  EXPECT_EQ(device_clip(t.dc()), (std::vector<LONG>{10, 20, 50, 70}));
  // More pops than pushes keep the constructor's rectangle.
  canvas.pop_clip();
  canvas.pop_clip();
  EXPECT_EQ(canvas.clip_depth(), 1u);
  EXPECT_EQ(device_clip(t.dc()), (std::vector<LONG>{10, 20, 110, 70}));
}

TEST_F(CanvasTest, FillsThroughTheClipIgnoringAlpha) {
  Target t(40, 40);
  CanvasHolder canvas = std::make_unique<Canvas>(t.dc(), Point{0, 0}, Point{40, 40});
  push_clip(canvas, Point{200, 30}, Point{10, 10});
  fill_rect(canvas, Point{0, 0}, Point{40, 40}, Color{255, 255, 255, 255});
  EXPECT_EQ(t.at(0, 0), 0u);
  pop_clip(canvas);
  push_clip(canvas, Point{5, 5}, Point{10, 10});
  fill_rect(canvas, Point{0, 0}, Point{40, 40}, Color{255, 0, 255, 0});
  pop_clip(canvas);
  fill_rect(canvas, Point{20, 20}, Point{10, 10}, Color{255, 0, 255, 255});
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      bool in = (x >= 5 && x < 15 && y >= 5 && y < 15) || (x >= 20 && x < 30 && y >= 20 && y < 30);
      ASSERT_EQ(t.at(x, y), in ? 0x00FF00FFu : 0u) << x << "," << y;
    }
  canvas.reset();
}

// A closed outline through four corners covers exactly the rectangle's border, each line
// leaving its end point to the next; the pen goes back out of the DC and the clip holds.
TEST_F(CanvasTest, LinesDrawOutlinesInsideTheClipAndGiveThePenBack) {
  Target t(20, 20);
  HGDIOBJ pen_before = GetCurrentObject(t.dc(), OBJ_PEN);
  CanvasHolder canvas = std::make_unique<Canvas>(t.dc(), Point{0, 0}, Point{20, 20});
  push_clip(canvas, Point{0, 0}, Point{20, 8});
  Point corners[] = {{2, 3}, {11, 3}, {11, 12}, {2, 12}};
  for (int i = 0; i < 4; ++i) draw_line(canvas.get(), corners[i], corners[(i + 1) % 4], Color{0x10, 0x20, 0x30, 0x80});
  pop_clip(canvas);
  canvas->draw_line(Point{15, 15}, Point{18, 15}, Color{0xFF, 0, 0, 0});
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool border = x >= 2 && x <= 11 && y >= 3 && y <= 12 && (x == 2 || x == 11 || y == 3 || y == 12);
      uint32_t want = border && y < 8 ? 0x00102030u : 0u;
      if (y == 15 && x >= 15 && x < 18) want = 0x00FF0000u;
      ASSERT_EQ(t.at(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(GetCurrentObject(t.dc(), OBJ_PEN), pen_before);
  canvas.reset();
}

TEST_F(CanvasTest, SelectorHoldsItsBitmapAndGivesItBack) {
  HDCSelector empty(nullptr, nullptr);
  EXPECT_EQ(empty.dc(), nullptr);
  ScreenDC screen;
  ASSERT_NE(screen.dc(), nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen.dc(), 4, 4);
  {
    HDCSelector selector(screen.dc(), bitmap);
    ASSERT_NE(selector.dc(), nullptr);
    EXPECT_EQ(GetCurrentObject(selector.dc(), OBJ_BITMAP), bitmap);
    EXPECT_FALSE(DeleteObject(bitmap));  // still selected
  }
  // A bitmap can be selected into one context only: a second selector is a fatal error.
  auto result = halvane_testing::run_in_child([&] {
    HDCSelector first(nullptr, bitmap);
    HDCSelector second(nullptr, bitmap);
    return 0;
  });
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_TRUE(DeleteObject(bitmap));
}

}  // namespace
