/*
 * Keeps one current cell of a grid and moves it by press, drag, context press or key. Pointer
 * input goes through set_current_checked, which drops cells outside the grid, while on_key
 * computes a clamped cell itself and calls set_current directly. Both paths end in set_current,
 * which calls on_selection_changed only for a real change.
 */
#include <ui/controls/list/GridCellCursor.h>

#include <algorithm>

void GridCellCursor::set_current(GridCell cell) {
  if (cell == current_) return;
  current_ = cell;
  on_selection_changed();
}

void GridCellCursor::set_current_checked(int32_t column, int32_t row) {
  // A cell outside the grid leaves the current one as it was, so a drag past the edge does not
  // clear the selection.
  if (column < 0 || column >= get_column_count() || row < 0 || row >= get_row_count()) return;
  set_current(GridCell{column, row});
}

bool GridCellCursor::is_selected(int32_t column, int32_t row) const {
  return column == current_.column && row == current_.row;
}

bool GridCellCursor::is_highlighted(int32_t column, int32_t row) const {
  return column == current_.column && row == current_.row;
}

void GridCellCursor::on_cell_down(int32_t column, int32_t row, Point, Point, Control&) {
  set_current_checked(column, row);
}

void GridCellCursor::on_cell_drag(int32_t column, int32_t row, Point in_cell, Point point, Control& control) {
  on_cell_down(column, row, in_cell, point, control);
}

void GridCellCursor::on_cell_up(int32_t, int32_t, Point, Point, Control&) {}

void GridCellCursor::on_cell_context_down(int32_t column, int32_t row, Control& control) {
  on_cell_down(column, row, Point{}, Point{}, control);
}

void GridCellCursor::on_cell_context_up(int32_t, int32_t, Control&) {}

bool GridCellCursor::on_key(KeyCode key) {
  const int32_t columns = get_column_count();
  const int32_t rows = get_row_count();
  // An empty grid takes no keys; past this point columns - 1 and rows - 1 are valid upper bounds.
  if (columns <= 0 || rows <= 0) return false;
  const int32_t x = current_.column, y = current_.row;
  GridCell next = current_;
  switch (key) {
    case kKeyLeft:
      // Column -1 means none yet, so the first Left or Right picks column 0. With 3 columns, Right
      // on column 2 gives min(3, 2) and stays.
      next = {x == -1 ? 0 : std::max(x - 1, 0), y};
      break;
    case kKeyRight:
      next = {x == -1 ? 0 : std::min(x + 1, columns - 1), y};
      break;
    case kKeyUp:
      next = y == -1 ? GridCell{x, 0} : GridCell{x, std::max(y - 1, 0)};
      break;
    case kKeyDown:
      next = x == -1 ? GridCell{-1, 0} : GridCell{x, std::min(y + 1, rows - 1)};
      break;
    case kKeyHome:
      next = {0, y};
      break;
    case kKeyEnd:
      next = {columns - 1, y};
      break;
    default:
      return false;
  }
  set_current(next);
  // current_ is read again instead of next, because on_selection_changed may have moved the cursor
  // meanwhile.
  set_highlight(current_.column, current_.row);
  ensure_column_visible(current_.column);
  ensure_row_visible(current_.row);
  return true;
}
