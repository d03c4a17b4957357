/*
 * Provides a scrollable table whose rows, columns and drawing come from the methods of a concrete
 * grid. set_rect() turns the column widths into column_offsets_ and sets both scroll bars;
 * painting, hit testing and the cell rectangles work from these, so refresh() has to follow a
 * change of the row or column count. The nested Painter covers the cell area: it maps a pointer
 * position to a cell, tracks presses and the highlight, and calls the grid's handlers. The grid
 * itself handles keys, with a held Enter opening the context menu of the selected cell.
 */
#include <ui/controls/list/ControlGrid.h>

#include <base/io/Log.h>

#include <ui/controls/button/ControlButton.h>

#include <algorithm>
#include <limits>

namespace {

// Long enough to tell a held action key from a press.
constexpr double kLongPressSeconds = 0.5;
// Rows a wheel step scrolls.
constexpr int64_t kWheelRows = 3;

// Sums are made in 64 bits and stop at the int32 limits here instead of wrapping.
int32_t clamp32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The cell area.

ControlGrid::Painter::Painter(ControlGrid& grid) : Control(grid.inner(), std::u16string(), kKindCode), grid_(grid) {}

// Turns a point into the area, column, row and place in the cell under it. The parts are found
// independently, so a point in no area can still carry a row; callers that need a real cell ask
// on_cell().
ControlGrid::Painter::Hit ControlGrid::Painter::map(Point point) {
  Hit hit;
  const Point p = point - position();
  const int32_t header = grid_.header_height();
  const int32_t height = grid_.row_height();
  const int32_t first = grid_.first_visible_row();
  const int32_t rows = grid_.get_row_count();
  if (p.y < 0) {
    hit.area = kAreaNone;
  } else if (p.y < header) {
    hit.area = kAreaHeader;
  } else if (p.y < size().y) {
    hit.area = kAreaCells;
  }
  if (p.x >= 0) {
    const int64_t x = static_cast<int64_t>(p.x) + grid_.horizontal_bar().get_position();
    const std::vector<int32_t>& offsets = grid_.column_offsets_;
    // The offsets ascend: the column is the last whose start is not beyond x.
    auto after = std::upper_bound(offsets.begin(), offsets.end(), x);
    // With offsets 0, 40, 240 an x of 40 finds 240 and gives column 1 with in_cell.x 0. An x of
    // 240 or more finds the end and sets no column.
    if (after != offsets.begin() && after != offsets.end()) {
      hit.column = static_cast<int32_t>(after - offsets.begin()) - 1;
      hit.in_cell.x = clamp32(x - offsets[static_cast<size_t>(hit.column)]);
    }
  }
  // With a header of 20, rows of 30 and row 5 on top, a y of 85 gives 5 + 65 / 30 = row 7, and
  // in_cell.y becomes 65 - 60 = 5. A point in or above the header counts as the top row.
  int64_t candidate = p.y < header ? first : first + (static_cast<int64_t>(p.y) - header) / height;
  // The row that holds the bottom pixel of the view; a drag below the view stays on it.
  int64_t last = first + (static_cast<int64_t>(size().y) - header - 1) / height;
  if (last < 1) last = 0;
  candidate = std::min(candidate, last);
  if (candidate < rows) {
    hit.row = static_cast<int32_t>(candidate);
    hit.in_cell.y = p.y < header ? p.y : clamp32(p.y - header - (candidate - first) * height);
  } else {
    hit.row = rows;
    hit.in_cell.y = 0;
  }
  return hit;
}

// Events go out only for a cell that exists: a row below the last or a point beyond the last
// column is no cell, whatever a concrete grid would index with it.
bool ControlGrid::Painter::on_cell(const Hit& hit) const {
  return hit.area == kAreaCells && hit.column >= 0 && hit.row >= 0 && hit.row < grid_.get_row_count();
}

// The indent is the left part of column 0, as wide as get_row_indent() says for the row. A press
// there goes to on_indent_down() instead of the cell; with report false the caller gets the answer
// without the event.
bool ControlGrid::Painter::in_indent(const Hit& hit, Point point, bool double_click, bool report) {
  if (hit.column != 0 || !on_cell(hit) || hit.in_cell.x >= grid_.get_row_indent(hit.row)) return false;
  if (report) grid_.on_indent_down(CellEvent{0, hit.row, hit.in_cell, point, static_cast<uint8_t>(double_click)});
  return true;
}

void ControlGrid::Painter::follow_highlight(const Hit& hit) {
  if (on_cell(hit)) {
    grid_.set_highlight(hit.column, hit.row);
  } else {
    grid_.set_highlight(-1, -1);
  }
}

void ControlGrid::Painter::paint(CanvasHolder& canvas, Point, Point) {
  push_clip(canvas, position(), size());
  const int32_t columns = grid_.column_total();
  // There is one offset more than there are columns, since the loops read offsets[c + 1] for a
  // column's right edge; a grid that changed its column count without refresh() ends here.
  if (grid_.column_offsets_.size() != static_cast<size_t>(columns) + 1) {
    fatal_error(u"ControlGrid::Painter::paint",
                u"Number of items in grid " + grid_.name() + u" had changed, but no refresh was called");
  }
  const std::vector<int32_t>& offsets = grid_.column_offsets_;
  const int32_t shift = grid_.horizontal_bar().get_position();
  const int32_t header = grid_.header_height();
  const int32_t height = grid_.row_height();
  const Point origin = position();
  for (int32_t column = 0; column < columns; ++column) {
    const auto c = static_cast<size_t>(column);
    grid_.draw_header_cell(column, canvas, Point{origin.x + offsets[c] - shift, origin.y},
                           Point{offsets[c + 1] - offsets[c], header});
  }
  const int32_t rows = grid_.get_row_count();
  int64_t top = header;
  // A row cut off by the bottom edge is still drawn, and the clip trims it. With a view 190 high,
  // a header of 20 and rows of 30, the last top is 170 and that row loses its lower 10 pixels.
  for (int32_t row = std::max(grid_.first_visible_row(), 0); row < rows && top < size().y; ++row, top += height) {
    for (int32_t column = 0; column < columns; ++column) {
      const auto c = static_cast<size_t>(column);
      grid_.draw_cell(column, row, canvas, Point{origin.x + offsets[c] - shift, origin.y + static_cast<int32_t>(top)},
                      Point{offsets[c + 1] - offsets[c], height}, grid_.is_selected(column, row),
                      grid_.is_highlighted(column, row));
    }
  }
  pop_clip(canvas);
}

void ControlGrid::Painter::on_pointer_move(Point point) {
  const Hit hit = map(point);
  follow_highlight(hit);
  // A drag goes on while the press began on the cells, even when the pointer has left them, so the
  // column and row need not name a real cell.
  if (press_area_ == kAreaCells) grid_.on_cell_drag(hit.column, hit.row, hit.in_cell, point, *this);
}

void ControlGrid::Painter::on_pointer_leave(Control*) { grid_.set_highlight(-1, -1); }

void ControlGrid::Painter::on_pointer_down(Point point, bool double_click) {
  const Hit hit = map(point);
  // Returns before press_area_ is set, so the matching release makes no click.
  if (in_indent(hit, point, double_click, true)) return;
  press_area_ = hit.area;
  if (hit.area == kAreaCells) grid_.on_cell_down(hit.column, hit.row, hit.in_cell, point, *this);
}

void ControlGrid::Painter::on_pointer_up(Point point, bool double_click) {
  const int32_t pressed = press_area_;
  press_area_ = kAreaNone;
  const Hit hit = map(point);
  const auto flag = static_cast<uint8_t>(double_click);
  if (pressed == kAreaHeader) {
    if (hit.area == kAreaHeader && hit.column >= 0) {
      grid_.on_header_clicked(HeaderEvent{hit.column, hit.in_cell, point, flag});
    }
  } else if (pressed == kAreaCells) {
    grid_.on_cell_up(hit.column, hit.row, hit.in_cell, point, *this);
    // The click names the cell under the release, which need not be the one pressed; on_cell_up()
    // is told of releases elsewhere too.
    if (on_cell(hit)) grid_.on_cell_clicked(CellEvent{hit.column, hit.row, hit.in_cell, point, flag});
  }
}

void ControlGrid::Painter::on_context_down(Point point, bool double_click) {
  const Hit hit = map(point);
  if (in_indent(hit, point, double_click, false) || hit.area == kAreaNone) return;
  context_ = true;
  // A gesture in the header opens the header's context and selects nothing.
  if (hit.area == kAreaCells) grid_.on_cell_context_down(hit.column, hit.row, *this);
}

void ControlGrid::Painter::on_context_up(Point point, bool double_click) {
  if (!context_) return;
  context_ = false;
  const Hit hit = map(point);
  const auto flag = static_cast<uint8_t>(double_click);
  grid_.on_cell_context_up(hit.column, hit.row, *this);
  if (hit.area == kAreaHeader && hit.column >= 0) {
    grid_.on_header_context_menu(HeaderEvent{hit.column, hit.in_cell, point, flag});
  } else if (on_cell(hit)) {
    grid_.on_context_menu(CellEvent{hit.column, hit.row, hit.in_cell, point, flag});
  }
}

void ControlGrid::Painter::on_wheel(Point point, int32_t steps) {
  ControlScrollBar& bar = grid_.vertical_bar();
  // Positive steps scroll towards the top: from row 10, 1 step asks for 7 and -2 steps ask for 16.
  bar.set_position(clamp32(bar.get_position() - kWheelRows * steps));
  // Mapped after the scroll, since another cell may now lie under the resting pointer.
  follow_highlight(map(point));
}

// ---------------------------------------------------------------------------------------------
// The grid.

ControlGrid::ControlGrid(Container& container, const std::u16string& name, Kind kind)
    : ControlScrollView(container, name, kind), long_press_(*this), painter_(*this) {
  load_grid_properties();
}

ControlGrid::~ControlGrid() = default;

void ControlGrid::load_properties() {
  ControlScrollView::load_properties();
  load_grid_properties();
}

void ControlGrid::load_grid_properties() {
  if (kind() == kKindCode) return;
  item_height_ = get_length(u"ItemHeight", 40);
  border_min_ = get_point(u"BorderMin", Point{});
  border_max_ = get_point(u"BorderMax", border_min_);
  // The order matters: each later read is handed a style filled by an earlier one, so the
  // highlighted selection builds on the selection and the others on the normal item.
  styles_[kItemNormal] = read_style(*this, u"ItemNormal", nullptr);
  styles_[kItemSelection] = read_style(*this, u"ItemSelection", &styles_[kItemNormal]);
  styles_[kItemHighlight] = read_style(*this, u"ItemHighlight", &styles_[kItemNormal]);
  styles_[kItemSelectionHighlight] = read_style(*this, u"ItemSelectionHighlight", &styles_[kItemSelection]);
  styles_[kHeaderNormal] = read_style(*this, u"HeaderNormal", &styles_[kItemNormal]);
  picture_normal_ = get_picture(u"Normal", PictureHandle());
  picture_highlighted_ = get_picture(u"Highlighted", picture_normal_);
  picture_disabled_ = get_picture(u"Disabled", picture_normal_);
}

// These three bound what the getters answer: at least one column, rows at least 1 high, no
// negative header. The divisions by the row height in map() and set_rect() rely on that.
int32_t ControlGrid::column_total() const { return std::max(get_column_count(), 1); }
int32_t ControlGrid::row_height() const { return std::max(get_item_height(0), 1); }
int32_t ControlGrid::header_height() const { return std::max(get_header_height(), 0); }

// Lays out the columns. Widths of 0 and up are pixels; negative ones are weights that share what
// the fixed columns leave. Widths 40, -1, -2 in a view of 240: fixed is 40, free 200, weights -3;
// the second column gets -200 / -3 = 66 and the last one the remaining 134, so the offsets are 0,
// 40, 106, 240.
void ControlGrid::set_rect(Point position, Point size) {
  set_rect_without_layout(position, size);
  const int32_t rows = std::max(get_row_count(), 0);
  const int32_t columns = column_total();
  const int32_t height = row_height();
  const int32_t header = header_height();
  int64_t fixed = 0, weights = 0;
  int32_t last_weighted = -1;
  for (int32_t column = 0; column < columns; ++column) {
    const int32_t width = get_column_width(column);
    if (width < 0) {
      weights += width;
      last_weighted = column;
    } else {
      fixed += width;
    }
  }
  layout_view(painter_, Point{clamp32(fixed), clamp32(header + static_cast<int64_t>(height) * rows)});
  const Point view = painter_.size();
  const int64_t free = std::max<int64_t>(view.x - fixed, 0);
  column_offsets_.assign(static_cast<size_t>(columns) + 1, 0);
  int64_t total = 0, remaining = free;
  for (int32_t column = 0; column < columns; ++column) {
    const int32_t width = get_column_width(column);
    int64_t given = width;
    if (width < 0) {
      // Both weights are negative, so the quotient is not; the last weighted column takes the
      // rounding remainder, so no free pixel is lost.
      given = column == last_weighted ? remaining : (static_cast<int64_t>(width) * free) / weights;
      remaining -= given;
    }
    total += given;
    column_offsets_[static_cast<size_t>(column) + 1] = clamp32(total);
  }
  // The vertical bar counts rows, the horizontal one pixels. The vertical page is the number of
  // whole rows below the header: (200 - 20) / 30 = 6.
  vertical_bar().set_range(0, rows);
  vertical_bar().set_page((view.y - header) / height);
  horizontal_bar().set_range(0, column_offsets_.back());
  horizontal_bar().set_page(view.x);
  place_scroll_bars();
}

void ControlGrid::refresh() {
  set_rect(position(), size());
  invalidate();
}

const PictureHandle& ControlGrid::current_background() const {
  if (!is_enabled()) return picture_disabled_;
  return is_hovered() ? picture_highlighted_ : picture_normal_;
}

void ControlGrid::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  current_background().draw(canvas, position(), size());
  ControlScrollView::paint(canvas, clip_position, clip_size);
}

