// The two-dimensional cursor: a current cell, drawn selected and highlighted at once.
#pragma once

#include <ui/controls/list/GridCursorBase.h>

#include <cstdint>

class GridCellCursor : public GridCursorBase {
 public:
  // Notifies on_selection_changed when the cell changed; no range check, no scrolling.
  void set_current(GridCell cell);
  // set_current only for a cell inside the counts.
  void set_current_checked(int32_t column, int32_t row);
  GridCell current() const { return current_; }

  bool is_selected(int32_t column, int32_t row) const override;
  bool is_highlighted(int32_t column, int32_t row) const override;
  void on_cell_down(int32_t column, int32_t row, Point in_cell, Point point, Control& control) override;
  void on_cell_drag(int32_t column, int32_t row, Point in_cell, Point point, Control& control) override;
  void on_cell_up(int32_t column, int32_t row, Point in_cell, Point point, Control& control) override;
  void on_cell_context_down(int32_t column, int32_t row, Control& control) override;
  void on_cell_context_up(int32_t column, int32_t row, Control& control) override;
  GridCell get_selection() const override { return current_; }
  // Left, Right, Up, Down, Home, End; used even when the cell stays (an edge).
  bool on_key(KeyCode key) override;

 protected:
  GridCell current_{0, 0};
};
