// What a grid asks about its content: counts, selection, highlight, pointer and key handling.
#pragma once

#include <base/core/Point.h>
#include <base/os/KeyCodes.h>

#include <cstdint>

class Control;

// The current cell of a grid; -1 in either coordinate means none.
struct GridCell {
  int32_t column = -1;
  int32_t row = -1;
  bool operator==(const GridCell&) const = default;
};

// A virtual base: the grid control implements the notifications and the scrolling, a cursor
// the selection and keys, the concrete grid the counts, so a concrete grid that inherits the
// grid and one cursor has one model whose operations come from all three.
class GridModel {
 public:
  virtual ~GridModel() = default;

  virtual int32_t get_row_count() const = 0;
  virtual int32_t get_column_count() const = 0;
  virtual bool is_selected(int32_t column, int32_t row) const = 0;
  // `in_cell` is the point inside the cell, `point` in form coordinates, `control` the control
  // that saw the stylus (the grid's cell area).
  virtual void on_cell_down(int32_t column, int32_t row, Point in_cell, Point point, Control& control) = 0;
  // The stylus moved while a press that began on a cell is held.
  virtual void on_cell_drag(int32_t column, int32_t row, Point in_cell, Point point, Control& control) = 0;
  virtual void on_cell_up(int32_t column, int32_t row, Point in_cell, Point point, Control& control) = 0;
  virtual void on_cell_context_down(int32_t column, int32_t row, Control& control) = 0;
  virtual void on_cell_context_up(int32_t column, int32_t row, Control& control) = 0;
  virtual void on_rows_inserted(int32_t /*first*/, int32_t /*count*/) {}
  virtual void on_rows_removed(int32_t /*first*/, int32_t /*count*/) {}
  // (-1, -1): no highlighted cell.
  virtual void set_highlight(int32_t column, int32_t row) = 0;
  virtual bool is_highlighted(int32_t column, int32_t row) const = 0;
  virtual int32_t get_highlight_column() const = 0;
  virtual int32_t get_highlight_row() const = 0;
  virtual GridCell get_selection() const = 0;
  // True when the key was used.
  virtual bool on_key(KeyCode key) = 0;
  virtual void on_selection_changed() = 0;
  virtual void on_highlight_changed() = 0;
  virtual void ensure_column_visible(int32_t column) = 0;
  virtual void ensure_row_visible(int32_t row) = 0;
};