bool ControlGrid::contains_point(Point point) const {
  if (ControlScrollView::contains_point(point)) return true;
  const PictureHandle& picture = current_background();
  return picture.rep() != nullptr && !picture.is_transparent_at(point, position(), size());
}

void ControlGrid::on_scroll(Control* sender) {
  if (sender == &vertical_bar() || sender == &horizontal_bar()) invalidate();
  ControlScrollView::on_scroll(sender);
}

void ControlGrid::on_focus_out() {
  // The key-up of a held action key goes to whatever has the focus now.
  action_key_down_ = false;
  long_press_.cancel();
  ControlScrollView::on_focus_out();
  invalidate();
}

void ControlGrid::set_gestures(bool flag) {
  ControlScrollView::set_gestures(flag);
  painter_.set_gestures(flag);
}

void ControlGrid::on_enabled_changed(bool enabled) { ControlScrollView::on_enabled_changed(enabled); }

void ControlGrid::on_pointer_enter() { invalidate(); }

// The painter hears of it too, so that no cell stays highlighted.
void ControlGrid::on_pointer_leave(Control* next) {
  ControlScrollView::on_pointer_leave(next);
  invalidate();
}

bool ControlGrid::on_key_down(KeyCode key) {
  if (key == kKeyEnter) {
    // Key repeats of a held Enter must not restart the timer.
    if (!action_key_down_) {
      action_key_down_ = true;
      long_press_.start(kLongPressSeconds);
    }
    // Left unhandled so that a concrete grid can still act on Enter, as ControlFileList does.
    return false;
  }
  if (key == kKeyContextmenu) {
    open_current_context();
    return true;
  }
  if (!on_key(key)) return false;
  refresh();
  return true;
}

