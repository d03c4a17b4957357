#include <base/gfx/NineGrid.h>

#include <gtest/gtest.h>

namespace {

using Kind = NineGridPart::Kind;

// The bitmap pixel a part puts at (x, y) where that pixel follows from the part alone: 1:1 and
// tiled parts, and one-colour parts whose picture pixel is one bitmap pixel.
bool part_source(const NineGridPart& part, int32_t scale, int32_t x, int32_t y, Point& source) {
  switch (part.kind) {
    case Kind::kCopy:
      source = {part.sx + (x - part.x), part.sy + (y - part.y)};
      return true;
    case Kind::kTile:
      source = {part.sx + (x - part.x) % part.sw, part.sy + (y - part.y) % part.sh};
      return true;
    case Kind::kColumns:
    case Kind::kFill:
      source = {part.sx, part.sy};
      return scale == 1;
    case Kind::kStretch:
      return false;
  }
  return false;
}

// Whether v falls in the middle of [p, q) along an axis whose middle has no source pixels:
// nothing is drawn there, though the hit test counts it inside the picture.
bool in_empty_middle(int32_t v, int32_t p, int32_t q, int32_t a, int32_t b, int32_t c, int32_t d) {
  int32_t first = b - a, second = d - c;
  shrink_borders(first, second, q - p);
  return b == c && v >= p + first && v < q - second;
}

// The parts cover every pixel the hit test maps to the bitmap exactly once and nothing else,
// but for a middle without source pixels, and the pixel they draw there is the one the hit test
// names.
TEST(NineGridTest, PartsCoverWhatTheHitTestMapsExactlyOnce) {
  struct Case {
    const char* name;
    NineGrid grid;
    Point start, end;
    int32_t scale;
  } cases[] = {
      {"stretched", {{0, 0}, {10, 10}, {20, 20}, {30, 30}, true}, {3, 2}, {50, 35}, 1},
      {"tiled unevenly", {{0, 0}, {10, 10}, {20, 20}, {30, 30}, false}, {1, 1}, {46, 40}, 1},
      {"borders shrunk to an odd size", {{0, 0}, {10, 10}, {20, 20}, {30, 30}, false}, {5, 5}, {12, 10}, 1},
      {"right border only", {{0, 0}, {0, 0}, {20, 30}, {30, 30}, false}, {0, 0}, {4, 30}, 1},
      {"a cell of a sheet", {{10, 5}, {12, 7}, {18, 13}, {20, 15}, false}, {0, 0}, {30, 20}, 1},
      {"empty middle", {{0, 0}, {10, 10}, {10, 10}, {30, 30}, false}, {0, 0}, {60, 60}, 1},
      {"one-pixel edges and middle", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, false}, {4, 4}, {40, 30}, 1},
      {"one-pixel strips at scale two", {{0, 0}, {8, 8}, {10, 10}, {18, 18}, false}, {0, 0}, {60, 50}, 2},
      {"two-pixel borders at scale two", {{0, 0}, {2, 2}, {4, 4}, {6, 6}, false}, {0, 0}, {20, 20}, 2},
      {"no room at all", {{0, 0}, {10, 10}, {20, 20}, {30, 30}, true}, {7, 7}, {7, 7}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NineGridParts parts = nine_grid_parts(c.grid, c.start, c.end, c.scale);
    int wrong_cover = 0, wrong_source = 0;
    for (int32_t y = c.start.y - 1; y <= c.end.y; ++y) {
      for (int32_t x = c.start.x - 1; x <= c.end.x; ++x) {
        const Point mapped = c.grid.map_point({x, y}, c.start, c.end);
        const NineGrid& g = c.grid;
        const bool drawn =
            mapped.x >= 0 && mapped.y >= 0 &&
            !in_empty_middle(x, c.start.x, c.end.x, g.outer_start.x, g.inner_start.x, g.inner_end.x, g.outer_end.x) &&
            !in_empty_middle(y, c.start.y, c.end.y, g.outer_start.y, g.inner_start.y, g.inner_end.y, g.outer_end.y);
        int covering = 0;
        for (const NineGridPart& part : parts) {
          if (x < part.x || y < part.y || x >= part.x + part.w || y >= part.y + part.h) continue;
          ++covering;
          Point source;
          if (part_source(part, c.scale, x, y, source) && source != mapped) ++wrong_source;
        }
        if (covering != (drawn ? 1 : 0)) ++wrong_cover;
      }
    }
    EXPECT_EQ(wrong_cover, 0);
    EXPECT_EQ(wrong_source, 0);
  }
}

}  // namespace
