// Drawing calls with coordinates at the ends of the range: they finish at once, never overflow
// (the sanitizers watch), and touch exactly the pixels that are visible, the same pixels a
// short call on the same geometry touches.
#include <platform/gdi.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "window_test_util.h"

namespace {

using halvane_testing::DibTarget;

// Source and target share this size, so a one-to-one copy at equal offsets covers the target and
// pixel (x, y) must hold source_colour(x, y). 32 also divides 2,000,000,000 evenly, which keeps
// the far reduction's sampling step a whole number.
constexpr int kSize = 32;
// Its low byte is 0x80 where source_colour always has 0x40, so an untouched pixel can't pass for a
// copied one.
constexpr uint32_t kBlank = 0x808080;         // the target before each call
// Red and blue are equal, so the value is 0xFF00FF both as a COLORREF and as a pixel with red in
// the high byte.
constexpr COLORREF kFill = RGB(255, 0, 255);  // exact in every screen format

// A different colour for every pixel of the source.
uint32_t source_colour(int x, int y) { return static_cast<uint32_t>((x << 16) | (y << 8) | 0x40); }

class GdiExtremes : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture's members before it calls SetUp, so device_ already exists when
  // the classes are registered.
  void SetUp() override { wtest::register_classes(); }
  halvane_testing::TempDevice device_{"screen=240x320\nbpp=16\n"};
  // Before, far lines took minutes and far blits gigabytes: a hang here is the fault itself.
  wtest::Watchdog watchdog_{30000};
};

// The brush is passed to FillRect and never selected into the DC, so it can be deleted straight
// after. FillRect leaves out the right and bottom edges.
void fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Draws with whatever pen the DC holds. The tests select none, so lines come out in the default
// black, which is the 0 in the expected pixels. LineTo leaves out b itself.
BOOL line(HDC dc, POINT a, POINT b) {
  MoveToEx(dc, a.x, a.y, nullptr);
  return LineTo(dc, b.x, b.y);
}

