// Output: blits with raster operations, rectangles, lines, pixels and coverage masks.
// Every primitive maps its rectangle to device pixels, intersects it with the DC's output
// clip and then works on whole rows converted to 0xAARRGGBB words.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drawing/gdi_internal.h"

namespace gdi {
namespace {

enum class Rop { copy, paint, and_, invert };

bool rop_of(DWORD rop, Rop* out) {
  switch (rop) {
    case SRCCOPY:
      *out = Rop::copy;
      return true;
    case SRCPAINT:
      *out = Rop::paint;
      return true;
    case SRCAND:
      *out = Rop::and_;
      return true;
    case SRCINVERT:
      *out = Rop::invert;
      return true;
  }
  return false;
}

void combine(Rop rop, uint32_t* d, const uint32_t* s, int n) {
  switch (rop) {
    case Rop::copy:
      std::copy(s, s + n, d);
      break;
    case Rop::paint:
      for (int i = 0; i < n; ++i) d[i] |= s[i];
      break;
    case Rop::and_:
      for (int i = 0; i < n; ++i) d[i] &= s[i];
      break;
    case Rop::invert:
      for (int i = 0; i < n; ++i) d[i] ^= s[i];
      break;
  }
}

// Sampling along one axis: target index i (0 <= i < target_extent) takes source pixel
// source_start + floor(i * source_extent / target_extent), nearest sample and start-aligned, so
// an enlargement by n repeats every source pixel exactly n times. Extents are positive ints and
// starts any int plus an origin: every product fits in 64 bits.
struct Axis {
  int64_t target_start;
  int64_t target_extent;
  int64_t source_start;
  int64_t source_extent;
};

int64_t ceil_div(int64_t value, int64_t divisor) { return value / divisor + (value % divisor > 0 ? 1 : 0); }

// The target indexes [first, last) that land inside [clip_lo, clip_hi) and whose source pixels
// lie inside [read_lo, read_hi), found without visiting the others.
void usable_range(const Axis& a, LONG clip_lo, LONG clip_hi, LONG read_lo, LONG read_hi, int64_t* first,
                  int64_t* last) {
  int64_t lo = std::max<int64_t>(0, clip_lo - a.target_start);
  int64_t hi = std::min<int64_t>(a.target_extent, clip_hi - a.target_start);
  // floor(i * s / t) >= k  <=>  i >= ceil(k * t / s), for 0 <= k <= s; beyond s no index qualifies.
  const int64_t below = std::clamp<int64_t>(read_lo - a.source_start, 0, a.source_extent);
  const int64_t above = std::clamp<int64_t>(read_hi - a.source_start, 0, a.source_extent);
  lo = std::max(lo, ceil_div(below * a.target_extent, a.source_extent));
  hi = std::min(hi, ceil_div(above * a.target_extent, a.source_extent));
  *first = lo;
  *last = std::max(lo, hi);
}

// Source index of each target index in [first, last), stepped as a quotient and a remainder.
// Every one lies inside the readable range that usable_range was given.
std::vector<int> sample_map(const Axis& a, int64_t first, int64_t last) {
  std::vector<int> map(static_cast<size_t>(last - first));
  const int64_t whole = a.source_extent / a.target_extent, part = a.source_extent % a.target_extent;
  int64_t quotient = first * a.source_extent / a.target_extent;
  int64_t remainder = first * a.source_extent % a.target_extent;
  for (int& source : map) {
    source = static_cast<int>(a.source_start + quotient);
    quotient += whole;
    remainder += part;
    if (remainder >= a.target_extent) {
      remainder -= a.target_extent;
      ++quotient;
    }
  }
  return map;
}

inline uint32_t* words_at(const Surface& s, int y, int x) {
  return reinterpret_cast<uint32_t*>(s.row(y) + static_cast<ptrdiff_t>(x) * 4);
}

// A copy between two surfaces of one format moves the pixels as they are, without converting
// them, and a target row whose source row is the one before it repeats the row just written.
// (tx, ty) is the target pixel of cols[0] and rows[0].
template <class Pixel>
void copy_samples(Surface& ds, const Surface& ss, const std::vector<int>& cols, const std::vector<int>& rows, int tx,
                  int ty) {
  const size_t n = cols.size();
  const int span_start = cols.front();
  const bool direct = static_cast<size_t>(cols.back() - span_start) + 1 == n;
  const Pixel* previous = nullptr;
  int previous_source = -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    Pixel* t = reinterpret_cast<Pixel*>(ds.row(ty + static_cast<int>(r))) + tx;
    const int source_row = rows[r];
    const Pixel* s = reinterpret_cast<const Pixel*>(ss.row(source_row));
    if (source_row == previous_source)
      std::copy(previous, previous + n, t);
    else if (direct)
      std::copy(s + span_start, s + span_start + n, t);
    else
      for (size_t i = 0; i < n; ++i) t[i] = s[cols[i]];
    previous = t;
    previous_source = source_row;
  }
}

// SRCPAINT, SRCAND and SRCINVERT between two 5-6-5 surfaces, on the pixels as they are:
// widening a 5-6-5 pixel to a word only repeats its bits and narrowing it keeps the repeated
// ones, so a bitwise operation on the words leaves the same pixel as on the 16 bits.
void combine_samples565(Rop rop, Surface& ds, const Surface& ss, const std::vector<int>& cols,
                        const std::vector<int>& rows, int tx, int ty) {
  const size_t n = cols.size();
  for (size_t r = 0; r < rows.size(); ++r) {
    uint16_t* t = reinterpret_cast<uint16_t*>(ds.row(ty + static_cast<int>(r))) + tx;
    const uint16_t* s = reinterpret_cast<const uint16_t*>(ss.row(rows[r]));
    switch (rop) {
      case Rop::paint:
        for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint16_t>(t[i] | s[cols[i]]);
        break;
      case Rop::and_:
        for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint16_t>(t[i] & s[cols[i]]);
        break;
      case Rop::invert:
        for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint16_t>(t[i] ^ s[cols[i]]);
        break;
      case Rop::copy:
        for (size_t i = 0; i < n; ++i) t[i] = s[cols[i]];
        break;
    }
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
  const RECT clip = dst->output_clip();
  const RECT readable = intersect(src->area, RECT{0, 0, ss.width, ss.height});
  // Only the visible part is mapped: the rectangles may be as wide as the int range.
  const Axis across{int64_t{x} + dst->origin.x, w, int64_t{sx} + src->origin.x, sw};
  const Axis down{int64_t{y} + dst->origin.y, h, int64_t{sy} + src->origin.y, sh};
  int64_t c0, c1, r0, r1;
  usable_range(across, clip.left, clip.right, readable.left, readable.right, &c0, &c1);
  usable_range(down, clip.top, clip.bottom, readable.top, readable.bottom, &r0, &r1);
  if (c0 >= c1 || r0 >= r1) return true;
  const std::vector<int> cols = sample_map(across, c0, c1);
  const std::vector<int> rows = sample_map(down, r0, r1);
  // Inside the clip, so inside the surface.
  const int tx = static_cast<int>(across.target_start + c0), ty0 = static_cast<int>(down.target_start + r0);
  const int n = static_cast<int>(cols.size()), m = static_cast<int>(rows.size());
  const int span_start = cols.front();
  const int span = cols.back() - span_start + 1;
  const bool direct = span == n;  // one source pixel per target pixel
  const bool same = &ds == &ss;
  if (rop == Rop::copy && !same && ss.format == ds.format && (ds.bpp == 16 || ds.bpp == 32)) {
    if (ds.bpp == 16)
      copy_samples<uint16_t>(ds, ss, cols, rows, tx, ty0);
    else
      copy_samples<uint32_t>(ds, ss, cols, rows, tx, ty0);
    return true;
  }
  if (!same && ss.format == PixelFormat::rgb565 && ds.format == PixelFormat::rgb565) {
    combine_samples565(rop, ds, ss, cols, rows, tx, ty0);
    return true;
  }
  // 32-bit rows are 0xAARRGGBB words already: they are read and written in place, without a
  // converted copy, whenever the source and target rows cannot overlap.
  const bool words_in = ss.format == PixelFormat::bgra32 && direct && !same;
  const bool words_out = ds.format == PixelFormat::bgra32;
  std::vector<uint32_t> line(words_in ? 0 : static_cast<size_t>(span)), sampled(direct ? 0 : static_cast<size_t>(n)),
      out(words_out ? 0 : static_cast<size_t>(n));
  // Within one surface, rows are taken before they are overwritten.
  const bool upward = same && ty0 > rows.front();
  int last_source_row = -1;
  for (int k = 0; k < m; ++k) {
    const int r = upward ? m - 1 - k : k;
    const int source_row = rows[static_cast<size_t>(r)];
    const int ty = ty0 + r;
    uint32_t* target_words = words_out ? words_at(ds, ty, tx) : nullptr;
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
          for (int i = 0; i < n; ++i)
            sampled[static_cast<size_t>(i)] = line[static_cast<size_t>(cols[static_cast<size_t>(i)] - span_start)];
        last_source_row = source_row;
      }
      s = direct ? line.data() : sampled.data();
    }
    if (target_words) {
      combine(rop, target_words, s, n);
    } else if (rop == Rop::copy) {
      write_row(ds, ty, tx, n, s);
    } else {
      read_row(ds, ty, tx, n, out.data());
      combine(rop, out.data(), s, n);
      write_row(ds, ty, tx, n, out.data());
    }
  }
  return true;
}

