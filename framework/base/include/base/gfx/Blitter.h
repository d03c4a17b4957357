// Drawing a picture's nine-part grid: corners 1:1, edges and centre stretched or tiled.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/NineGrid.h>

#include <platform/gdi.h>

#include <cstdint>

// The target and sources of one nine-grid drawing. With a mask, each copy ORs the mask into the
// target and then ANDs the source onto it; without one, the source is combined by `operation`.
struct Blitter {
  HDC target = nullptr;
  HDC source = nullptr;
  HDC mask = nullptr;
  DWORD operation = SRCCOPY;

  void blit_copy(int x, int y, int w, int h, int sx, int sy) const;
  void blit_stretch(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;
  // Copies of the source rectangle from the top-left corner, column by column; the last column
  // and row are cut to what is left. Tiles outside the target's clip are skipped.
  void blit_tile(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;
  void stretch_nonempty(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;
  void tile_nonempty(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;
  // A vertical line of `length` pixels down from (x, y) in the colour of the source pixel
  // (sx, sy); nothing where the mask pixel is not white.
  void draw_pixel_line(int x, int y, int length, int sx, int sy) const;
  // A rectangle in the colour of the source pixel (sx, sy); nothing where the mask pixel is black.
  void fill_pixel_rect(int x, int y, int w, int h, int sx, int sy) const;
  void draw(const NineGridPart& part) const;
};

// Draws the source cut by the grid into [start, end), as `nine_grid_parts` lays it out for a
// picture of `scale` bitmap pixels to the picture pixel.
void draw_nine_grid(const Blitter& blitter, Point start, Point end, const NineGrid& grid, int32_t scale);
