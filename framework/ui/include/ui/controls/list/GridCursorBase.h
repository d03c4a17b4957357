// The part of every grid cursor that keeps the highlighted cell (the cell under the pointer).
#pragma once

#include <ui/controls/list/GridModel.h>

#include <cstdint>

class GridCursorBase : public virtual GridModel {
 public:
  // Notifies on_highlight_changed when either coordinate changed.
  void set_highlight(int32_t column, int32_t row) override;
  int32_t get_highlight_column() const override { return highlight_column_; }
  int32_t get_highlight_row() const override { return highlight_row_; }

 protected:
  int32_t highlight_row_ = -1;
  int32_t highlight_column_ = -1;
};