COLORREF pen_colour(const DC& dc, bool* null) {
  auto* pen = dc.pen ? lookup_object<Pen>(dc.pen, GdiObject::Kind::pen) : nullptr;
  *null = pen && pen->null;
  return pen ? pen->colour : 0;
}

// Fills a device rectangle already inside the clip; the fourth byte is 0.
void fill_device(DC& dc, const RECT& r, COLORREF colour) {
  if (!dc.surface || empty(r)) return;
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
  for (LONG y = r.top + 1; y < r.bottom; ++y)
    std::memcpy(s.row(y) + static_cast<size_t>(r.left) * bytes, first, length);
}

// Lines span up to 2^33 pixels in device coordinates; their products need more than 64 bits.
__extension__ typedef __int128 Wide;

Wide ceil_div(Wide value, Wide divisor) { return value / divisor + (value % divisor > 0 ? 1 : 0); }

// The steps [first, last) of a walk from `start` in direction `step` (+1 or -1) that land in
// [lo, hi).
void steps_inside(int64_t start, int step, int64_t lo, int64_t hi, int64_t* first, int64_t* last) {
  *first = step > 0 ? lo - start : start - hi + 1;
  *last = step > 0 ? hi - start : start - lo + 1;
}

// A segment from a to b, b excluded, with the pixels of Bresenham's walk from a. The walk puts
// the pixel of major step k (0 <= k < major) at minor step floor((2k * minor + major) / (2 * major)),
// halves rounding away from a; that lets the steps outside the clip be skipped without walking
// them. Straight segments go through the rectangle fill.
void segment(DC& dc, POINT a, POINT b, COLORREF colour) {
  if (!dc.surface) return;
  const int64_t x0 = int64_t{a.x} + dc.origin.x, y0 = int64_t{a.y} + dc.origin.y;
  const int64_t x1 = int64_t{b.x} + dc.origin.x, y1 = int64_t{b.y} + dc.origin.y;
  if (x0 == x1 && y0 == y1) return;
  if (y0 == y1) {
    fill_device(dc, clip_device(dc, x0 < x1 ? x0 : x1 + 1, y0, x0 < x1 ? x1 : x0 + 1, y0 + 1), colour);
    return;
  }
  if (x0 == x1) {
    fill_device(dc, clip_device(dc, x0, y0 < y1 ? y0 : y1 + 1, x0 + 1, y0 < y1 ? y1 : y0 + 1), colour);
    return;
  }
  const RECT clip = dc.output_clip();
  if (empty(clip)) return;
  const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
  const int step_x = x0 < x1 ? 1 : -1, step_y = y0 < y1 ? 1 : -1;
  const bool x_major = dx >= dy;
  const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
  const int major_step = x_major ? step_x : step_y, minor_step = x_major ? step_y : step_x;
  const int64_t major_start = x_major ? x0 : y0, minor_start = x_major ? y0 : x0;
  int64_t k0, k1, j0, j1;
  steps_inside(major_start, major_step, x_major ? clip.left : clip.top, x_major ? clip.right : clip.bottom, &k0, &k1);
  steps_inside(minor_start, minor_step, x_major ? clip.top : clip.left, x_major ? clip.bottom : clip.right, &j0, &j1);
  // Minor steps run from 0 to `minor`; major step k reaches minor step j or more when
  // k >= ceil(major * (2j - 1) / (2 * minor)).
  j0 = std::clamp<int64_t>(j0, 0, minor + 1);
  j1 = std::clamp<int64_t>(j1, 0, minor + 1);
  k0 = std::max<int64_t>({k0, 0, static_cast<int64_t>(ceil_div(Wide{major} * (2 * j0 - 1), Wide{2} * minor))});
  k1 = std::min<int64_t>({k1, major, static_cast<int64_t>(ceil_div(Wide{major} * (2 * j1 - 1), Wide{2} * minor))});
  if (k0 >= k1) return;
  const uint32_t argb = argb_of(colour);
  // minor step = numerator / (2 * major), numerator = 2k * minor + major, kept as a quotient
  // and a remainder from k0 on.
  const Wide numerator = Wide{2} * k0 * minor + major;
  int64_t j = static_cast<int64_t>(numerator / (Wide{2} * major));
  int64_t remainder = static_cast<int64_t>(numerator % (Wide{2} * major));
  for (int64_t k = k0; k < k1; ++k) {
    const int64_t p = major_start + major_step * k, q = minor_start + minor_step * j;
    const int px = static_cast<int>(x_major ? p : q), py = static_cast<int>(x_major ? q : p);
    if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
      write_row(*dc.surface, py, px, 1, &argb);
    remainder += 2 * minor;
    if (remainder >= 2 * major) {
      remainder -= 2 * major;
      ++j;
    }
  }
}

}  // namespace