TEST_F(GdiExtremes, FarCallsFinishAtOnceAndDrawOnlyWhatIsVisible) {
  // Twice this is 2,000,000,000, which still fits an int, so the test's own arithmetic stays in
  // range and any overflow comes from the drawing call.
  constexpr int kBillion = 1000000000;
  DibTarget target(kSize, kSize), source(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) source.pixels()[y * kSize + x] = source_colour(x, y);
  const auto unchanged = [](int, int) { return kBlank; };
  const auto copied = [](int x, int y) { return source_colour(x, y); };
  const auto filled = [](int, int) { return uint32_t{0xFF00FF}; };
  // 0 is the black of the default pen.
  const auto diagonal = [](int x, int y) { return x == y ? 0 : kBlank; };
  // One row of the table: call receives the target DC and then the source DC, result is what it
  // must return, and expected gives the colour of each target pixel after it.
  struct Case {
    const char* name;
    std::function<BOOL(HDC, HDC)> call;
    BOOL result;
    std::function<uint32_t(int, int)> expected;
  } cases[] = {
      {"BitBlt a billion either side",
       [](HDC t, HDC s) { return BitBlt(t, -kBillion, 0, 2 * kBillion, kSize, s, -kBillion, 0, SRCCOPY); }, TRUE,
       copied},
      {"BitBlt to the largest size", [](HDC t, HDC s) { return BitBlt(t, 0, 0, INT_MAX, INT_MAX, s, 0, 0, SRCCOPY); },
       TRUE, copied},
      {"BitBlt from the far corner",
       [](HDC t, HDC s) { return BitBlt(t, 0, 0, INT_MAX, INT_MAX, s, INT_MIN, INT_MIN, SRCCOPY); }, TRUE, unchanged},
      {"BitBlt to the far corner",
       [](HDC t, HDC s) { return BitBlt(t, INT_MAX, INT_MAX, INT_MAX, INT_MAX, s, 0, 0, SRCPAINT); }, TRUE, unchanged},
      {"BitBlt ending before the target",
       [](HDC t, HDC s) { return BitBlt(t, INT_MIN, INT_MIN, INT_MAX, INT_MAX, s, INT_MAX, 0, SRCAND); }, TRUE,
       unchanged},
      {"StretchBlt one to one at the largest size",
       [](HDC t, HDC s) { return StretchBlt(t, 0, 0, INT_MAX, INT_MAX, s, 0, 0, INT_MAX, INT_MAX, SRCCOPY); }, TRUE,
       copied},
      // The target's pixels lie a billion in, halfway: all of them sample the source's centre.
      {"StretchBlt a far enlargement",
       [](HDC t, HDC s) {
         // Target pixel 0 lies 1,000,000,000 into the stretched width: 1e9 * 32 / 2e9 = 16. Pixel
         // 31 still gives 16 after rounding down. The product, 3.2e10, needs more than 32 bits.
         return StretchBlt(t, -kBillion, -kBillion, 2 * kBillion, 2 * kBillion, s, 0, 0, kSize, kSize, SRCCOPY);
       },
       TRUE, [](int, int) { return source_colour(16, 16); }},
      // Pixel i samples -1e9 + i * 62,500,000: only the middle one reads the source.
      {"StretchBlt a far reduction",
       [](HDC t, HDC s) {
         // Pixel 16 samples -1e9 + 16 * 62,500,000 = 0, while its neighbours sample 62,500,000 to
         // either side. Pixels whose sample falls outside the source keep their old colour.
         return StretchBlt(t, 0, 0, kSize, kSize, s, -kBillion, -kBillion, 2 * kBillion, 2 * kBillion, SRCCOPY);
       },
       TRUE, [](int x, int y) { return x == 16 && y == 16 ? source_colour(0, 0) : kBlank; }},
      {"StretchBlt between far corners",
       [](HDC t, HDC s) {
         // INT_MIN + INT_MAX is -1, so the destination ends before pixel 0. The source's far edge,
         // INT_MAX + INT_MAX, doesn't fit an int.
         return StretchBlt(t, INT_MIN, INT_MIN, INT_MAX, INT_MAX, s, INT_MAX, INT_MAX, INT_MAX, INT_MAX, SRCCOPY);
       },
       TRUE, unchanged},
      {"StretchBlt of a negative size",
       [](HDC t, HDC s) { return StretchBlt(t, 0, 0, INT_MIN, kSize, s, 0, 0, kSize, kSize, SRCCOPY); }, FALSE,
       unchanged},
      {"FillRect of the whole range",
       [](HDC t, HDC) {
         // The width, INT_MAX - INT_MIN, is 4,294,967,295 and doesn't fit an int.
         fill(t, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kFill);
         return TRUE;
       },
       TRUE, filled},
      {"FillRect at the far corner",
       [](HDC t, HDC) {
         fill(t, RECT{INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}, kFill);
         return TRUE;
       },
       TRUE, unchanged},
      {"IntersectClipRect of the whole range",
       [](HDC t, HDC) {
         IntersectClipRect(t, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
         fill(t, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kFill);
         return TRUE;
       },
       TRUE, filled},
      {"IntersectClipRect to the far corner",
       [](HDC t, HDC s) {
         // The clip cuts the blit at 8 but must not shift it: target pixel (8, 8) still takes
         // source pixel (8, 8), not (0, 0).
         IntersectClipRect(t, 8, 8, INT_MAX, INT_MAX);
         return BitBlt(t, -kBillion, -kBillion, 2 * kBillion, 2 * kBillion, s, -kBillion, -kBillion, SRCCOPY);
       },
       TRUE, [](int x, int y) { return x >= 8 && y >= 8 ? source_colour(x, y) : kBlank; }},
      {"IntersectClipRect inverted at the ends",
       [](HDC t, HDC) {
         // Left beyond right must give an empty clip. Were the edges put in order instead, the
         // fill would cover the whole target.
         IntersectClipRect(t, INT_MAX, INT_MAX, INT_MIN, INT_MIN);
         fill(t, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kFill);
         return TRUE;
       },
       TRUE, unchanged},
      {"LineTo a billion either side",
       [](HDC t, HDC) {
         return line(t, {-kBillion, -kBillion}, {kBillion, kBillion});
       },
       TRUE, diagonal},
      {"LineTo between the corners of the range",
       [](HDC t, HDC) {
         // Each axis spans 4,294,967,295, more than an int holds. Both start at the same value and
         // advance together, so the line still passes through x == y.
         return line(t, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX});
       },
       TRUE, diagonal},
      {"LineTo back along a row",
       [](HDC t, HDC) {
         return line(t, {INT_MAX, 5}, {INT_MIN, 5});
       },
       TRUE, [](int, int y) { return y == 5 ? 0 : kBlank; }},
      {"LineTo down a column",
       [](HDC t, HDC) {
         return line(t, {7, INT_MIN}, {7, INT_MAX});
       },
       TRUE, [](int x, int) { return x == 7 ? 0 : kBlank; }},
      // y = 30 - x all the way.
      {"Polyline across the corners",
       [](HDC t, HDC) {
         // In the first segment x + y is INT_MIN + 31 + INT_MAX = 30 at both ends, so it crosses
         // the target from (0, 30) to (30, 0). The other two segments stay near y = INT_MIN and
         // must leave no pixel.
         const POINT path[] = {
             {INT_MIN + 31, INT_MAX}, {INT_MAX, INT_MIN + 31}, {INT_MIN, INT_MIN + 31}, {INT_MAX, INT_MIN}};
         return Polyline(t, path, 4);
       },
       TRUE, [](int x, int y) { return x + y == 30 ? 0 : kBlank; }},
  };
  // The limit covers all the cases together, including the pixel comparisons.
  const auto start = std::chrono::steady_clock::now();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases share one DC and some narrow its clip. Without this reset, the empty clip of the
    // inverted case would hide the lines that follow.
    SelectClipRgn(target.dc(), nullptr);
    target.fill(kBlank);
    // A wrong result is recorded and the pixels are still compared; the first wrong pixel ends the
    // test.
    EXPECT_EQ(k.call(target.dc(), source.dc()), k.result);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) ASSERT_EQ(target.at(x, y), k.expected(x, y)) << x << "," << y;
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

