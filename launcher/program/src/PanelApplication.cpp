/*
 * The add-items list: a grid with a tick column and a title column that shows one group's
 * candidates at a time. A source for each group is made at the start and kept, so ticks survive a
 * switch to another group and back. The model's group event chooses the source in view, and ticks
 * stay in the sources until commit() passes them to the model.
 */
#include <program/PanelApplication.h>

#include <ui/skin/Properties.h>

#include <base/gfx/Style.h>

#include <algorithm>

namespace {

// The tick column leaves a fifth of the wider tick picture as room.
int32_t tick_width(const PictureHandle& picture) { return static_cast<int32_t>(1.2 * picture.size().x); }

}  // namespace

PanelApplication::ListApplication::ListApplication(Container& container, const std::u16string& name, Kind kind)
    : ControlGrid(container, name, kind) {
  // The groups walk the user's folders as they are made: a skin check builds the list without
  // them (Control.h).
  if (!get_properties().is_skin_check()) {
    for (size_t group = 0; group < kGroupCount; ++group) sources_[group] = kAddItemsGroups[group].make_source();
  }
  // Null in a skin check, which is why counting, drawing and toggling test it first.
  current_ = sources_[kGroupPrograms].get();
  refresh();
  load_properties();
  // Repeated because load_properties() has set the tick column's width since the first refresh.
  refresh();
}

PanelApplication::ListApplication::~ListApplication() = default;

int32_t PanelApplication::ListApplication::get_row_count() const { return current_ ? current_->count() : 0; }

int32_t PanelApplication::ListApplication::get_column_width(int32_t column) const {
  return column == 0 ? tick_column_width_ : -1;
}

void PanelApplication::ListApplication::load_properties() {
  ticked_ = get_picture(u"checked", PictureHandle());
  unticked_ = get_picture(u"empty", PictureHandle());
  // The wider picture decides, so ticking a row never changes the column. Pictures 12 and 16 wide
  // give 14 and 19 after truncation, hence a column of 19.
  tick_column_width_ = std::max(tick_width(unticked_), tick_width(ticked_));
  ControlGrid::load_properties();
}

void PanelApplication::ListApplication::on_model_changed(const LauncherModel::Event& event) {
  if (!event.group_changed) return;
  // A key that matches no group finds the programs group, so the index stays within the array.
  current_ = sources_[find_add_items_group(LauncherModel::instance()->settings().get_group())].get();
  refresh();
}

void PanelApplication::ListApplication::toggle_row(int32_t row) {
  // Row -1, which on_focus_out sets, is ignored here.
  if (!current_ || row < 0 || row >= current_->count()) return;
  current_->set_checked(row, !current_->is_checked(row));
  invalidate();
}

void PanelApplication::ListApplication::commit() {
  // Covers the groups not in view as well. A source whose scan did not complete leaves the model's
  // items as they are.
  for (const std::unique_ptr<GroupSource>& source : sources_) source->commit();
}

void PanelApplication::ListApplication::draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position,
                                                  Point size, bool selected, bool highlighted) {
  if (!current_) return;
  const Style& style = get_item_style(selected, highlighted);
  // Drawn before the row is checked, so a cell beyond the last row still gets its background.
  style.picture.draw(canvas, position, size);
  if (row < 0 || row >= current_->count()) return;
  if (column == 0) {
    const PictureHandle& tick = current_->is_checked(row) ? ticked_ : unticked_;
    const Point tick_size = tick.size();
    // Centres the picture: one 16 wide in a cell of 19 starts 1 pixel in.
    tick.draw(canvas, position + Point{(size.x - tick_size.x) / 2, (size.y - tick_size.y) / 2}, tick_size);
  } else if (column == 1) {
    style.font.draw_text_ellipsis(canvas, style.color, current_->get_text(row), position, size, 0, 1);
  }
}

void PanelApplication::ListApplication::on_cell_clicked(const CellEvent& event) {
  // A click on the title leaves the tick alone.
  if (event.column == 0) toggle_row(event.row);
}

bool PanelApplication::ListApplication::on_key_down(KeyCode key) {
  const int32_t rows = get_row_count();
  switch (key) {
    case kKeyEnter:
      toggle_row(index_);
      return true;
    case kKeyUp:
      // Up on the first row and Down on the last are declined, so the key can leave the list for
      // the panel around it.
      if (index_ == 0) return false;
      break;
    case kKeyDown:
      if (index_ == rows - 1) return false;
      break;
    case kKeyLeft:
      set_index(0);
      return true;
    case kKeyRight:
      set_index(rows - 1);
      return true;
    default:
      break;
  }
  return ControlGrid::on_key_down(key);
}

void PanelApplication::ListApplication::on_focus_in() {
  ControlGrid::on_focus_in();
  // Entering the list starts at the first row, wherever it was left.
  set_index(0);
}

void PanelApplication::ListApplication::on_focus_out() {
  ControlGrid::on_focus_out();
  set_index(-1);
}

// ---------------------------------------------------------------------------------------------

PanelApplication::PanelApplication(Container& container, const std::u16string& name, Kind kind)
    : Panel(container, name, kind), list_application_(inner(), u"listApplication", kKindNamed) {}

PanelApplication::~PanelApplication() = default;
