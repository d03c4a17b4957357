#include <today/ListIcons.h>

#include <base/core/Text.h>
#include <launcher/IconCatalogue.h>
#include <launcher/IconRef.h>
#include <today/Gauges.h>
#include <today/TodayControls.h>
#include <ui/forms/Form.h>
#include <ui/skin/Properties.h>

#include <algorithm>
#include <cstdlib>

namespace today {

namespace {

// True, with the colour, when the skin gives the control one under that name.
bool skin_colour(const Control& control, const std::u16string& name, Color& colour) {
  // Two different defaults come back unchanged only when the skin has no such colour.
  const Color found = control.get_color(name, Color{0, 0, 0, 0});
  if (found != control.get_color(name, Color{255, 255, 255, 255})) return false;
  colour = found;
  return true;
}

// The item as a gauge, or null: asked of every item at each layout and paint, so the kind is
// looked at before the cast.
const ItemAplInd* as_gauge(const Item& item) {
  return item.get_type() == Item::kAplInd ? dynamic_cast<const ItemAplInd*>(&item) : nullptr;
}

}  // namespace

int32_t limit_to_range(int32_t value, int32_t low, int32_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

std::vector<Point> layout_cells(Point origin, int32_t right, const std::vector<int32_t>& widths, int32_t gap,
                                int32_t row_height) {
  std::vector<Point> cells(widths.size());
  if (widths.empty()) return cells;
  cells[0] = origin;
  int32_t x = origin.x + widths[0] + gap;
  int32_t y = origin.y;
  for (size_t i = 1; i < widths.size(); ++i) {
    if (x + widths[i] >= right) {
      y += row_height;
      x = origin.x;
    }
    cells[i] = Point{x, y};
    x += widths[i] + gap;
  }
  return cells;
}

CellDrawing cell_drawing(Point cell, Point icon, int32_t gap, int32_t row_height, int32_t margin) {
  const int32_t cell_width = std::max(row_height, icon.x + gap);
  CellDrawing d;
  d.icon = Point{cell.x + (cell_width - icon.x) / 2, cell.y + (row_height - icon.y) / 2};
  // The next cell begins where this icon's gap ends, which for a narrow icon lies before the
  // end of its row-wide cell.
  const int32_t left = cell.x, right = cell.x + std::min(cell_width, icon.x + gap);
  const int32_t top = cell.y, bottom = cell.y + row_height;
  int32_t x0 = std::clamp(d.icon.x - margin, left, right), x1 = std::clamp(d.icon.x + icon.x + margin, left, right);
  int32_t y0 = std::clamp(d.icon.y - margin, top, bottom), y1 = std::clamp(d.icon.y + icon.y + margin, top, bottom);
  if (icon.x <= 0 || icon.y <= 0 || x1 <= x0 || y1 <= y0) x0 = left, x1 = right, y0 = top, y1 = bottom;
  d.selection_position = Point{x0, y0};
  d.selection_size = Point{x1 - x0, y1 - y0};
  return d;
}

int32_t span_overlap(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::max<int32_t>(0, std::min(b, d) - std::max(a, c));
}

int32_t vertical_target(const std::vector<Point>& cells, const std::vector<int32_t>& widths, int32_t gap,
                        int32_t row_height, int32_t selected, bool down) {
  const int32_t n = static_cast<int32_t>(std::min(cells.size(), widths.size()));
  if (selected < 0 || selected >= n) return selected;
  const Point origin = cells[static_cast<size_t>(selected)];
  const int32_t a = origin.x;
  const int32_t b = origin.x + widths[static_cast<size_t>(selected)] + gap;
  const int32_t height = down ? origin.y + row_height : origin.y - row_height;
  const int32_t first = down ? selected + 1 : 0;
  const int32_t end = down ? n : selected;
  for (int32_t i = first; i < end; ++i) {
    const Point cell = cells[static_cast<size_t>(i)];
    if (cell.y > height || height >= cell.y + row_height) continue;
    if (span_overlap(a, b, cell.x, cell.x + widths[static_cast<size_t>(i)] + gap) >= row_height / 2) return i;
  }
  return down ? n - 1 : 0;
}

ListIcons::ListIcons(Form& form, const std::u16string& name, Kind kind) : Control(form, name, kind), form_(form) {
  ListIcons::load_properties();
  reload();
}

ListIcons::~ListIcons() = default;

void ListIcons::load_properties() {
  set_gauge_fonts(get_font(u"font_16", FontHandle()), get_font(u"font_32", FontHandle()),
                  get_font(u"font_64", FontHandle()));

  if (IconCatalogue* store = IconCatalogue::instance()) {
    // The skin names the backlight family "Highlight"; the items know it as "Backlight".
    static const char16_t* const kFamilies[][2] = {{u"Battery", u"Battery"},
                                                   {u"ROM", u"ROM"},
                                                   {u"RAM", u"RAM"},
                                                   {u"Storage", u"Storage"},
                                                   {u"Highlight", u"Backlight"}};
    for (const auto& family : kFamilies) {
      for (const char16_t* size : {u"16", u"32", u"64"}) {
        for (const char16_t* state : {u"_empty", u"_full"}) {
          const std::u16string suffix = std::u16string(u"_") + size + state;
          store->add(family[1] + suffix, get_picture(family[0] + suffix, PictureHandle()));
        }
      }
    }
  }

  // The selection's margin and the spare pictures go into every cell's bounds.
  laid_out_width_ = -1;
  skin_focus_colour_ = skin_colour(*this, u"Focus", focus_colour_);
  has_focus_fill_ = skin_colour(*this, u"FocusFill", focus_fill_);
  // Lengths of the skin's design, scaled, so that they are drawn for the skin's scale; bounded.
  // The gap may leave the margin less room than the frame needs: the frame is then drawn over
  // the icon's edge rather than hidden under it.
  focus_width_ = limit_to_range(get_length(u"FocusWidth", 1), 1, 8);
  // The line that parts the frame from the icon: one pixel of the skin's design.
  focus_line_ = limit_to_range(get_properties().skin_scale(), 1, 8);
  focus_radius_ = limit_to_range(get_length(u"FocusRadius", 1), 0, 16);
  focus_margin_ = limit_to_range(get_length(u"FocusMargin", 0), 0, 16);

  icon_pictures_.clear();
  for (int32_t i = 0;; ++i) {
    std::u16string name = u"icon";
    append_int(name, i);
    PictureHandle picture = get_picture(name, PictureHandle());
    if (!picture.rep() || picture.size() == Point{0, 0}) break;
    icon_pictures_.push_back(picture);
  }
}

bool ListIcons::reload() {
  if (!skin_focus_colour_) {
    const Color colour = query_today_text_colour(form_);
    if (colour != focus_colour_) {
      focus_colour_ = colour;
      invalidate_item(selected_);
    }
  }
  if (!model_.load()) return false;
  const int32_t n = static_cast<int32_t>(model_.items().size());
  if (n == 0) {
    // Nothing may point at the items that are gone: no cells to tap, no selection to start.
    cells_.clear();
    widths_.clear();
    gauges_.clear();
    bound_positions_.clear();
    bound_sizes_.clear();
    selected_ = -1;
    invalidate();
    return true;
  }
  const int32_t icon_size = get_icon_size(model_.large_icons());
  row_height_ = icon_size + model_.indent();
  fallback_ = -1;
  int32_t best = 0;
  for (size_t i = 0; i < icon_pictures_.size(); ++i) {
    const int32_t extent = icon_pictures_[i].size().x + model_.indent();
    if (best < extent && extent <= icon_size) {
      fallback_ = static_cast<int32_t>(i);
      best = extent;
    }
  }
  // With a wide gap none fits beside it: the widest that fits the icon alone, so that an item
  // without an icon of its own still shows where a tap starts it.
  for (size_t i = 0; fallback_ == -1 && i < icon_pictures_.size(); ++i) {
    const int32_t width = icon_pictures_[i].size().x;
    if (width <= icon_size && width > best) best = width;
  }
  for (size_t i = 0; fallback_ == -1 && best > 0 && i < icon_pictures_.size(); ++i) {
    if (icon_pictures_[i].size().x == best) fallback_ = static_cast<int32_t>(i);
  }
  if (selected_ >= n) selected_ = n - 1;
  layout();
  return true;
}

void ListIcons::layout() {
  const bool large = model_.large_icons();
  const auto& items = model_.items();
  // Asked once per item: an icon's size may cost a look-up in the system.
  std::vector<Point> icons;
  icons.reserve(items.size());
  widths_.clear();
  for (const auto& item : items) {
    icons.push_back(item->get_icon_size(large));
    widths_.push_back(std::max(0, icons.back().x));
  }
  cells_ = layout_cells(position(), position().x + size().x, widths_, model_.indent(), row_height_);
  laid_out_at_ = position();
  laid_out_width_ = size().x;

  gauges_.clear();
  bound_positions_.assign(cells_.size(), Point{});
  bound_sizes_.assign(cells_.size(), Point{});
  for (size_t i = 0; i < cells_.size(); ++i) {
    const Item& item = *items[i];
    const Point cell = cells_[i];
    const Point icon = icons[i];
    const CellDrawing d = cell_drawing(cell, icon, model_.indent(), row_height_, focus_margin_);
    // An icon may draw beyond the size it states, up to a row; a gauge draws both its pictures.
    Point drawn{std::max(icon.x, row_height_), std::max(icon.y, row_height_)};
    if (const ItemAplInd* gauge = as_gauge(item)) {
      gauges_.push_back(i);
      const Point both = gauge->get_drawn_size(large);
      drawn = Point{std::max(drawn.x, both.x), std::max(drawn.y, both.y)};
    }
    const int32_t cell_width = std::max(row_height_, icon.x + model_.indent());
    Point start{std::min({cell.x, d.icon.x, d.selection_position.x}),
                std::min({cell.y, d.icon.y, d.selection_position.y})};
    Point end{std::max({cell.x + cell_width, d.icon.x + drawn.x, d.selection_position.x + d.selection_size.x}),
              std::max({cell.y + row_height_, d.icon.y + drawn.y, d.selection_position.y + d.selection_size.y})};
    if (fallback_ != -1) {
      const Point s = icon_pictures_[static_cast<size_t>(fallback_)].size();
      const Point at{cell.x + (row_height_ - s.x) / 2, cell.y + (row_height_ - s.y) / 2};
      start = Point{std::min(start.x, at.x), std::min(start.y, at.y)};
      end = Point{std::max(end.x, at.x + s.x), std::max(end.y, at.y + s.y)};
    }
    bound_positions_[i] = start;
    bound_sizes_[i] = end - start;
  }
  if (!cells_.empty()) invalidate();
}

bool ListIcons::item_bounds(size_t index, Point& position, Point& size) const {
  if (index >= bound_positions_.size()) return false;
  position = bound_positions_[index];
  size = bound_sizes_[index];
  return true;
}

bool ListIcons::invalidate_item(int32_t index) {
  Point p, s;
  if (index < 0 || !is_visible() || !item_bounds(static_cast<size_t>(index), p, s)) return false;
  FormHost* form = get_form();
  if (!form) return false;
  form->invalidate(p, s);
  return true;
}

void ListIcons::refresh_gauges() {
  const bool large = model_.large_icons();
  const auto& items = model_.items();
  GaugeViews now(large);
  for (size_t i : gauges_) {
    if (i >= items.size()) continue;
    const ItemAplInd* gauge = as_gauge(*items[i]);
    // One still waiting for its repaint is not measured nor asked for again.
    if (gauge == nullptr || gauge->repaint_pending() || !gauge->moved(now.of(*gauge))) continue;
    if (invalidate_item(static_cast<int32_t>(i))) gauge->set_repaint_pending();
  }
}

void ListIcons::set_rect(Point position, Point size) {
  Control::set_rect(position, size);
  if (position == laid_out_at_ && size.x == laid_out_width_) {
    if (!cells_.empty()) invalidate();
    return;
  }
  layout();
}

Point ListIcons::get_design_size() const {
  if (!is_visible() || cells_.empty()) return Point{0, 0};
  return Point{size().x, cells_.back().y + row_height_};
}

void ListIcons::on_focus_in() {
  const int32_t old = selected_;
  selected_ = model_.items().empty() ? -1 : 0;
  invalidate_item(old);
  invalidate_item(selected_);
}

void ListIcons::on_focus_out() {
  invalidate_item(selected_);
  selected_ = -1;
}

void ListIcons::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  if (!is_visible()) return;
  const bool large = model_.large_icons();
  const size_t n = std::min({cells_.size(), widths_.size(), model_.items().size(), bound_positions_.size()});
  const Point clip_end = clip_position + clip_size;
  Measurements now;
  for (size_t i = 0; i < n; ++i) {
    // Only what the repainted area touches: the rest of the list is on the screen already.
    const Point bound = bound_positions_[i], bound_end = bound + bound_sizes_[i];
    if (bound.x >= clip_end.x || bound.y >= clip_end.y || bound_end.x <= clip_position.x ||
        bound_end.y <= clip_position.y)
      continue;
    const Item& item = *model_.items()[i];
    const Point cell = cells_[i];
    const ItemAplInd* gauge = as_gauge(item);
    const bool whole = bound.x >= clip_position.x && bound.y >= clip_position.y && bound_end.x <= clip_end.x &&
                       bound_end.y <= clip_end.y;
    // A gauge drawn in part with a new value would stay torn: the next refresh repaints it.
    const bool torn = gauge != nullptr && !whole && gauge->moved(large, now.of(gauge->id()));
    const CellDrawing d = cell_drawing(cell, item.get_icon_size(large), model_.indent(), row_height_, focus_margin_);
    const bool selected = static_cast<int32_t>(i) == selected_;
    // The fill goes under the icon as its background; the frame over it, so that a gap too
    // narrow for the margin still leaves the frame in sight, and an icon of the frame's colour
    // stays apart from it.
    if (selected && has_focus_fill_)
      draw_focus_frame(canvas, d.selection_position, d.selection_size, focus_width_, focus_radius_, focus_fill_,
                       &focus_fill_);
    if (gauge != nullptr) {
      gauge->draw_gauge(canvas, d.icon, large, now.of(gauge->id()));
    } else if (!item.draw_icon(canvas, d.icon, large) && fallback_ != -1) {
      const PictureHandle& spare = icon_pictures_[static_cast<size_t>(fallback_)];
      const Point s = spare.size();
      spare.draw(canvas, Point{cell.x + (row_height_ - s.x) / 2, cell.y + (row_height_ - s.y) / 2}, s);
    }
    if (selected)
      draw_selection_frame(canvas, d.selection_position, d.selection_size, focus_width_, focus_line_, focus_radius_,
                           focus_colour_);
    if (torn) gauge->forget_shown();
  }
}

void ListIcons::launch(size_t index) {
  const int32_t old = selected_;
  // Item::launch answers 0 when it handed the start over; anything else clears the selection.
  if (model_.items()[index]->launch() != 0) selected_ = -1;
  invalidate_item(old);
  invalidate_item(static_cast<int32_t>(index));
}

bool ListIcons::on_key_down(KeyCode key) {
  const int32_t n = static_cast<int32_t>(std::min({cells_.size(), widths_.size(), model_.items().size()}));
  if (n == 0) return false;
  if (selected_ >= n) selected_ = n - 1;
  if (selected_ < 0) {
    selected_ = 0;
    invalidate_item(0);
    return true;
  }
  if (key == kKeyEnter) {
    launch(static_cast<size_t>(selected_));
    return true;
  }
  int32_t target = selected_;
  switch (key) {
    case kKeyRight:
      target = selected_ + 1;
      break;
    case kKeyLeft:
      target = selected_ - 1;
      break;
    case kKeyDown:
    case kKeyUp:
      target = vertical_target(cells_, widths_, model_.indent(), row_height_, selected_, key == kKeyDown);
      break;
    default:
      break;
  }
  target = limit_to_range(target, 0, n - 1);
  if ((key == kKeyDown || key == kKeyUp) &&
      cells_[static_cast<size_t>(target)].y == cells_[static_cast<size_t>(selected_)].y)
    return false;
  if (key == kKeyLeft && target == selected_) {
    container().move_focus(false);
    return true;
  }
  invalidate_item(selected_);
  selected_ = target;
  invalidate_item(selected_);
  return true;
}

void ListIcons::on_pointer_down(Point point, bool) { pen_down_ = point; }

void ListIcons::on_pointer_up(Point point, bool) {
  if (std::abs(point.x - pen_down_.x) <= 3 && std::abs(point.y - pen_down_.y) <= 3) {
    const size_t n = std::min({cells_.size(), widths_.size(), model_.items().size()});
    for (size_t i = 0; i < n; ++i) {
      const Point cell = cells_[i];
      const int32_t right = cell.x + widths_[i] + model_.indent();
      if (cell.y < point.y && point.y < cell.y + row_height_ && cell.x < point.x && point.x < right) {
        launch(i);
        break;
      }
    }
  }
  pen_down_ = Point{0, 0};
}

}  // namespace today