// A window DC adds the window's place on its surface to every coordinate: that sum must not
// overflow either, and the window's edge still bounds everything.
TEST_F(GdiExtremes, FarCallsOnAWindowStayInsideIt) {
  wtest::Windows windows;
  HWND top = windows.add(wtest::make_window({}, WS_VISIBLE, nullptr, RECT{0, 0, 100, 100}));
  HWND child = windows.add(wtest::make_window({}, WS_VISIBLE | WS_CHILD, top, RECT{30, 40, 50, 60}));
  // parent_dc whitens the top window and reads the pixels back; dc does the drawing under test.
  // Reading through the parent makes anything that leaks out of the child visible.
  HDC parent_dc = GetDC(top);
  HDC dc = GetDC(child);
  DibTarget source(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) source.pixels()[y * kSize + x] = source_colour(x, y);
  // The child's client corner in the top window's coordinates, which are the ones the pixels are
  // read in.
  POINT origin{0, 0};
  MapWindowPoints(child, top, &origin, 1);
  RECT client{};
  GetClientRect(child, &client);
  // With an origin of 0 there would be nothing to add to the far coordinates, and the sums under
  // test could not overflow.
  ASSERT_GT(origin.x, 0);
  // The calls differ in what they draw inside the child, so the loop checks the pixels around it.
  // Each must leave the DC's clip as it found it, since the next call uses the same DC.
  const std::function<void()> calls[] = {
      [&] {
        fill(dc, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kFill);
      },
      [&] {
        fill(dc, RECT{INT_MAX - 1, INT_MIN, INT_MAX, INT_MAX}, kFill);
      },
      [&] {
        IntersectClipRect(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        fill(dc, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kFill);
        SelectClipRgn(dc, nullptr);
      },
      [&] { SetPixel(dc, INT_MAX, INT_MAX, kFill); },
      [&] { EXPECT_EQ(GetPixel(dc, INT_MAX, INT_MAX), CLR_INVALID); },
      [&] {
        line(dc, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX});
      },
      [&] {
        // Here x + y is -1 all along, so the line passes just outside the child's top left corner,
        // through (-1, 0) and (0, -1). Both pixels belong to the parent and must stay white.
        line(dc, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX});
      },
      [&] {
        line(dc, {INT_MAX, 3}, {INT_MIN, 3});
      },
      [&] { BitBlt(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX, source.dc(), INT_MIN, INT_MIN, SRCCOPY); },
      [&] { BitBlt(dc, INT_MAX, INT_MAX, INT_MAX, INT_MAX, source.dc(), 0, 0, SRCCOPY); },
      [&] { StretchBlt(dc, -1, -1, INT_MAX, INT_MAX, source.dc(), 0, 0, INT_MAX, INT_MAX, SRCCOPY); },
      [&] { StretchBlt(dc, INT_MAX, 0, INT_MAX, kSize, source.dc(), 0, 0, kSize, kSize, SRCCOPY); },
  };
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i);
    // Whitened before each call, so a stray pixel is blamed on the call that drew it.
    fill(parent_dc, RECT{0, 0, 100, 100}, RGB(255, 255, 255));
    calls[i]();
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        // GetClientRect puts left and top at 0, so right and bottom serve as width and height; the
        // far edges are excluded.
        const bool inside =
            x >= origin.x && x < origin.x + client.right && y >= origin.y && y < origin.y + client.bottom;
        if (!inside) {
          ASSERT_EQ(GetPixel(parent_dc, x, y), RGB(255, 255, 255)) << x << "," << y;
        }
      }
  }
  // The whole range fills exactly the window.
  fill(parent_dc, RECT{0, 0, 100, 100}, RGB(255, 255, 255));
  // The loop above would also pass if nothing were drawn at all. This fill must reach each pixel
  // of the child as well as none outside it.
  fill(dc, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kFill);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool inside = x >= origin.x && x < origin.x + client.right && y >= origin.y && y < origin.y + client.bottom;
      ASSERT_EQ(GetPixel(parent_dc, x, y), inside ? kFill : RGB(255, 255, 255)) << x << "," << y;
    }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  ReleaseDC(child, dc);
  ReleaseDC(top, parent_dc);
}

