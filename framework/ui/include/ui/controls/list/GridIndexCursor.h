// The list cursor: one current row (or none), whole rows drawn selected and highlighted.
#pragma once

#include <ui/controls/list/GridCursorBase.h>

#include <cstdint>

// Taps, drags and context gestures select the row under them; Up, Down, PageUp, PageDown (one
// row each), Home and End move the row. Inserting or removing rows keeps the same item current
// where it still exists.
class GridIndexCursor : public GridCursorBase {
 public:
  // Notifies on_selection_changed and scrolls a row in range into view, only when it changed.
  void set_index(int32_t index);
  int32_t index() const { return index_; }

  bool is_selected(int32_t column, int32_t row) const override;
  bool is_highlighted(int32_t column, int32_t row) const override;
  void on_cell_down(int32_t column, int32_t row, Point in_cell, Point point, Control& control) override;
  void on_cell_drag(int32_t column, int32_t row, Point in_cell, Point point, Control& control) override;
  void on_cell_up(int32_t column, int32_t row, Point in_cell, Point point, Control& control) override;
  void on_cell_context_down(int32_t column, int32_t row, Control& control) override;
  void on_cell_context_up(int32_t column, int32_t row, Control& control) override;
  void on_rows_inserted(int32_t first, int32_t count) override;
  void on_rows_removed(int32_t first, int32_t count) override;
  // (-1, index).
  GridCell get_selection() const override;
  bool on_key(KeyCode key) override;

 protected:
  int32_t index_ = -1;
};
