#include <base/gfx/Blitter.h>

#include <base/gfx/PictureHandle.h>
#include <base/gfx/PictureRep.h>

#include <algorithm>

namespace {

constexpr COLORREF white = 0xFFFFFF;

}  // namespace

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
  for (int column = 0; column < w; column += sw) {
    const int tile_w = std::min(sw, w - column);
    for (int row = 0; row < h; row += sh) blit_copy(x + column, y + row, tile_w, std::min(sh, h - row), sx, sy);
  }
}

void Blitter::stretch_nonempty(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  if (w > 0 && h > 0 && sw > 0 && sh > 0) blit_stretch(x, y, w, h, sx, sy, sw, sh);
}

void Blitter::tile_nonempty(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  if (w > 0 && h > 0 && sw > 0 && sh > 0) blit_tile(x, y, w, h, sx, sy, sw, sh);
}

void Blitter::draw_pixel_line(int x, int y, int length, int sx, int sy) const {
  if (mask && (GetPixel(mask, sx, sy) & white) != white) return;
  const COLORREF colour = GetPixel(source, sx, sy);
  if (colour == CLR_INVALID) return;
  HPEN pen = CreatePen(PS_SOLID, 0, colour);
  HGDIOBJ previous = SelectObject(target, pen);
  const POINT points[2] = {{x, y}, {x, y + length}};
  Polyline(target, points, 2);
  SelectObject(target, previous);
  DeleteObject(pen);
}

void Blitter::fill_pixel_rect(int x, int y, int w, int h, int sx, int sy) const {
  if (mask && (GetPixel(mask, sx, sy) & white) == 0) return;
  const COLORREF colour = GetPixel(source, sx, sy);
  if (colour == CLR_INVALID) return;
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT rect{x, y, x + w, y + h};
  FillRect(target, &rect, brush);
  DeleteObject(brush);
}

void draw_nine_grid(const Blitter& blitter, Point start, Point end, const PictureHandle& handle) {
  const Point a = handle.outer_start();
  const Point b = handle.inner_start();
  const Point c = handle.inner_end();
  const Point d = handle.outer_end();
  const PictureRep* rep = handle.rep();
  const int k = rep ? rep->picture_scale() : 1;
  const int width = end.x - start.x;
  const int height = end.y - start.y;

  int l = b.x - a.x;
  int r = d.x - c.x;
  int t = b.y - a.y;
  int bottom = d.y - c.y;
  shrink_borders(l, r, width);
  shrink_borders(t, bottom, height);
  const int mw = width - l - r;
  const int mh = height - t - bottom;
  const int sw = c.x - b.x;
  const int sh = c.y - b.y;

  if (l > 0 && t > 0) blitter.blit_copy(start.x, start.y, l, t, a.x, a.y);
  if (r > 0 && t > 0) blitter.blit_copy(end.x - r, start.y, r, t, d.x - r, a.y);
  if (l > 0 && bottom > 0) blitter.blit_copy(start.x, end.y - bottom, l, bottom, a.x, d.y - bottom);
  if (r > 0 && bottom > 0) blitter.blit_copy(end.x - r, end.y - bottom, r, bottom, d.x - r, d.y - bottom);

  const bool stretch = handle.stretch();
  auto fill = [&](int x, int y, int w, int h, int sx, int sy, int fw, int fh) {
    if (stretch)
      blitter.stretch_nonempty(x, y, w, h, sx, sy, fw, fh);
    else
      blitter.tile_nonempty(x, y, w, h, sx, sy, fw, fh);
  };

  if (l == k && sh == k) {
    for (int i = 0; i < k; ++i) blitter.draw_pixel_line(start.x + i, start.y + t, mh, a.x, a.y + t);
  } else {
    fill(start.x, start.y + t, l, mh, a.x, a.y + t, l, sh);
  }
  if (r == k && sh == k) {
    for (int i = 0; i < k; ++i) blitter.draw_pixel_line(end.x - r + i, start.y + t, mh, d.x - r, a.y + t);
  } else {
    fill(end.x - r, start.y + t, r, mh, d.x - r, a.y + t, r, sh);
  }
  if (sw == k && t == k) {
    for (int i = 0; i < k; ++i) blitter.fill_pixel_rect(start.x + l, start.y + i, mw, 1, a.x + l, a.y);
  } else {
    fill(start.x + l, start.y, mw, t, a.x + l, a.y, sw, t);
  }
  if (sw == k && bottom == k) {
    for (int i = 0; i < k; ++i) blitter.fill_pixel_rect(start.x + l, end.y - bottom + i, mw, 1, a.x + l, d.y - bottom);
  } else {
    fill(start.x + l, end.y - bottom, mw, bottom, a.x + l, d.y - bottom, sw, bottom);
  }
  if (sw == k && sh == k) {
    blitter.fill_pixel_rect(start.x + l, start.y + t, mw, mh, b.x, b.y);
  } else {
    fill(start.x + l, start.y + t, mw, mh, b.x, b.y, sw, sh);
  }
}