bool ControlGrid::on_key_up(KeyCode key) {
  if (key == kKeyEnter) {
    action_key_down_ = false;
    long_press_.cancel();
  }
  return false;
}

void ControlGrid::on_timer(Timer& timer) {
  if (&timer == &long_press_) open_current_context();
}

void ControlGrid::open_current_context() {
  const GridCell cell = get_selection();
  Point position, size;
  get_cell_rect(cell.column, cell.row, position, size);
  const Point area = painter_.position(), extent = painter_.size();
  Point reference = position;
  // With no column or row selected (-1) the reference point lies a fifth into the area: 200 wide
  // from x 10 gives 50.
  if (cell.column == -1) reference.x = area.x + extent.x / 5;
  if (cell.row == -1) reference.y = area.y + extent.y / 5;
  const Point half{size.x / 2, size.y / 2};
  on_context_menu(CellEvent{cell.column, cell.row, half, reference + half, 0});
}

void ControlGrid::draw_header_cell(int32_t, CanvasHolder&, Point, Point) {}

void ControlGrid::on_cell_clicked(const CellEvent& event) { on_cell_click(this, event); }
void ControlGrid::on_context_menu(const CellEvent& event) { on_cell_context(this, event); }
void ControlGrid::on_header_clicked(const HeaderEvent& event) { on_header_click(this, event); }
void ControlGrid::on_header_context_menu(const HeaderEvent& event) { on_header_context(this, event); }
void ControlGrid::on_indent_down(const CellEvent&) {}
int32_t ControlGrid::get_row_indent(int32_t) const { return 0; }
int32_t ControlGrid::get_item_height(int32_t) const { return std::max(item_height_, 1); }
int32_t ControlGrid::get_header_height() const { return 0; }
int32_t ControlGrid::get_column_width(int32_t) const { return -1; }