// Where the clip and the source's edges cut a stretched blit, the pixels that remain still
// come from the nearest source pixel: i takes source pixel floor(i * source size / size).
TEST_F(GdiExtremes, ClippedStretchesSampleAsWholeOnes) {
  constexpr int kSource = 10, kTarget = 12;
  DibTarget target(kTarget, kTarget), source(kSource, kSource);
  for (int y = 0; y < kSource; ++y)
    for (int x = 0; x < kSource; ++x) source.pixels()[y * kSource + x] = source_colour(x, y);
  // Smaller than the target on all four sides, so a blit that ignores the clip shows up in the
  // margin.
  const RECT clip{2, 1, 10, 11};
  // The sizes and source sizes combine into enlargements, reductions and one-to-one copies. The
  // offsets push the blit over the target's edges and the sampling over the source's.
  for (int size : {1, 4, 10, 23})
    for (int source_size : {1, 3, 7, 10, 25})
      for (int at : {-7, -1, 0, 3})
        for (int from : {-4, 0, 2, 9}) {
          SCOPED_TRACE(testing::Message() << size << " from " << source_size << " at " << at << " from " << from);
          target.fill(kBlank);
          SelectClipRgn(target.dc(), nullptr);
          IntersectClipRect(target.dc(), clip.left, clip.top, clip.right, clip.bottom);
          // Across: these numbers; down: the same ones mirrored, so both axes differ.
          ASSERT_TRUE(StretchBlt(target.dc(), at, -at, size, source_size, source.dc(), from, 2 - from, source_size,
                                 size, SRCCOPY));
          for (int y = 0; y < kTarget; ++y)
            for (int x = 0; x < kTarget; ++x) {
              uint32_t expected = kBlank;
              // Offsets into the unclipped destination, which starts at (at, -at). Counting from
              // the clip's edge instead would shift the sampling.
              const int i = x - at, j = y + at;
              if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom && i >= 0 && i < size &&
                  j >= 0 && j < source_size) {
                // i and j are not negative here, so integer division rounds down. With size 23,
                // source_size 10, at -7 and from 2, pixel (2, 8) has i = 9 and j = 1: sx = 2 + 90
                // / 23 = 5 and sy = 0 + 23 / 10 = 2.
                const int sx = from + i * source_size / size, sy = 2 - from + j * size / source_size;
                // A sample beyond the source leaves the target pixel blank; it isn't clamped to
                // the nearest edge.
                if (sx >= 0 && sx < kSource && sy >= 0 && sy < kSource) expected = source_colour(sx, sy);
              }
              ASSERT_EQ(target.at(x, y), expected) << x << "," << y;
            }
        }
}

// The pixels of the line from a to b without its last point, walked step by step from a.
std::vector<POINT> walk(POINT a, POINT b) {
  std::vector<POINT> points;
  // Bresenham's algorithm for all directions: dx is kept positive and dy negative, and sx and sy
  // carry the direction.
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  // Stops on reaching b before storing it, as LineTo leaves out its end point. Equal points give
  // an empty walk.
  for (POINT p = a; p.x != b.x || p.y != b.y;) {
    points.push_back(p);
    // Taken once, before err changes, so both tests judge the same position and one pass can step
    // on both axes. From (0, 0) to (3, 1) the walk is (0, 0), (1, 0), (2, 1).
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.x += sx;
    }
    // Ties step too, which makes the walk depend on direction: (0, 0) to (2, 1) passes through (1,
    // 1), but (2, 1) to (0, 0) passes through (1, 0).
    if (e2 <= dx) {
      err += dx;
      p.y += sy;
    }
  }
  return points;
}

