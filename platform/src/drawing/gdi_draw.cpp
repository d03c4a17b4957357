// Output: blits with raster operations, rectangles, lines, pixels and coverage masks.
// Every primitive maps its rectangle to device pixels, intersects it with the DC's output
// clip and then works on whole rows converted to 0xAARRGGBB words.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drawing/gdi_internal.h"

namespace gdi {
namespace {

enum class Rop { copy, paint, and_, invert };

bool rop_of(DWORD rop, Rop* out) {
  switch (rop) {
    case SRCCOPY: *out = Rop::copy; return true;
    case SRCPAINT: *out = Rop::paint; return true;
    case SRCAND: *out = Rop::and_; return true;
    case SRCINVERT: *out = Rop::invert; return true;
  }
  return false;
}

void combine(Rop rop, uint32_t* d, const uint32_t* s, int n) {
  switch (rop) {
    case Rop::copy: std::copy(s, s + n, d); break;
    case Rop::paint: for (int i = 0; i < n; ++i) d[i] |= s[i]; break;
    case Rop::and_: for (int i = 0; i < n; ++i) d[i] &= s[i]; break;
    case Rop::invert: for (int i = 0; i < n; ++i) d[i] ^= s[i]; break;
  }
}

// Source index of each destination pixel along one axis: nearest sample, start-aligned, so an
// enlargement by n repeats every source pixel exactly n times.
std::vector<int> sample_map(int source_start, int source_extent, int target_extent) {
  std::vector<int> map(static_cast<size_t>(target_extent));
  // i * source_extent / target_extent, stepped as a quotient and a remainder.
  const int whole = source_extent / target_extent, part = source_extent % target_extent;
  int quotient = 0, remainder = 0;
  for (int i = 0; i < target_extent; ++i) {
    map[static_cast<size_t>(i)] = source_start + quotient;
    quotient += whole;
    remainder += part;
    if (remainder >= target_extent) {
      remainder -= target_extent;
      ++quotient;
    }
  }
  return map;
}

// The range [first, last) of destination indexes that land inside `clip_lo..clip_hi` and whose
// sources lie inside `read_lo..read_hi`. `map` is monotonic.
void usable_range(const std::vector<int>& map, int target_start, int clip_lo, int clip_hi, int read_lo, int read_hi,
                  int* first, int* last) {
  int n = static_cast<int>(map.size());
  int a = std::max(0, clip_lo - target_start), b = std::min(n, clip_hi - target_start);
  while (a < b && map[static_cast<size_t>(a)] < read_lo) ++a;
  while (b > a && map[static_cast<size_t>(b - 1)] >= read_hi) --b;
  *first = a;
  *last = std::max(a, b);
}

inline uint32_t* words_at(const Surface& s, int y, int x) {
  return reinterpret_cast<uint32_t*>(s.row(y) + static_cast<ptrdiff_t>(x) * 4);
}

// A copy between two surfaces of one format moves the pixels as they are, without converting
// them, and a target row whose source row is the one before it repeats the row just written.
template <class Pixel>
void copy_samples(Surface& ds, const Surface& ss, const std::vector<int>& cols, const std::vector<int>& rows, int c0,
                  int c1, int r0, int r1, int dx, int dy) {
  const size_t n = static_cast<size_t>(c1 - c0);
  const int span_start = cols[static_cast<size_t>(c0)];
  const bool direct = cols[static_cast<size_t>(c1 - 1)] - span_start + 1 == c1 - c0;
  const Pixel* previous = nullptr;
  int previous_source = -1;
  for (int r = r0; r < r1; ++r) {
    Pixel* t = reinterpret_cast<Pixel*>(ds.row(dy + r)) + dx + c0;
    const int source_row = rows[static_cast<size_t>(r)];
    const Pixel* s = reinterpret_cast<const Pixel*>(ss.row(source_row));
    if (source_row == previous_source)
      std::copy(previous, previous + n, t);
    else if (direct)
      std::copy(s + span_start, s + span_start + n, t);
    else
      for (size_t i = 0; i < n; ++i) t[i] = s[cols[static_cast<size_t>(c0) + i]];
    previous = t;
    previous_source = source_row;
  }
}

bool blit(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, DWORD rop_code) {
  DC* dst = lookup_dc(target);
  DC* src = lookup_dc(source);
  Rop rop;
  if (!dst || !src || !rop_of(rop_code, &rop) || w < 0 || h < 0 || sw < 0 || sh < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (w == 0 || h == 0 || sw == 0 || sh == 0 || !dst->surface || !src->surface) return true;
  if (src->kind == DC::Kind::screen) refresh_screen(*src);
  Surface& ds = *dst->surface;
  const Surface& ss = *src->surface;
  const int dx0 = x + dst->origin.x, dy0 = y + dst->origin.y;
  const RECT clip = dst->output_clip();
  const RECT readable = intersect(src->area, RECT{0, 0, ss.width, ss.height});
  std::vector<int> cols = sample_map(sx + src->origin.x, sw, w);
  std::vector<int> rows = sample_map(sy + src->origin.y, sh, h);
  int c0, c1, r0, r1;
  usable_range(cols, dx0, clip.left, clip.right, readable.left, readable.right, &c0, &c1);
  usable_range(rows, dy0, clip.top, clip.bottom, readable.top, readable.bottom, &r0, &r1);
  if (c0 >= c1 || r0 >= r1) return true;
  const int n = c1 - c0;
  const int span_start = cols[static_cast<size_t>(c0)];
  const int span = cols[static_cast<size_t>(c1 - 1)] - span_start + 1;
  const bool direct = span == n;  // one source pixel per target pixel
  const bool same = &ds == &ss;
  if (rop == Rop::copy && !same && ss.format == ds.format && (ds.bpp == 16 || ds.bpp == 32)) {
    if (ds.bpp == 16)
      copy_samples<uint16_t>(ds, ss, cols, rows, c0, c1, r0, r1, dx0, dy0);
    else
      copy_samples<uint32_t>(ds, ss, cols, rows, c0, c1, r0, r1, dx0, dy0);
    return true;
  }
  // 32-bit rows are 0xAARRGGBB words already: they are read and written in place, without a
  // converted copy, whenever the source and target rows cannot overlap.
  const bool words_in = ss.format == PixelFormat::bgra32 && direct && !same;
  const bool words_out = ds.format == PixelFormat::bgra32;
  std::vector<uint32_t> line(words_in ? 0 : static_cast<size_t>(span)), sampled(direct ? 0 : static_cast<size_t>(n)),
      out(words_out ? 0 : static_cast<size_t>(n));
  // Within one surface, rows are taken before they are overwritten.
  const bool upward = same && dy0 + r0 > rows[static_cast<size_t>(r0)];
  int last_source_row = -1;
  for (int k = 0; k < r1 - r0; ++k) {
    int r = upward ? r1 - 1 - k : r0 + k;
    int source_row = rows[static_cast<size_t>(r)];
    const int ty = dy0 + r;
    uint32_t* target_words = words_out ? words_at(ds, ty, dx0 + c0) : nullptr;
    const uint32_t* s;
    if (words_in) {
      s = words_at(ss, source_row, span_start);
    } else if (target_words && direct && rop == Rop::copy && !same) {
      read_row(ss, source_row, span_start, n, target_words);
      continue;
    } else {
      if (source_row != last_source_row || same) {
        read_row(ss, source_row, span_start, span, line.data());
        if (!direct)
          for (int i = 0; i < n; ++i) sampled[static_cast<size_t>(i)] = line[static_cast<size_t>(cols[static_cast<size_t>(c0 + i)] - span_start)];
        last_source_row = source_row;
      }
      s = direct ? line.data() : sampled.data();
    }
    if (target_words) {
      combine(rop, target_words, s, n);
    } else if (rop == Rop::copy) {
      write_row(ds, ty, dx0 + c0, n, s);
    } else {
      read_row(ds, ty, dx0 + c0, n, out.data());
      combine(rop, out.data(), s, n);
      write_row(ds, ty, dx0 + c0, n, out.data());
    }
  }
  return true;
}

COLORREF pen_colour(const DC& dc, bool* null) {
  auto* pen = dc.pen ? lookup_object<Pen>(dc.pen, GdiObject::Kind::pen) : nullptr;
  *null = pen && pen->null;
  return pen ? pen->colour : 0;
}

void put_pixel(DC& dc, const RECT& clip, int x, int y, uint32_t argb) {
  if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  write_row(*dc.surface, y, x, 1, &argb);
}

// A segment from a to b, b excluded. Straight segments go through the rectangle fill.
void segment(DC& dc, POINT a, POINT b, COLORREF colour) {
  if (a.x == b.x && a.y == b.y) return;
  if (a.y == b.y) {
    LONG l = a.x < b.x ? a.x : b.x + 1, r = a.x < b.x ? b.x : a.x + 1;
    fill_solid(dc, RECT{l, a.y, r, a.y + 1}, colour);
    return;
  }
  if (a.x == b.x) {
    LONG t = a.y < b.y ? a.y : b.y + 1, bo = a.y < b.y ? b.y : a.y + 1;
    fill_solid(dc, RECT{a.x, t, a.x + 1, bo}, colour);
    return;
  }
  if (!dc.surface) return;
  const RECT clip = dc.output_clip();
  const uint32_t argb = argb_of(colour);
  int x = a.x + dc.origin.x, y = a.y + dc.origin.y;
  const int x1 = b.x + dc.origin.x, y1 = b.y + dc.origin.y;
  const int ddx = std::abs(x1 - x), ddy = -std::abs(y1 - y);
  const int step_x = x < x1 ? 1 : -1, step_y = y < y1 ? 1 : -1;
  int err = ddx + ddy;
  while (!(x == x1 && y == y1)) {
    put_pixel(dc, clip, x, y, argb);
    int e2 = 2 * err;
    if (e2 >= ddy) {
      err += ddy;
      x += step_x;
    }
    if (e2 <= ddx) {
      err += ddx;
      y += step_y;
    }
  }
}

}  // namespace

void fill_solid(DC& dc, const RECT& logical, COLORREF colour) {
  if (!dc.surface) return;
  RECT r = clip_output(dc, logical);
  if (empty(r)) return;
  Surface& s = *dc.surface;
  std::vector<uint32_t> row(static_cast<size_t>(r.right - r.left), argb_of(colour));
  write_row(s, r.top, r.left, r.right - r.left, row.data());
  // Whole bytes per pixel: every further row is the same bytes as the first.
  if (s.bpp < 8) {
    for (LONG y = r.top + 1; y < r.bottom; ++y) write_row(s, y, r.left, r.right - r.left, row.data());
    return;
  }
  const size_t bytes = static_cast<size_t>(s.bpp / 8);
  const uint8_t* first = s.row(r.top) + static_cast<size_t>(r.left) * bytes;
  const size_t length = static_cast<size_t>(r.right - r.left) * bytes;
  for (LONG y = r.top + 1; y < r.bottom; ++y) std::memcpy(s.row(y) + static_cast<size_t>(r.left) * bytes, first, length);
}

namespace {

// The share `coverage` / 255 of a colour difference, rounded to nearest in both directions so
// that full coverage reaches the text colour whether it is lighter or darker.
int blend_step(int difference, int coverage) {
  const int scaled = difference * coverage;
  return (scaled + (scaled < 0 ? -127 : 127)) / 255;
}

}  // namespace

void draw_coverage(DC& dc, int x, int y, const uint8_t* mask, int width, int height, int pitch, COLORREF colour) {
  if (!dc.surface || !mask || width <= 0 || height <= 0) return;
  RECT r = clip_output(dc, RECT{x, y, x + width, y + height});
  if (empty(r)) return;
  const int mx = r.left - (x + dc.origin.x), my = r.top - (y + dc.origin.y);
  const int n = r.right - r.left;
  const uint32_t s = argb_of(colour);
  const int sr = (s >> 16) & 0xFF, sg = (s >> 8) & 0xFF, sb = s & 0xFF;
  std::vector<uint32_t> line(static_cast<size_t>(n));
  for (LONG row = r.top; row < r.bottom; ++row) {
    const uint8_t* m = mask + static_cast<ptrdiff_t>(my + (row - r.top)) * pitch + mx;
    read_row(*dc.surface, row, r.left, n, line.data());
    for (int i = 0; i < n; ++i) {
      int c = m[i];
      if (!c) continue;
      uint32_t d = line[static_cast<size_t>(i)];
      int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
      dr += blend_step(sr - dr, c);
      dg += blend_step(sg - dg, c);
      db += blend_step(sb - db, c);
      line[static_cast<size_t>(i)] = static_cast<uint32_t>((dr << 16) | (dg << 8) | db);
    }
    write_row(*dc.surface, row, r.left, n, line.data());
  }
}

}  // namespace gdi

using namespace gdi;

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  return blit(target, x, y, width, height, source, sx, sy, width, height, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth, int sheight,
                DWORD rop) {
  return blit(target, x, y, width, height, source, sx, sy, swidth, sheight, rop) ? TRUE : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DC* d = lookup_dc(dc);
  auto* b = lookup_object<Brush>(brush, GdiObject::Kind::brush);
  if (!d || !rect || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!b->null) fill_solid(*d, *rect, b->colour);
  return 1;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  DC* d = lookup_dc(dc);
  if (!d || !points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool null;
  COLORREF colour = pen_colour(*d, &null);
  if (!null)
    for (int i = 0; i + 1 < count; ++i) segment(*d, points[i], points[i + 1], colour);
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  DC* d = lookup_dc(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->position;
  d->position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  DC* d = lookup_dc(dc);
  if (!d) return FALSE;
  bool null;
  COLORREF colour = pen_colour(*d, &null);
  if (!null) segment(*d, d->position, POINT{x, y}, colour);
  d->position = POINT{x, y};
  return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DC* d = lookup_dc(dc);
  if (!d || !d->surface) return CLR_INVALID;
  if (d->kind == DC::Kind::screen) refresh_screen(*d);
  int px = x + d->origin.x, py = y + d->origin.y;
  RECT readable = intersect(d->area, RECT{0, 0, d->surface->width, d->surface->height});
  if (px < readable.left || px >= readable.right || py < readable.top || py >= readable.bottom) return CLR_INVALID;
  uint32_t argb;
  read_row(*d->surface, py, px, 1, &argb);
  return colorref_of(argb);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  DC* d = lookup_dc(dc);
  if (!d || !d->surface) return CLR_INVALID;
  RECT r = clip_output(*d, RECT{x, y, x + 1, y + 1});
  if (empty(r)) return CLR_INVALID;
  uint32_t argb = argb_of(colour);
  write_row(*d->surface, r.top, r.left, 1, &argb);
  read_row(*d->surface, r.top, r.left, 1, &argb);
  return colorref_of(argb);
}
