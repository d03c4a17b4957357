/*
 * Stores the highlighted cell and calls on_highlight_changed only when the cell differs.
 */
#include <ui/controls/list/GridCursorBase.h>

void GridCursorBase::set_highlight(int32_t column, int32_t row) {
  if (column == highlight_column_ && row == highlight_row_) return;
  highlight_column_ = column;
  highlight_row_ = row;
  on_highlight_changed();
}