// Lines start drawing where they enter the clip, not where they start: every line between
// points around and inside a small clip puts exactly the walk's pixels inside it.
TEST_F(GdiExtremes, ClippedLinesKeepThePixelsOfTheWholeWalk) {
  constexpr int kWidth = 12, kHeight = 9;
  DibTarget target(kWidth, kHeight);
  const RECT clip{2, 1, 10, 8};
  // Both lists hold the clip's first and last pixels and the first one past it (2, 9 and 10
  // across; 1, 7 and 8 down), besides points off the target.
  const int xs[] = {-23, -9, -1, 0, 2, 5, 9, 10, 11, 13, 31};
  const int ys[] = {-17, -4, -1, 0, 1, 4, 7, 8, 9, 22};
  std::vector<POINT> points;
  for (int x : xs)
    for (int y : ys) points.push_back(POINT{x, y});
  // Each pair is drawn in both directions, because ties round differently, and each point is also
  // paired with itself, which must draw nothing.
  for (POINT a : points)
    for (POINT b : points) {
      target.fill(0xFFFFFF);
      SelectClipRgn(target.dc(), nullptr);
      IntersectClipRect(target.dc(), clip.left, clip.top, clip.right, clip.bottom);
      line(target.dc(), a, b);
      // The reference walks the whole line and drops the pixels outside the clip afterwards, so
      // clipping can't disturb its error term.
      std::vector<uint32_t> expected(kWidth * kHeight, 0xFFFFFF);
      for (POINT p : walk(a, b))
        if (p.x >= clip.left && p.x < clip.right && p.y >= clip.top && p.y < clip.bottom)
          expected[p.y * kWidth + p.x] = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          ASSERT_EQ(target.at(x, y), expected[y * kWidth + x])
              << "(" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ") at " << x << "," << y;
    }
}

// A line lengthened far beyond the surface along its own slope, both ends moved by whole
// multiples of its step, crosses the surface on the same pixels.
TEST_F(GdiExtremes, FarLinesCrossTheSurfaceOnTheSamePixelsAsShortOnes) {
  // All end points lie outside the 32 by 32 surface. If one lay inside, the long line would go on
  // past it and paint pixels the short one lacks. A pair must also not be two equal points, as its
  // longer step is a divisor below.
  const POINT shorts[][2] = {{{-20, -7}, {90, 70}}, {{70, -3}, {-5, 40}}, {{-3, 50}, {35, -41}},
                             {{10, -30}, {13, 60}}, {{-40, 31}, {80, 2}}, {{64, 64}, {-1, -1}}};
  DibTarget near_line(kSize, kSize), far_line(kSize, kSize);
  const auto start = std::chrono::steady_clock::now();
  for (const auto& s : shorts) {
    const POINT a = s[0], b = s[1];
    const int step_x = b.x - a.x, step_y = b.y - a.y;
    // The first pair steps by (110, 77), so k is 9,090,909 and far_a becomes (-1000000010,
    // -700000000). The longer axis then spans just over 2,000,000,000, which still fits an int.
    const int k = 1000000000 / std::max(std::abs(step_x), std::abs(step_y));
    // Whole multiples make the long line pass exactly through a and b, so rounding between them
    // repeats that of the short line. A fractional factor would change the slope.
    const POINT far_a{a.x - k * step_x, a.y - k * step_y}, far_b{b.x + k * step_x, b.y + k * step_y};
    SCOPED_TRACE(testing::Message() << "(" << far_a.x << "," << far_a.y << ")-(" << far_b.x << "," << far_b.y << ")");
    near_line.fill(0xFFFFFF);
    far_line.fill(0xFFFFFF);
    line(near_line.dc(), a, b);
    // The far line goes through Polyline and the short one through LineTo, so the two calls must
    // also agree with each other.
    const POINT path[] = {far_a, far_b};
    EXPECT_TRUE(Polyline(far_line.dc(), path, 2));
    // Two blank surfaces would compare equal and prove nothing.
    ASSERT_FALSE(near_line.ink().right == 0) << "the short line crosses the surface";
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) ASSERT_EQ(far_line.at(x, y), near_line.at(x, y)) << x << "," << y;
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

}  // namespace
