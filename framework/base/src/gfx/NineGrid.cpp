/*
 * Divides a picture into four corners, four edges and a middle, and places them over a destination
 * of another size. Corners keep their size, while edges and middle are stretched or tiled.
 * map_point goes the other way, from a destination point to the picture point shown there. Both
 * use shrink_borders, so drawing and mapping agree even when the destination is too small for its
 * borders.
 */
#include <base/gfx/NineGrid.h>

namespace {

using Kind = NineGridPart::Kind;

class PartList {
 public:
  explicit PartList(NineGridParts& parts) : parts_(parts) {}

  // Drops empty parts, so that nine_grid_parts need not test for vanished borders. Stretched and
  // tiled parts also need a source area; the other kinds leave sw and sh at 0.
  void add(Kind kind, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw = 0,
           int32_t sh = 0) {
    if (w <= 0 || h <= 0) return;
    if ((kind == Kind::kStretch || kind == Kind::kTile) && (sw <= 0 || sh <= 0)) return;
    parts_.parts[parts_.count++] = NineGridPart{kind, x, y, w, h, sx, sy, sw, sh};
  }

 private:
  NineGridParts& parts_;
};

}  // namespace

NineGridParts nine_grid_parts(const NineGrid& grid, Point start, Point end, int32_t scale) {
  const Point a = grid.outer_start;
  const Point b = grid.inner_start;
  const Point c = grid.inner_end;
  const Point d = grid.outer_end;
  // How many bitmap pixels one picture pixel spans. It does not enlarge anything here; it serves
  // to recognise edges that are a single picture pixel across.
  const int32_t k = scale;
  const int32_t width = end.x - start.x;
  const int32_t height = end.y - start.y;

  int32_t l = b.x - a.x;
  int32_t r = d.x - c.x;
  int32_t t = b.y - a.y;
  int32_t bottom = d.y - c.y;
  shrink_borders(l, r, width);
  shrink_borders(t, bottom, height);
  // Zero whenever the borders had to shrink, so a middle is drawn just where both borders have
  // their full width.
  const int32_t mw = width - l - r;
  const int32_t mh = height - t - bottom;
  const int32_t sw = c.x - b.x;
  const int32_t sh = c.y - b.y;

  NineGridParts result;
  PartList parts(result);
  parts.add(Kind::kCopy, start.x, start.y, l, t, a.x, a.y);
  // Right and bottom borders are taken back from d, so a shortened border keeps its outermost
  // pixels and loses those next to the middle.
  parts.add(Kind::kCopy, end.x - r, start.y, r, t, d.x - r, a.y);
  parts.add(Kind::kCopy, start.x, end.y - bottom, l, bottom, a.x, d.y - bottom);
  parts.add(Kind::kCopy, end.x - r, end.y - bottom, r, bottom, d.x - r, d.y - bottom);

  const Kind fill = grid.stretch ? Kind::kStretch : Kind::kTile;
  // An edge one picture pixel across is that pixel's colour along the whole edge.
  if (l == k && sh == k)
    parts.add(Kind::kColumns, start.x, start.y + t, k, mh, a.x, a.y + t);
  else
    parts.add(fill, start.x, start.y + t, l, mh, a.x, a.y + t, l, sh);
  if (r == k && sh == k)
    parts.add(Kind::kColumns, end.x - r, start.y + t, k, mh, d.x - r, a.y + t);
  else
    parts.add(fill, end.x - r, start.y + t, r, mh, d.x - r, a.y + t, r, sh);
  if (sw == k && t == k)
    parts.add(Kind::kFill, start.x + l, start.y, mw, k, a.x + l, a.y);
  else
    parts.add(fill, start.x + l, start.y, mw, t, a.x + l, a.y, sw, t);
  if (sw == k && bottom == k)
    parts.add(Kind::kFill, start.x + l, end.y - bottom, mw, k, a.x + l, d.y - bottom);
  else
    parts.add(fill, start.x + l, end.y - bottom, mw, bottom, a.x + l, d.y - bottom, sw, bottom);
  if (sw == k && sh == k)
    parts.add(Kind::kFill, start.x + l, start.y + t, mw, mh, b.x, b.y);
  else
    parts.add(fill, start.x + l, start.y + t, mw, mh, b.x, b.y, sw, sh);
  return result;
}

// Maps each axis by itself; a coordinate outside the destination becomes -1.
Point NineGrid::map_point(Point point, Point start, Point end) const {
  return {map_axis(point.x, start.x, end.x, outer_start.x, inner_start.x, inner_end.x, outer_end.x, stretch),
          map_axis(point.y, start.y, end.y, outer_start.y, inner_start.y, inner_end.y, outer_end.y, stretch)};
}

// Makes two borders fit into extent. Borders 10 and 10 in 15 have an excess of 5: the first gives
// up 2, the second 3, leaving 8 and 7.
void shrink_borders(int32_t& first, int32_t& second, int32_t extent) {
  const int64_t both = static_cast<int64_t>(first) + second;
  if (both > extent) {
    const int64_t excess = both - extent;
    first = static_cast<int32_t>(first - excess / 2);
    second = static_cast<int32_t>(second - (excess + 1) / 2);
  }
  // A border driven below zero passes its shortfall to the other: 2 and 20 in 10 first become -4
  // and 14, then 0 and 10.
  if (first < 0) {
    second += first;
    first = 0;
  }
  if (second < 0) {
    first += second;
    second = 0;
  }
}

// Maps v from the destination p..q to the picture, whose borders are a..b and c..d. With a..d as
// 0, 4, 6, 10 and a destination of 100..120, 102 gives 2 and 119 gives 9. For 110, six pixels into
// the middle, stretching gives 4 + 6 * 2 / 12 = 5 and tiling 4 + 6 % 2 = 4.
int32_t map_axis(int32_t v, int32_t p, int32_t q, int32_t a, int32_t b, int32_t c, int32_t d, bool stretch) {
  // The range is half open: q itself is outside, and an empty destination maps nothing.
  if (v < p || v >= q) return -1;
  const int64_t extent = static_cast<int64_t>(q) - p;
  const int64_t offset = static_cast<int64_t>(v) - p;
  int32_t first = b - a;
  int32_t second = d - c;
  shrink_borders(first, second, static_cast<int32_t>(extent));
  if (offset < first) return static_cast<int32_t>(a + offset);
  const int64_t last = extent - second;  // where the second border begins
  // Counted back from d, matching the way the far borders are drawn.
  if (offset >= last) return static_cast<int32_t>(d - (q - static_cast<int64_t>(v)));
  // The middle. One without source pixels is still inside the picture: it maps to b stretched
  // and to 0 tiled.
  const int64_t source = static_cast<int64_t>(c) - b;
  const int64_t inside = offset - first;
  // The divisor is at least 1, since offset lies between first and last here.
  if (stretch) return static_cast<int32_t>(b + inside * source / (last - first));
  // Keeps the remainder below from dividing by zero.
  if (source == 0) return 0;
  return static_cast<int32_t>(b + inside % source);
}
