/*
 * Owns 32-bit bitmaps whose pixels can be reached both by GDI and directly through a table of row
 * pointers. create makes the bitmap and fills the table; capture and render_nine_grid then draw
 * into it through an HDCSelector and set the alpha byte by hand once the selection has ended.
 * Failure shows as an empty surface, which blit ignores.
 */
#include <base/gfx/DibSurface.h>

#include <base/gfx/Blitter.h>
#include <base/gfx/HDCSelector.h>
#include <base/gfx/ScreenDC.h>

#include <algorithm>
#include <new>
#include <utility>

void DibRows::fill(uint8_t* new_base, int32_t new_width, uint32_t new_count, int32_t new_stride) {
  base = new_base;
  width = new_width;
  count = new_count;
  stride = new_stride;
  // The pointer array only grows here, so a smaller count reuses it. The limit below keeps the
  // array's size in bytes within 32 bits: 2^30 pointers of four bytes would already need 2^32.
  if (capacity < count) {
    if (count >= (1u << 30)) throw std::bad_alloc();
    rows = std::make_unique<uint8_t*[]>(count);
    capacity = count;
  }
  if (count == 0) return;
  // In a bottom-up bitmap the top row lies last in memory.
  uint8_t* start = stride >= 0 ? base : base - static_cast<intptr_t>(stride) * (static_cast<intptr_t>(count) - 1);
  for (uint32_t i = 0; i < count; ++i) rows[i] = start + static_cast<intptr_t>(i) * stride;
}

void DibRows::release() {
  rows.reset();
  capacity = 0;
  count = 0;
  base = nullptr;
}

DibSurface::DibSurface(DibSurface&& other) noexcept
    : bitmap_(std::exchange(other.bitmap_, nullptr)),
      rows_(std::move(other.rows_)),
      size_(std::exchange(other.size_, {})) {
  // Zeroes the capacity along with the array: with a stale capacity, a later fill on the
  // moved-from surface would skip the allocation and write through a null array.
  other.rows_.release();
}

DibSurface& DibSurface::operator=(DibSurface&& other) noexcept {
  if (this != &other) {
    release();
    bitmap_ = std::exchange(other.bitmap_, nullptr);
    rows_ = std::move(other.rows_);
    size_ = std::exchange(other.size_, {});
    other.rows_.release();
  }
  return *this;
}

// The caller owns the returned bitmap, and the pixels live as long as it does. On failure both the
// result and pixels are null.
HBITMAP create_top_down_dib(Point size, void*& pixels) {
  pixels = nullptr;
  if (size.x <= 0 || size.y <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = size.x;
  // A negative height puts the top row first in memory, which is why create can pass a positive
  // stride. At four bytes a pixel the rows need no padding, so that stride is exactly width * 4.
  info.bmiHeader.biHeight = -size.y;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bitmap && !pixels) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  if (!bitmap) pixels = nullptr;
  return bitmap;
}

uint8_t* DibSurface::create(Point size) {
  // Released first, so a failed create leaves the surface empty rather than holding its earlier
  // bitmap.
  release();
  void* pixels = nullptr;
  HBITMAP bitmap = create_top_down_dib(size, pixels);
  if (!bitmap) return nullptr;
  bitmap_ = bitmap;
  size_ = size;
  rows_.fill(static_cast<uint8_t*>(pixels), size.x, static_cast<uint32_t>(size.y), size.x * 4);
  return static_cast<uint8_t*>(pixels);
}

void DibSurface::release() {
  rows_.release();
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  size_ = {};
}

DibSurface DibSurface::capture(const Canvas& canvas, Point position, Point size) {
  return capture(canvas.dc(), position, size);
}

DibSurface DibSurface::capture(HDC dc, Point position, Point size) {
  DibSurface surface;
  if (!surface.create(size)) return surface;
  {
    HDCSelector target(dc, surface.bitmap_);
    BitBlt(target.dc(), 0, 0, size.x, size.y, dc, position.x, position.y, SRCCOPY);
  }
  for (uint32_t y = 0; y < surface.rows_.count; ++y) {
    // The copy brings no usable opacity in the fourth byte, so the pixels are made opaque here.
    uint32_t* pixel = surface.rows_.row(y);
    for (int32_t x = 0; x < size.x; ++x) pixel[x] |= 0xFF000000u;
  }
  return surface;
}

// The smallest power of two not below side: 100 gives 128, 128 stays 128, and zero or less gives
// 1. It stops at 2^30, where another shift would overflow.
int32_t power_of_two_above(int32_t side) {
  int32_t power = 1;
  while (power < side && power < (1 << 30)) power <<= 1;
  return power;
}

