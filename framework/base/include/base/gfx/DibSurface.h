// A 32-bit top-down DIB section whose pixels are read and written in place, row by row.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/NineGrid.h>

#include <platform/gdi.h>

#include <cstdint>
#include <memory>

// A 32-bit top-down DIB section of `size`, its memory in `pixels`: the one way the framework
// makes a bitmap it writes itself. Null, with nothing to delete, for a side of 0 or less or when
// the platform cannot make it.
HBITMAP create_top_down_dib(Point size, void*& pixels);

// Row pointers over pixel memory; rows[0] is the image's top row whatever the stride's sign.
struct DibRows {
  uint8_t* base = nullptr;
  std::unique_ptr<uint8_t*[]> rows;
  int32_t width = 0;
  uint32_t count = 0;
  int32_t stride = 0;
  uint32_t capacity = 0;

  // Throws std::bad_alloc for 2^30 rows or more.
  void fill(uint8_t* base, int32_t width, uint32_t count, int32_t stride);
  void release();
  // Pixels 0xAARRGGBB (bytes blue, green, red, alpha).
  uint32_t* row(uint32_t i) const { return reinterpret_cast<uint32_t*>(rows[i]); }
};

// Lives for one drawing operation. A section the platform cannot make leaves the surface
// empty: no bitmap, no rows, size (0, 0), and every operation on it does nothing.
class DibSurface {
 public:
  DibSurface() = default;
  ~DibSurface() { release(); }
  DibSurface(DibSurface&& other) noexcept;
  DibSurface& operator=(DibSurface&& other) noexcept;
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;

  // Makes the section and its row table; null, and an empty surface, when it cannot be made.
  uint8_t* create(Point size);
  // The canvas's pixels of the rectangle (position, size), alpha 255.
  static DibSurface capture(const Canvas& canvas, Point position, Point size);
  static DibSurface capture(HDC dc, Point position, Point size);
  // `image` cut by `grid` (a picture of `scale` bitmap pixels to its pixel) and drawn at `size`,
  // `mask` drawn the same way as alpha (255 without a mask), and 0 outside `size` when the
  // power-of-two flag makes the surface larger. Without an image the surface stays 0.
  static DibSurface from_nine_grid(HBITMAP image, HBITMAP mask, const NineGrid& grid, int32_t scale, Point size,
                                   bool power_of_two);
  // The part [offset, offset + part) of the same drawing at `size`, on a surface of `part`;
  // what lies outside it is never drawn. Empty when the part does not lie inside `size`.
  static DibSurface from_nine_grid_part(HBITMAP image, HBITMAP mask, const NineGrid& grid, int32_t scale, Point size,
                                        Point offset, Point part);
  // Copies the whole surface with its top-left corner at `position`.
  void blit(const Canvas& canvas, Point position) const;
  void blit(HDC dc, Point position) const;
  void release();

  bool empty() const { return bitmap_ == nullptr; }
  HBITMAP bitmap() const { return bitmap_; }
  const DibRows& rows() const { return rows_; }
  DibRows& rows() { return rows_; }
  Point size() const { return size_; }

 private:
  // The drawing over [start, end), a start at or above the surface's corner, on a surface of
  // `allocated`; 0 where it does not reach.
  static DibSurface render_nine_grid(HBITMAP image, HBITMAP mask, const NineGrid& grid, int32_t scale, Point start,
                                     Point end, Point allocated);

  HBITMAP bitmap_ = nullptr;
  DibRows rows_;
  Point size_;
};

// The smallest power of two not below `side`; 1 for a side of 0 or less.
int32_t power_of_two_above(int32_t side);
