// What the pop-up list of a drop-down list asks its owner: the rows, their drawing and the
// current row.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>

#include <cstdint>

class ListSource {
 public:
  virtual void draw_item(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                         bool highlighted) = 0;
  virtual int32_t get_count() const = 0;
  virtual int32_t get_column_count() const = 0;
  // -1: none.
  virtual int32_t get_current() const = 0;
  virtual void set_current(int32_t index) = 0;
  // As the grid's: pixels, or a negative weight.
  virtual int32_t get_column_width(int32_t column) const = 0;

 protected:
  ~ListSource() = default;
};
