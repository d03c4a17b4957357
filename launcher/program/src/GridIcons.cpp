#include <program/GridIcons.h>

#include <base/core/Text.h>
#include <base/gfx/FocusFrame.h>
#include <base/gfx/PictureRep.h>
#include <base/io/Log.h>

#include <ui/forms/Form.h>
#include <ui/menus/MenuItem.h>
#include <ui/skin/Properties.h>

#include <launcher/IconRef.h>

#include <algorithm>

namespace {

// Rounds toward minus infinity, so that a point left of or above the cell area lies in
// column or row -1, not 0.
int32_t floor_div(int32_t value, int32_t divisor) {
  const int32_t q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The grid.

PanelIcons::GridIcons::GridIcons(Container& container, const std::u16string& name, Kind kind)
    : ControlGrid(container, name, kind) {
  set_gestures(true);
  refresh();
  load_properties();
  update();
}

PanelIcons::GridIcons::~GridIcons() = default;

int32_t PanelIcons::GridIcons::item_count() const {
  const LauncherModel* model = LauncherModel::instance();
  return model != nullptr ? static_cast<int32_t>(model->items().size()) : 0;
}

int32_t PanelIcons::GridIcons::get_item_height(int32_t) const { return cell_size_; }
int32_t PanelIcons::GridIcons::get_column_width(int32_t) const { return cell_size_; }

void PanelIcons::GridIcons::load_properties() {
  ControlGrid::load_properties();
  catched_ = get_picture(u"catched", PictureHandle());
  // Two different defaults come back unchanged only when the skin has no such colour.
  focus_colour_ = get_color(u"Focus", Color{0, 0, 0, 0});
  has_focus_frame_ = focus_colour_ == get_color(u"Focus", Color{255, 255, 255, 255});
  held_colour_ = get_color(u"FocusHeld", Color{0, 0, 0, 0});
  has_held_frame_ = held_colour_ == get_color(u"FocusHeld", Color{255, 255, 255, 255});
  focus_width_ = std::clamp(get_length(u"FocusWidth", get_properties().skin_scale()), 1, 16);
  focus_line_ = std::clamp(get_properties().skin_scale(), 1, 8);
  focus_radius_ = std::clamp(get_length(u"FocusRadius", 0), 0, 32);
  frames_.clear();
  // The skin's frames run on without a gap; the first that is missing or empty ends them.
  for (int32_t n = 0;; ++n) {
    std::u16string property = u"icon";
    append_int(property, n);
    const PictureHandle frame = get_picture(property, PictureHandle());
    if (frame.rep() == nullptr || !frame.rep()->is_loaded() || frame.size() == Point{0, 0}) break;
    frames_.push_back(frame);
  }
  choose_frame(get_icon_size(large_icons_));
}

void PanelIcons::GridIcons::choose_frame(int32_t icon_size) {
  chosen_frame_ = -1;
  for (size_t i = 0; i < frames_.size(); ++i) {
    const int32_t width = frames_[i].size().x;
    if (width > icon_size) continue;
    if (chosen_frame_ < 0 || width > frames_[static_cast<size_t>(chosen_frame_)].size().x) {
      chosen_frame_ = static_cast<int32_t>(i);
    }
  }
}

void PanelIcons::GridIcons::update() {
  get_log().write_text(u"PanelIcons::GridIcons::update()\n");
  held_ = kNoCell;
  const LauncherModel* model = LauncherModel::instance();
  const LauncherSettings* settings = model != nullptr ? &const_cast<LauncherModel*>(model)->settings() : nullptr;
  large_icons_ = settings != nullptr && settings->get_large_icons();
  const int32_t icon_size = get_icon_size(large_icons_);
  cell_size_ = std::max(icon_size + (settings != nullptr ? settings->get_indent() : 0), 1);
  choose_frame(icon_size);

  const int32_t width = size().x - border_min().x - border_max().x - scroll_border_min().x - scroll_border_max().x;
  const int32_t height = size().y - border_min().y - border_max().y;
  const int32_t n = item_count();
  // However narrow the control, there is one column: the rows are counted by it.
  int32_t columns = std::max(width / cell_size_, 1);
  if ((n + columns - 1) / columns > height / cell_size_) {
    columns = std::max((width - scroll_width()) / cell_size_, 1);
  }
  column_count_ = columns;
  row_count_ = (n + columns - 1) / columns;

  const int32_t current = index_of_cell(current_);
  if ((current < 0 || current >= n) && is_focused()) set_current(n > 0 ? GridCell{0, 0} : kNoCell);
  refresh();
}

void PanelIcons::GridIcons::on_model_changed(const LauncherModel::Event& event) {
  if (event.items_changed) update();
}

int32_t PanelIcons::GridIcons::index_of_cell(GridCell cell) const {
  if (cell.column < 0 || cell.column >= column_count_ || cell.row < 0) return -1;
  return cell.column + cell.row * column_count_;
}

GridCell PanelIcons::GridIcons::cell_of_index(int32_t index) const {
  const int32_t columns = std::max(column_count_, 1);
  return GridCell{index % columns, index / columns};
}

GridCell PanelIcons::GridIcons::cell_at_point(Point point, bool clamp) {
  // The painter's corner: the cells are drawn from there, inside the grid's borders.
  const Point origin = painter().position();
  const GridCell cell{floor_div(point.x - origin.x, cell_size_),
                      floor_div(point.y - origin.y, cell_size_) + first_visible_row()};
  if (!clamp) return cell;
  const int32_t index = index_of_cell(cell);
  return index >= 0 && index < item_count() ? cell : kNoCell;
}

void PanelIcons::GridIcons::on_selection_changed() {
  ControlGrid::on_selection_changed();
  get_log().write_text(u"on_selection_changed\n");
}

void PanelIcons::GridIcons::draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size,
                                      bool selected, bool highlighted) {
  const bool held = held_ == GridCell{column, row};
  (held ? catched_ : get_item_style(selected, highlighted).picture).draw(canvas, position, size);
  const int32_t index = column + row * column_count_;
  LauncherModel* model = LauncherModel::instance();
  if (model != nullptr && index >= 0 && index < item_count()) {
    const auto& item = model->items()[static_cast<size_t>(index)];
    const Point icon = item->get_icon_size(large_icons_);
    const Point at = position + Point{(size.x - icon.x) / 2, (size.y - icon.y) / 2};
    if (!item->draw_icon(canvas, at, large_icons_) && chosen_frame_ >= 0) {
      const PictureHandle& frame = frames_[static_cast<size_t>(chosen_frame_)];
      const Point extent = frame.size();
      frame.draw(canvas, position + Point{(size.x - extent.x) / 2, (size.y - extent.y) / 2}, extent);
    }
  }
  // Over the icon, in the gap around it or over its edge where the gap is narrow: under it, an
  // icon of the selection's colour would hide the selection. The held cell, which is also the
  // current one, keeps the look of a held item.
  if (held ? has_held_frame_ : selected && has_focus_frame_)
    draw_selection_frame(canvas, position, size, focus_width_, focus_line_, focus_radius_,
                         held ? held_colour_ : focus_colour_);
}

bool PanelIcons::GridIcons::on_key_down(KeyCode key) {
  const int32_t n = item_count();
  if (n == 0) return false;
  const int32_t index = index_of_cell(current_);
  if (index < 0 || index >= n) {
    set_current(GridCell{0, 0});
    invalidate();
    return true;
  }
  // The context key hangs the current item's menu from its cell's bottom-left corner: placed as
  // for the pen (centred above the point) it would be pushed into the screen's corner on the
  // first row, over the title and the icons. A cell scrolled out of sight gives the nearest edge.
  if (key == kKeyContextmenu) {
    const Point area = painter().position(), extent = painter().size();
    Point corner = area + Point{current_.column * cell_size_, (current_.row - first_visible_row() + 1) * cell_size_};
    corner.y = std::clamp(corner.y, area.y, area.y + std::max(extent.y, 0));
    open_menu(index, corner, 0, 0);
    return true;
  }
  if (key == kKeyEnter) {
    held_ = held_ == kNoCell ? current_ : kNoCell;
    invalidate();
    return true;
  }
  int32_t target = index;
  switch (key) {
    case kKeyLeft:
      target = index - 1;
      break;
    case kKeyRight:
      target = index + 1;
      break;
    case kKeyUp:
      target = index - column_count_;
      break;
    case kKeyDown:
      target = index + column_count_;
      break;
    default:
      break;
  }
  target = std::clamp(target, 0, n - 1);
  const GridCell next = cell_of_index(target);
  // Down on the last row goes on to the panel, which moves to the next control.
  if (key == kKeyDown && next.row == current_.row && held_ == kNoCell) return false;
  if (held_ != kNoCell) {
    held_ = next;
    LauncherModel::instance()->move_item(index, target);
  }
  set_current(next);
  ensure_row_visible(next.row);
  invalidate();
  return true;
}

void PanelIcons::GridIcons::on_pointer_down(Point point, bool double_click) {
  held_ = cell_at_point(point, true);
  if (held_ != kNoCell) {
    set_current(held_);
    ensure_row_visible(held_.row);
    invalidate();
    return;
  }
  // A press on empty space or a scroll bar: the grid handles it, the current item stays.
  const GridCell before = current_;
  ControlGrid::on_pointer_down(point, double_click);
  set_current(before);
}

void PanelIcons::GridIcons::on_pointer_move(Point point) {
  const GridCell before = current_;
  if (held_ == kNoCell) {
    ControlGrid::on_pointer_move(point);
    set_current(before);
    return;
  }
  const int32_t n = item_count();
  const int32_t from = index_of_cell(held_);
  const GridCell cell = cell_at_point(point, false);
  const int32_t to = index_of_cell(cell);
  if (to >= n) {
    // Beyond the last item: the item goes last and the move ends.
    LauncherModel::instance()->move_item(from, n - 1);
    held_ = kNoCell;
    set_current(kNoCell);
    invalidate();
  } else if (to == from || to < 0) {
    ControlGrid::on_pointer_move(point);
    set_current(before);
  } else {
    LauncherModel::instance()->move_item(from, to);
    held_ = cell;
    set_current(cell);
    invalidate();
  }
}

void PanelIcons::GridIcons::on_pointer_up(Point point, bool double_click) {
  held_ = kNoCell;
  invalidate();
  ControlGrid::on_pointer_up(point, double_click);
}

void PanelIcons::GridIcons::on_context_menu(const CellEvent& event) {
  // Above the pen, so that the hand lifting off does not cover it.
  open_menu(index_of_cell(GridCell{event.column, event.row}), event.point, 1, 2);
}

void PanelIcons::GridIcons::open_menu(int32_t index, Point point, int32_t horizontal, int32_t vertical) {
  LauncherModel* model = LauncherModel::instance();
  if (model == nullptr || index < 0 || index >= item_count()) return;
  auto* form = dynamic_cast<MenuHost*>(get_form());
  if (form == nullptr) return;
  const Item* picked = &*model->items()[static_cast<size_t>(index)];
  MenuItem root(u"menuPopup", u"menuPopup");
  MenuItem name(u"name", menu_text_of_name(picked->get_name()));
  name.enabled = false;
  name.separator_after = true;
  root.children.add(name);
  root.children.add(MenuItem(u"mitRemove", translate(u"mitRemove")));
  const std::u16string chosen = track_popup_menu(*form, root, point, horizontal, vertical);
  // The menu ran a loop of its own: only the item it was opened for is removed.
  if (chosen != u"mitRemove" || index >= item_count() || &*model->items()[static_cast<size_t>(index)] != picked) return;
  if (model->remove_item(index)) update();
}

void PanelIcons::GridIcons::on_focus_in() {
  ControlGrid::on_focus_in();
  set_current(item_count() > 0 ? GridCell{0, 0} : kNoCell);
  ensure_row_visible(0);
}

void PanelIcons::GridIcons::on_focus_out() {
  ControlGrid::on_focus_out();
  held_ = kNoCell;
  set_current(kNoCell);
}

// ---------------------------------------------------------------------------------------------
// The panel.

PanelIcons::PanelIcons(Container& container, const std::u16string& name, Kind kind)
    : Panel(container, name, kind), list_icon_(inner(), u"listIcon", kKindNamed) {}

PanelIcons::~PanelIcons() = default;