DibSurface DibSurface::from_nine_grid(HBITMAP image, HBITMAP mask, const NineGrid& grid, int32_t scale, Point size,
                                      bool power_of_two) {
  // A size of 100 by 30 with power_of_two allocates 128 by 32; the picture still fills just 100 by
  // 30 and the rest is cleared.
  const Point allocated = power_of_two ? Point{power_of_two_above(size.x), power_of_two_above(size.y)} : size;
  const Point drawn{std::clamp(size.x, 0, allocated.x), std::clamp(size.y, 0, allocated.y)};
  return render_nine_grid(image, mask, grid, scale, Point{}, drawn, allocated);
}

DibSurface DibSurface::from_nine_grid_part(HBITMAP image, HBITMAP mask, const NineGrid& grid, int32_t scale, Point size,
                                           Point offset, Point part) {
  // Written as differences because offset + part could overflow.
  if (offset.x < 0 || offset.y < 0 || part.x > size.x - offset.x || part.y > size.y - offset.y) return DibSurface();
  // The grid is laid out for the full size but shifted by the offset, so the part has the same
  // pixels as in the whole picture. For width 200, offset 50 and part 40, the grid runs from -50
  // to 150 and the 40-pixel surface shows its columns 50 to 89.
  return render_nine_grid(image, mask, grid, scale, Point{} - offset, size - offset, part);
}

DibSurface DibSurface::render_nine_grid(HBITMAP image, HBITMAP mask, const NineGrid& grid, int32_t scale, Point start,
                                        Point end, Point allocated) {
  DibSurface surface;
  if (!surface.create(allocated)) return surface;
  // The drawing covers the surface from its corner as far as it reaches.
  const int32_t w = std::clamp(end.x, 0, allocated.x);
  const int32_t h = std::clamp(end.y, 0, allocated.y);
  DibRows& rows = surface.rows_;
  if (image && w > 0 && h > 0) {
    ScreenDC screen;
    {
      HDCSelector target(screen.dc(), surface.bitmap_);
      HDCSelector source(screen.dc(), image);
      draw_nine_grid(Blitter{target.dc(), source.dc(), nullptr, SRCCOPY}, start, end, grid, scale);
    }
    if (mask) {
      // The mask goes through the same grid on a surface of its own and its blue byte becomes
      // the alpha: the image's own fourth byte and the platform's one-colour strips, which clear
      // it, cannot disturb the alpha that way.
      DibSurface alpha;
      // Same origin, start and end as the colour surface, so the pixels of both match by row and
      // column. If it cannot be made, the result is an empty surface rather than one without its
      // mask.
      if (!alpha.create({w, h})) {
        surface.release();
        return surface;
      }
      {
        HDCSelector target(screen.dc(), alpha.bitmap_);
        HDCSelector source(screen.dc(), mask);
        draw_nine_grid(Blitter{target.dc(), source.dc(), nullptr, SRCCOPY}, start, end, grid, scale);
      }
      for (int32_t y = 0; y < h; ++y) {
        uint32_t* pixel = rows.row(static_cast<uint32_t>(y));
        const uint32_t* opacity = alpha.rows_.row(static_cast<uint32_t>(y));
        // The shift moves the blue byte to the top and drops the others: 0x00808080 becomes
        // 0x80000000. The colour bytes are not multiplied by the alpha.
        for (int32_t x = 0; x < w; ++x) pixel[x] = (pixel[x] & 0x00FFFFFFu) | (opacity[x] << 24);
      }
    } else {
      for (int32_t y = 0; y < h; ++y) {
        uint32_t* pixel = rows.row(static_cast<uint32_t>(y));
        for (int32_t x = 0; x < w; ++x) pixel[x] |= 0xFF000000u;
      }
    }
  }
  // Clears what lies outside the drawing: rows above h from column w on, and rows from h down
  // entirely.
  for (uint32_t y = 0; y < rows.count; ++y) {
    uint32_t* pixel = rows.row(y);
    const int32_t from = static_cast<int32_t>(y) < h ? w : 0;
    std::fill(pixel + from, pixel + allocated.x, 0u);
  }
  return surface;
}

void DibSurface::blit(const Canvas& canvas, Point position) const { blit(canvas.dc(), position); }

void DibSurface::blit(HDC dc, Point position) const {
  if (!bitmap_) return;
  HDCSelector source(dc, bitmap_);
  // SRCCOPY replaces the target's pixels; the alpha takes no part in it.
  BitBlt(dc, position.x, position.y, size_.x, size_.y, source.dc(), 0, 0, SRCCOPY);
}
