// The nine-part grid a picture is drawn with, and the rectangles that draw it: plain geometry,
// which tests can check without a window or a bitmap.
#pragma once

#include <base/core/Point.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The points A (outer start), B (inner start), C (inner end) and D (outer end) are pixels of the
// bitmap as loaded and scaled: B - A and D - C are the borders, C - B the middle, which is
// stretched or tiled. Nothing checks A <= B <= C <= D.
struct NineGrid {
  Point outer_start;
  Point inner_start;
  Point inner_end;
  Point outer_end;
  bool stretch = false;

  // The bitmap pixel that drawing at [start, end) puts at `point`; -1 per axis where the point
  // is outside the picture.
  Point map_point(Point point, Point start, Point end) const;

  friend bool operator==(const NineGrid&, const NineGrid&) = default;
};

// One piece of a nine-grid drawing: the destination (x, y, w, h) and the source (sx, sy, sw, sh)
// in the bitmap.
struct NineGridPart {
  enum class Kind : uint8_t {
    kCopy,     // w x h source pixels from (sx, sy), 1:1
    kStretch,  // the source rectangle stretched over the destination
    kTile,     // the source rectangle repeated from the destination's top-left corner
    kColumns,  // w vertical lines of h pixels in the colour of the source pixel (sx, sy), drawn
               // only where the mask there is white
    kFill,     // the destination in the colour of the source pixel (sx, sy), left alone where the
               // mask there is black
  };
  Kind kind = Kind::kCopy;
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t sx = 0, sy = 0, sw = 0, sh = 0;

  friend bool operator==(const NineGridPart&, const NineGridPart&) = default;
};

// At most the four corners, the four edges and the middle.
struct NineGridParts {
  std::array<NineGridPart, 9> parts;
  size_t count = 0;

  const NineGridPart* begin() const { return parts.data(); }
  const NineGridPart* end() const { return parts.data() + count; }
};

// The parts that draw `grid` into [start, end) in drawing order: the corners 1:1, then the left,
// right, top and bottom edges and the middle, stretched or tiled. Borders wider than the
// destination together give up their inner parts; strips whose source is one picture pixel
// (`scale` bitmap pixels) are painted in that pixel's colour. Parts with nothing to draw are
// left out.
NineGridParts nine_grid_parts(const NineGrid& grid, Point start, Point end, int32_t scale);

// How the borders fit a destination narrower than both of them: each keeps its outer part, the
// odd pixel is taken from the second. In: the borders; out: the borders drawn.
void shrink_borders(int32_t& first, int32_t& second, int32_t extent);

// One axis of `NineGrid::map_point`: v in the destination [p, q) of the bitmap span [a, d) with
// the middle [b, c), borders shrunk as drawing shrinks them.
int32_t map_axis(int32_t v, int32_t p, int32_t q, int32_t a, int32_t b, int32_t c, int32_t d, bool stretch);