const Style& ControlGrid::get_item_style(bool selected, bool highlighted) const {
  if (selected) return styles_[highlighted ? kItemSelectionHighlight : kItemSelection];
  return styles_[highlighted ? kItemHighlight : kItemNormal];
}

void ControlGrid::on_selection_changed() {
  on_selection_changed(this);
  invalidate();
}

void ControlGrid::on_highlight_changed() {
  on_highlight_changed(this);
  invalidate();
}

void ControlGrid::ensure_row_visible(int32_t row) {
  ControlScrollBar& bar = vertical_bar();
  const int32_t first = bar.get_position();
  // A view too small for one row still shows the row at its top.
  const int32_t page = std::max(bar.get_page(), 1);
  if (row < first) {
    bar.set_position(row);
  } else if (static_cast<int64_t>(row) >= static_cast<int64_t>(first) + page) {
    // Scrolls just far enough to make the row the last one on the page: first 10, page 5, row 17
    // gives 13, which shows 13 to 17.
    bar.set_position(clamp32(static_cast<int64_t>(row) - page + 1));
  }
}

void ControlGrid::ensure_column_visible(int32_t column) {
  if (column < 0 || column >= column_total() || static_cast<size_t>(column) + 1 >= column_offsets_.size()) return;
  ControlScrollBar& bar = horizontal_bar();
  const auto c = static_cast<size_t>(column);
  const int64_t left = column_offsets_[c], right = column_offsets_[c + 1];
  const int64_t width = painter_.size().x;
  // The right edge comes first and the left edge last, so a column wider than the view shows its
  // start. For a column from 100 to 400 in a view of 200, the position goes from 0 to 200, then
  // back to 100.
  if (right - bar.get_position() > width) bar.set_position(clamp32(right - width));
  if (left - bar.get_position() < 0) bar.set_position(clamp32(left));
}

