/*
 * Paints pieces of a source bitmap on a target device context, and whole nine-grid pictures out of
 * such pieces. draw_nine_grid takes the parts from nine_grid_parts and hands them in turn to
 * Blitter::draw, which picks the method by the part's kind. Copies, stretches and tiles go through
 * the mask if there is one and use the raster operation if not; the one-colour kinds read a single
 * source pixel and paint it solid, whatever the operation.
 */
#include <base/gfx/Blitter.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

}  // namespace

// With a mask, SRCPAINT first turns the target white where the mask is white, and SRCAND then puts
// the source in place of that white. Where the mask is black, the target comes through unchanged
// only if the source is white there.
void Blitter::blit_copy(int x, int y, int w, int h, int sx, int sy) const {
  if (mask) {
    BitBlt(target, x, y, w, h, mask, sx, sy, SRCPAINT);
    BitBlt(target, x, y, w, h, source, sx, sy, SRCAND);
  } else {
    BitBlt(target, x, y, w, h, source, sx, sy, operation);
  }
}

void Blitter::blit_stretch(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  if (mask) {
    StretchBlt(target, x, y, w, h, mask, sx, sy, sw, sh, SRCPAINT);
    StretchBlt(target, x, y, w, h, source, sx, sy, sw, sh, SRCAND);
  } else {
    StretchBlt(target, x, y, w, h, source, sx, sy, sw, sh, operation);
  }
}

void Blitter::blit_tile(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  if (w < 1 || h < 1 || sw < 1 || sh < 1) return;
  // Only the tiles that meet the target's clip are copied, in the same order: the others would
  // be cut away whole, and a destination far larger than what shows costs no more than that.
  RECT clip{};
  if (GetClipBox(target, &clip) == ERROR) return;
  // Offsets from x, in 64 bits since x + w may pass the int range. With x 10, w 100 and a clip
  // from 35 to 50, right is 40.
  const int64_t right = std::min<int64_t>(int64_t{x} + w, clip.right) - x;
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h, clip.bottom) - y;
  // Rounded down to a whole tile to keep the pattern in step with x: in that example 25 / 10 * 10
  // = 20 for tiles 10 wide.
  const int64_t first_column = std::max<int64_t>(int64_t{clip.left} - x, 0) / sw * sw;
  const int64_t first_row = std::max<int64_t>(int64_t{clip.top} - y, 0) / sh * sh;
  for (int64_t column = first_column; column < right; column += sw) {
    // The last tile is cut to what remains: w 100 and sw 30 give widths 30, 30, 30 and 10.
    const int tile_w = static_cast<int>(std::min<int64_t>(sw, w - column));
    for (int64_t row = first_row; row < bottom; row += sh) {
      blit_copy(static_cast<int>(x + column), static_cast<int>(y + row), tile_w,
                static_cast<int>(std::min<int64_t>(sh, h - row)), sx, sy);
    }
  }
}

void Blitter::stretch_nonempty(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  if (w > 0 && h > 0 && sw > 0 && sh > 0) blit_stretch(x, y, w, h, sx, sy, sw, sh);
}

void Blitter::tile_nonempty(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  if (w > 0 && h > 0 && sw > 0 && sh > 0) blit_tile(x, y, w, h, sx, sy, sw, sh);
}

void Blitter::draw_pixel_line(int x, int y, int length, int sx, int sy) const {
  // A line needs a fully white mask pixel, while fill_pixel_rect gives up just on a black one.
  if (mask && (GetPixel(mask, sx, sy) & kWhite) != kWhite) return;
  const COLORREF colour = GetPixel(source, sx, sy);
  if (colour == CLR_INVALID) return;
  HPEN pen = CreatePen(PS_SOLID, 0, colour);
  HGDIOBJ previous = SelectObject(target, pen);
  // Polyline leaves out its end point, so the line covers y to y + length - 1.
  const POINT points[2] = {{x, y}, {x, y + length}};
  Polyline(target, points, 2);
  // The pen has to leave the context before it can be deleted.
  SelectObject(target, previous);
  DeleteObject(pen);
}

void Blitter::fill_pixel_rect(int x, int y, int w, int h, int sx, int sy) const {
  if (mask && (GetPixel(mask, sx, sy) & kWhite) == 0) return;
  const COLORREF colour = GetPixel(source, sx, sy);
  if (colour == CLR_INVALID) return;
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT rect{x, y, x + w, y + h};
  FillRect(target, &rect, brush);
  DeleteObject(brush);
}

void Blitter::draw(const NineGridPart& part) const {
  switch (part.kind) {
    case NineGridPart::Kind::kCopy:
      blit_copy(part.x, part.y, part.w, part.h, part.sx, part.sy);
      break;
    case NineGridPart::Kind::kStretch:
      stretch_nonempty(part.x, part.y, part.w, part.h, part.sx, part.sy, part.sw, part.sh);
      break;
    case NineGridPart::Kind::kTile:
      tile_nonempty(part.x, part.y, part.w, part.h, part.sx, part.sy, part.sw, part.sh);
      break;
    case NineGridPart::Kind::kColumns:
      for (int i = 0; i < part.w; ++i) draw_pixel_line(part.x + i, part.y, part.h, part.sx, part.sy);
      break;
    case NineGridPart::Kind::kFill:
      fill_pixel_rect(part.x, part.y, part.w, part.h, part.sx, part.sy);
      break;
  }
}

void draw_nine_grid(const Blitter& blitter, Point start, Point end, const NineGrid& grid, int32_t scale) {
  for (const NineGridPart& part : nine_grid_parts(grid, start, end, scale)) blitter.draw(part);
}