void fill_solid(DC& dc, const RECT& logical, COLORREF colour) {
  if (dc.surface) fill_device(dc, clip_output(dc, logical), colour);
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
  const int64_t left = int64_t{x} + dc.origin.x, top = int64_t{y} + dc.origin.y;
  const RECT r = clip_device(dc, left, top, left + width, top + height);
  if (empty(r)) return;
  const int mx = static_cast<int>(r.left - left), my = static_cast<int>(r.top - top);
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
  const int64_t px = int64_t{x} + d->origin.x, py = int64_t{y} + d->origin.y;
  RECT readable = intersect(d->area, RECT{0, 0, d->surface->width, d->surface->height});
  if (px < readable.left || px >= readable.right || py < readable.top || py >= readable.bottom) return CLR_INVALID;
  uint32_t argb;
  read_row(*d->surface, static_cast<int>(py), static_cast<int>(px), 1, &argb);
  return colorref_of(argb);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  DC* d = lookup_dc(dc);
  if (!d || !d->surface) return CLR_INVALID;
  const int64_t px = int64_t{x} + d->origin.x, py = int64_t{y} + d->origin.y;
  const RECT r = clip_device(*d, px, py, px + 1, py + 1);
  if (empty(r)) return CLR_INVALID;
  uint32_t argb = argb_of(colour);
  write_row(*d->surface, r.top, r.left, 1, &argb);
  read_row(*d->surface, r.top, r.left, 1, &argb);
  return colorref_of(argb);
}
