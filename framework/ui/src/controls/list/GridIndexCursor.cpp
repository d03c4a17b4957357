/*
 * Keeps one current row of a grid, with -1 for none, and ignores columns. Presses, drags, keys and
 * row insertions or removals all end in set_index, which notifies and scrolls only when the index
 * changes.
 */
#include <ui/controls/list/GridIndexCursor.h>

void GridIndexCursor::set_index(int32_t index) {
  if (index == index_) return;
  index_ = index;
  on_selection_changed();
  // The index may be -1 or past the rows here, and only an existing row can be scrolled to.
  if (index_ >= 0 && index_ < get_row_count()) ensure_row_visible(index_);
}

bool GridIndexCursor::is_selected(int32_t, int32_t row) const { return row == index_; }

bool GridIndexCursor::is_highlighted(int32_t, int32_t row) const { return row == highlight_row_; }

void GridIndexCursor::on_cell_down(int32_t, int32_t row, Point, Point, Control&) {
  if (row >= 0 && row < get_row_count()) set_index(row);
}

void GridIndexCursor::on_cell_drag(int32_t column, int32_t row, Point in_cell, Point point, Control& control) {
  // The qualified call runs this class's press handling without virtual dispatch.
  GridIndexCursor::on_cell_down(column, row, in_cell, point, control);
}

void GridIndexCursor::on_cell_up(int32_t, int32_t, Point, Point, Control&) {}

void GridIndexCursor::on_cell_context_down(int32_t column, int32_t row, Control& control) {
  GridIndexCursor::on_cell_down(column, row, Point{}, Point{}, control);
}

void GridIndexCursor::on_cell_context_up(int32_t, int32_t, Control&) {}

// Rows inserted at the current row push it down too, so the same item stays current.
void GridIndexCursor::on_rows_inserted(int32_t first, int32_t count) {
  if (index_ < 0 || count <= 0 || index_ < first) return;
  set_index(index_ + count);
}

// The current item moves up past a removed block before it and is gone when it was inside it.
void GridIndexCursor::on_rows_removed(int32_t first, int32_t count) {
  if (index_ < 0 || count <= 0 || index_ < first) return;
  // Removing 3 rows from row 2 turns index 7 into 4, since 7 - 2 >= 3, but index 4 into -1. The
  // subtraction is done in 64 bits so it cannot overflow.
  set_index(static_cast<int64_t>(index_) - first >= count ? index_ - count : -1);
}

GridCell GridIndexCursor::get_selection() const { return GridCell{-1, index_}; }

bool GridIndexCursor::on_key(KeyCode key) {
  const int32_t count = get_row_count();
  if (count <= 0) return false;
  int32_t next = index_;
  switch (key) {
    case kKeyUp:
    case kKeyPageup:
      // At either end the key is reported as unhandled, so the caller can use it for something
      // else.
      if (index_ == 0) return false;
      next = index_ < 0 ? 0 : index_ - 1;
      break;
    case kKeyDown:
    case kKeyPagedown:
      if (index_ >= count - 1) return false;
      next = index_ < 0 ? 0 : index_ + 1;
      break;
    case kKeyHome:
      next = 0;
      break;
    case kKeyEnd:
      next = count - 1;
      break;
    default:
      return false;
  }
  set_index(next);
  // Row -1 matches no real row in is_highlighted, so the old highlight goes away.
  set_highlight(0, -1);
  // set_index returns early when the index is unchanged, so Home on row 0 still needs this to
  // scroll back.
  ensure_row_visible(index_);
  return true;
}
