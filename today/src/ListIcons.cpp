#include <today/ListIcons.h>

#include <base/core/Text.h>
#include <launcher/IconRef.h>
#include <today/Gauges.h>
#include <today/IconCatalogue.h>
#include <today/TodayControls.h>
#include <ui/forms/Form.h>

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

void fill_rows(std::vector<Point>& cells, std::vector<int32_t>& widths, const std::vector<int32_t>& limits, int32_t gap,
               int32_t right) {
  const size_t n = std::min({cells.size(), widths.size(), limits.size()});
  for (size_t first = 0, end = 0; first < n; first = end) {
    end = first + 1;
    while (end < n && cells[end].y == cells[first].y) ++end;
    int64_t spare = int64_t{right} - 1 - (int64_t{cells[end - 1].x} + widths[end - 1]);
    // Each pass gives every cell with room an even share; a pass either uses the spare up to
    // less than one pixel a cell or fills a cell to its limit, so the passes stay few.
    for (size_t pass = 0; spare > 0 && pass <= 2 * (end - first); ++pass) {
      int64_t open = 0;
      for (size_t i = first; i < end; ++i) open += widths[i] < limits[i];
      if (open == 0) break;
      const int64_t share = std::max<int64_t>(1, spare / open);
      for (size_t i = first; i < end && spare > 0; ++i) {
        const int64_t grow = std::min({share, int64_t{limits[i]} - widths[i], spare});
        if (grow <= 0) continue;
        widths[i] += static_cast<int32_t>(grow);
        spare -= grow;
      }
    }
    for (size_t i = first + 1; i < end; ++i) cells[i].x = cells[i - 1].x + widths[i - 1] + gap;
  }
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

  skin_focus_colour_ = skin_colour(*this, u"Focus", focus_colour_);
  has_focus_fill_ = skin_colour(*this, u"FocusFill", focus_fill_);
  // Lengths of the skin's design, scaled, so that they are drawn for the skin's scale; bounded,
  // and the margin never narrower than the frame, which would then lie on the icon.
  focus_width_ = limit_to_range(get_length(u"FocusWidth", 1), 1, 8);
  focus_radius_ = limit_to_range(get_length(u"FocusRadius", 1), 0, 16);
  focus_margin_ = limit_to_range(get_length(u"FocusMargin", 0), focus_width_, 16);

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
  if (!skin_focus_colour_) focus_colour_ = query_today_text_colour(form_);
  if (!model_.load()) return false;
  const int32_t n = static_cast<int32_t>(model_.items().size());
  if (n == 0) {
    // Nothing may point at the items that are gone: no cells to tap, no selection to start.
    cells_.clear();
    widths_.clear();
    selected_ = -1;
    invalidate();
    return true;
  }
  const int32_t icon_size = get_icon_size(model_.large_icons());
  row_height_ = icon_size + 2 * focus_margin_ + model_.indent();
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
  std::vector<int32_t> limits;
  widths_.clear();
  for (const auto& item : model_.items()) {
    const int32_t icon = std::max(0, item->get_icon_size(large).x);
    const int32_t width = icon + 2 * focus_margin_;
    widths_.push_back(width);
    // A gauge may grow to twice its picture's width; past that a bar says no more.
    limits.push_back(dynamic_cast<const ItemAplInd*>(item.get()) ? width + icon : width);
  }
  const int32_t right = position().x + size().x;
  cells_ = layout_cells(position(), right, widths_, model_.indent(), row_height_);
  fill_rows(cells_, widths_, limits, model_.indent(), right);
  if (!cells_.empty()) invalidate();
}

void ListIcons::set_rect(Point position, Point size) {
  Control::set_rect(position, size);
  layout();
}

Point ListIcons::get_design_size() const {
  if (!is_visible() || cells_.empty()) return Point{0, 0};
  return Point{size().x, cells_.back().y + row_height_};
}

void ListIcons::on_focus_in() {
  selected_ = model_.items().empty() ? -1 : 0;
  invalidate();
}

void ListIcons::on_focus_out() {
  selected_ = -1;
  invalidate();
}

void ListIcons::paint(CanvasHolder& canvas, Point, Point) {
  if (!is_visible()) return;
  const bool large = model_.large_icons();
  const size_t n = std::min({cells_.size(), widths_.size(), model_.items().size()});
  const int32_t box_height = row_height_ - model_.indent();
  for (size_t i = 0; i < n; ++i) {
    const Item& item = *model_.items()[i];
    const Point cell = cells_[i];
    const Point box{widths_[i], box_height};
    // The selection goes under the icon: its fill is the icon's background.
    if (static_cast<int32_t>(i) == selected_)
      draw_focus_frame(canvas, cell, box, focus_width_, focus_radius_, focus_colour_,
                       has_focus_fill_ ? &focus_fill_ : nullptr);
    const Point icon = item.get_icon_size(large);
    if (const auto* gauge = dynamic_cast<const ItemAplInd*>(&item)) {
      gauge->draw_gauge(canvas, Point{cell.x + focus_margin_, cell.y + (box.y - icon.y) / 2}, box.x - 2 * focus_margin_,
                        large);
      continue;
    }
    const Point at{cell.x + (box.x - icon.x) / 2, cell.y + (box.y - icon.y) / 2};
    if (!item.draw_icon(canvas, at, large) && fallback_ != -1) {
      const PictureHandle& spare = icon_pictures_[static_cast<size_t>(fallback_)];
      const Point s = spare.size();
      spare.draw(canvas, Point{cell.x + (box.x - s.x) / 2, cell.y + (box.y - s.y) / 2}, s);
    }
  }
}

void ListIcons::launch(size_t index) {
  // Item::launch answers 0 when it handed the start over; anything else clears the selection.
  if (model_.items()[index]->launch() != 0) selected_ = -1;
  invalidate();
}

bool ListIcons::on_key_down(KeyCode key) {
  const int32_t n = static_cast<int32_t>(std::min({cells_.size(), widths_.size(), model_.items().size()}));
  if (n == 0) return false;
  if (selected_ >= n) selected_ = n - 1;
  if (selected_ < 0) {
    selected_ = 0;
    invalidate();
    return true;
  }
  if (key == KEY_ENTER) {
    launch(static_cast<size_t>(selected_));
    return true;
  }
  int32_t target = selected_;
  switch (key) {
    case KEY_RIGHT:
      target = selected_ + 1;
      break;
    case KEY_LEFT:
      target = selected_ - 1;
      break;
    case KEY_DOWN:
    case KEY_UP:
      target = vertical_target(cells_, widths_, model_.indent(), row_height_, selected_, key == KEY_DOWN);
      break;
    default:
      break;
  }
  target = limit_to_range(target, 0, n - 1);
  if ((key == KEY_DOWN || key == KEY_UP) &&
      cells_[static_cast<size_t>(target)].y == cells_[static_cast<size_t>(selected_)].y)
    return false;
  if (key == KEY_LEFT && target == selected_) {
    container().move_focus(false);
    return true;
  }
  selected_ = target;
  invalidate();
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