// Gives a cell's place kept within the painter's area, so that a menu can open by a cell that is
// scrolled off. Unlike get_cell_position() it takes a column of -1 or one beyond the last.
void ControlGrid::get_cell_rect(int32_t column, int32_t row, Point& position, Point& size) const {
  const int32_t columns = column_total();
  const bool in_range = column >= 0 && column < columns && static_cast<size_t>(column) + 1 < column_offsets_.size();
  const Point extent = painter_.size();
  const int32_t header = header_height();
  const int32_t height = row_height();
  const int32_t shift = const_cast<ControlGrid*>(this)->horizontal_bar().get_position();
  const int32_t first = const_cast<ControlGrid*>(this)->first_visible_row();
  const auto c = static_cast<size_t>(std::max(column, 0));
  int64_t width = in_range ? column_offsets_[c + 1] - column_offsets_[c] : 0;
  int64_t left = column < 0 ? 0 : in_range ? static_cast<int64_t>(column_offsets_[c]) - shift : extent.x;
  left = std::clamp<int64_t>(left, 0, std::max(extent.x, 0));
  int64_t top = header + static_cast<int64_t>(height) * (static_cast<int64_t>(row) - first);
  top = std::min<int64_t>(std::max<int64_t>(top, header), static_cast<int64_t>(extent.y) - header);
  // Cut at the right edge: 80 wide at 150 in an area of 200 leaves 50.
  if (width > extent.x - left) width = extent.x - left;
  position = painter_.position() + Point{clamp32(left), clamp32(top)};
  size = Point{clamp32(width), height};
}

// Not clamped, so a row that is scrolled off gets a place outside the view. The column must lie
// between 0 and the column count, else at() throws std::out_of_range.
Point ControlGrid::get_cell_position(int32_t column, int32_t row) const {
  const int32_t shift = const_cast<ControlGrid*>(this)->horizontal_bar().get_position();
  const int32_t first = const_cast<ControlGrid*>(this)->first_visible_row();
  const int64_t x = static_cast<int64_t>(position().x) + column_offsets_.at(static_cast<size_t>(column)) - shift;
  const int64_t y = static_cast<int64_t>(position().y) + header_height() +
                    static_cast<int64_t>(std::max(get_item_height(row), 1)) * (static_cast<int64_t>(row) - first);
  return Point{clamp32(x), clamp32(y)};
}

Point ControlGrid::get_cell_size(int32_t column, int32_t row) const {
  const auto c = static_cast<size_t>(column);
  return Point{column_offsets_.at(c + 1) - column_offsets_.at(c), std::max(get_item_height(row), 1)};
}

// The bar's range counts rows, so its position is a row number.
int32_t ControlGrid::first_visible_row() { return vertical_bar().get_position(); }
