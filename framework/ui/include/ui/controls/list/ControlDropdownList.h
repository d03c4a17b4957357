// A dropdown whose pop-up is a one-column list of texts, and which keeps the current item.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>

#include <ui/controls/list/ControlDropdown.h>
#include <ui/controls/list/ControlGrid.h>
#include <ui/controls/list/GridIndexCursor.h>
#include <ui/controls/list/ListSource.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The owner fills items(); the pop-up list (the record of the kind tree named by "ListKind")
// reads them through ListSource on every layout and paint. Moving the list's cursor changes
// the current item at once, but the container hears of it only once the pop-up has closed
// (and only when the item differs from the one current at opening); a changed current item
// outside an open pop-up is reported at once. A tap on a row closes the pop-up and passes the
// cell click on. Rows are drawn by a subclass (draw_item), which also gives the value control.
class ControlDropdownList : public ControlDropdown, public ListSource {
 public:
  // The pop-up list: a grid whose rows, column and cells come from its source. Skin: the
  // grid's properties and "Indent", the text's inset from the left.
  class List : public ControlGrid, public GridIndexCursor {
   public:
    List(Container& container, const std::u16string& kind_path, ListSource& source);
    ~List() override;

    void load_properties() override;
    void draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                   bool highlighted) override;
    int32_t get_column_width(int32_t column) const override;
    int32_t get_row_count() const override;
    int32_t get_column_count() const override;
    // The source's current item follows the cursor first.
    void on_selection_changed() override;
    using ControlGrid::on_selection_changed;

    int32_t indent() const { return indent_; }

   private:
    ListSource* source_;
    int32_t indent_ = 0;
  };

  ControlDropdownList(Container& container, const std::u16string& name, Kind kind);
  ~ControlDropdownList() override;

  // A click on a row of the list closes the pop-up; the click goes on with the list as sender.
  void on_cell_click(Control* sender, const CellEvent& cell) override;
  // The list's own changes end here; others go on.
  void on_selection_changed(Control* sender) override;
  // Goes on, then the list goes and a changed current item is reported.
  void on_dropdown_closed(Control* sender) override;
  DropdownForm* create_dropdown(Point position, Point size) override;
  // The pop-up with its list.
  void build_later_forms() override;

  int32_t get_count() const override;
  int32_t get_column_count() const override { return 1; }
  int32_t get_current() const override { return current_; }
  // Moves the open list's cursor, or reports the change at once when the pop-up is closed.
  void set_current(int32_t index) override;
  // One column over the whole width.
  int32_t get_column_width(int32_t) const override { return -1; }

  std::vector<std::u16string>& items() { return items_; }
  const std::vector<std::u16string>& items() const { return items_; }
  // The pop-up list while the pop-up is open, else null.
  List* list() const { return list_.get(); }
  int32_t open_index() const { return open_index_; }

 private:
  std::unique_ptr<List> list_;
  int32_t current_ = -1;
  int32_t open_index_ = -1;
  std::vector<std::u16string> items_;
};
