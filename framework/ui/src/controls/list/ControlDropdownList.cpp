/*
 * Holds the items and the current index, and shows them in a grid that lives no longer than the
 * pop-up around it. The grid asks its ListSource for counts, widths and drawing, and writes its
 * selection back through set_current(). Changes made in the open list are held back and reported
 * once, when the pop-up closes; with no list open, set_current() reports at once.
 */
#include <ui/controls/list/ControlDropdownList.h>

#include <ui/skin/Properties.h>

ControlDropdownList::List::List(Container& container, const std::u16string& kind_path, ListSource& source)
    : ControlGrid(container, kind_path, kKindPath), source_(&source) {
  indent_ = get_length(u"Indent", 0);
  refresh();
}

ControlDropdownList::List::~List() = default;

void ControlDropdownList::List::load_properties() {
  ControlGrid::load_properties();
  indent_ = get_length(u"Indent", 0);
}

void ControlDropdownList::List::draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size,
                                          bool selected, bool highlighted) {
  source_->draw_item(column, row, canvas, position, size, selected, highlighted);
}

int32_t ControlDropdownList::List::get_column_width(int32_t column) const { return source_->get_column_width(column); }

int32_t ControlDropdownList::List::get_row_count() const { return source_->get_count(); }

int32_t ControlDropdownList::List::get_column_count() const { return source_->get_column_count(); }

void ControlDropdownList::List::on_selection_changed() {
  // When set_current() itself moved the list, the index already matches and the call returns at
  // once, which ends the loop between the two.
  source_->set_current(index());
  ControlGrid::on_selection_changed();
}

ControlDropdownList::ControlDropdownList(Container& container, const std::u16string& name, Kind kind)
    : ControlDropdown(container, name, kind) {}

ControlDropdownList::~ControlDropdownList() = default;

int32_t ControlDropdownList::get_count() const { return static_cast<int32_t>(items_.size()); }

void ControlDropdownList::set_current(int32_t index) {
  if (index == current_) return;
  current_ = index;
  if (list_) {
    list_->set_index(index);
  } else {
    on_selection_changed(this);
  }
}

ControlDropdown::DropdownForm* ControlDropdownList::create_dropdown(Point position, Point size) {
  // Held until the list stands: a skin fault met by the list takes the pop-up with it.
  std::unique_ptr<DropdownForm> form(ControlDropdown::create_dropdown(position, size));
  list_ = std::make_unique<List>(*form, get_string(u"ListKind", u""), *this);
  list_->set_focus();
  list_->set_index(current_);
  // Kept to tell at closing whether the choice changed.
  open_index_ = current_;
  return form.release();
}

void ControlDropdownList::build_later_forms() {
  ControlPanel::build_later_forms();
  // The pop-up with its list, as an opening makes it; the list goes before the pop-up it lies in.
  std::unique_ptr<DropdownForm> form(create_dropdown(Point{}, Point{}));
  list_.reset();
}

void ControlDropdownList::on_cell_click(Control* sender, const CellEvent& cell) {
  if (list_ && sender == list_.get()) close_dropdown();
  ControlDropdown::on_cell_click(sender, cell);
}

void ControlDropdownList::on_selection_changed(Control* sender) {
  if (list_ && sender == list_.get()) return;
  ControlDropdown::on_selection_changed(sender);
}

void ControlDropdownList::on_dropdown_closed(Control* sender) {
  // The base handler may destroy this control; the token has then expired and no member may be
  // touched.
  const auto alive = life();
  ControlDropdown::on_dropdown_closed(sender);
  if (alive.expired() || sender != this) return;
  list_.reset();
  // Opened at 2, moved to 4 and back to 2: nothing is reported.
  if (open_index_ == current_) return;
  open_index_ = -1;
  // Control's version is called directly, past the overrides of the classes in between.
  Control::on_selection_changed(this);
}
