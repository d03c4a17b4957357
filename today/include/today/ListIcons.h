// The Today form's icon list: the user's items as icons flowing left to right in rows of equal
// height, a selection moved by the navigation keys, and a start by the action key or a tap.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Color.h>
#include <base/gfx/PictureHandle.h>
#include <today/TodayModel.h>
#include <ui/core/Control.h>

#include <cstdint>
#include <string>
#include <vector>

class Form;

namespace today {

// low when value < low, else high when value > high, else value.
int32_t limit_to_range(int32_t value, int32_t low, int32_t high);

// Where the icons of the given widths go in a control at `origin` whose right edge is `right`:
// the top-left corner of each cell, each icon and its gap after the one before. An icon that
// would reach the right edge starts a new row; the first of a row is placed even when it is
// wider than the control.
std::vector<Point> layout_cells(Point origin, int32_t right, const std::vector<int32_t>& widths, int32_t gap,
                                int32_t row_height);

// How an item is drawn in its cell at `cell`, for an icon of `icon` size: the icon centred in the
// cell (as wide as the icon and its gap, at least a row high and wide), and the selection's
// rectangle, the icon's grown by `margin` on every side but kept inside the cell and its gap, so
// that it never reaches the next cell. When that leaves nothing (an icon with no picture), the
// selection is the cell and its gap.
struct CellDrawing {
  Point icon;
  Point selection_position;
  Point selection_size;
};
CellDrawing cell_drawing(Point cell, Point icon, int32_t gap, int32_t row_height, int32_t margin);

// The length of the intersection of [a, b] and [c, d]; 0 when they are disjoint.
int32_t span_overlap(int32_t a, int32_t b, int32_t c, int32_t d);

// The item that Up or Down moves to from `selected`, before clamping: the first item on the
// next row (Down, searching after `selected`) or the previous row (Up, searching from item 0)
// whose span overlaps the selected span by at least half a row; without one the last item
// (Down) or item 0 (Up).
int32_t vertical_target(const std::vector<Point>& cells, const std::vector<int32_t>& widths, int32_t gap,
                        int32_t row_height, int32_t selected, bool down);

class ListIcons : public Control {
 public:
  // Loads its skin resources and the item list at once.
  ListIcons(Form& form, const std::u16string& name, Kind kind);
  ~ListIcons() override;

  void on_focus_in() override;
  void on_focus_out() override;
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  void on_pointer_down(Point point, bool double_click) override;
  void on_pointer_up(Point point, bool double_click) override;
  bool on_key_down(KeyCode key) override;
  void set_rect(Point position, Point size) override;
  // (width, bottom of the last row) in form coordinates; (0, 0) when hidden or without cells.
  Point get_design_size() const override;
  // The gauge fonts, the gauge pictures (into the picture store) and the spare icon pictures.
  void load_properties() override;

  // Reads launch.ini again when it changed; true when the model was reloaded. The selection
  // is then brought back into the items, and an emptied list keeps no cells.
  bool reload();
  void layout();
  // Repaints each gauge whose value moved since it was drawn; the rest of the list stays.
  void refresh_gauges();
  // Where drawing item `index` may touch, in form coordinates; false when it has no cell.
  bool item_bounds(size_t index, Point& position, Point& size) const;
  bool is_empty() const { return model_.items().empty(); }
  PictureHandle get_background() const { return model_.background(); }

  const TodayModel& model() const { return model_; }
  const std::vector<Point>& cells() const { return cells_; }
  int32_t selected() const { return selected_; }
  int32_t row_height() const { return row_height_; }
  int32_t fallback() const { return fallback_; }
  const std::vector<PictureHandle>& icon_pictures() const { return icon_pictures_; }
  // The selection: the skin's "Focus" frame ("FocusWidth", "FocusRadius") around its
  // "FocusFill", "FocusMargin" around the icon as far as the gap leaves room (`cell_drawing`).
  Color focus_colour() const { return focus_colour_; }
  int32_t focus_margin() const { return focus_margin_; }
  // Each item's icon width, which with the gap makes its cell.
  const std::vector<int32_t>& icon_widths() const { return widths_; }

 private:
  void launch(size_t index);
  // Repaints only what drawing the item covers; an index out of the cells repaints nothing.
  // False when nothing was asked for.
  bool invalidate_item(int32_t index);

  Form& form_;
  TodayModel model_;
  std::vector<PictureHandle> icon_pictures_;
  int32_t fallback_ = -1;
  int32_t row_height_ = 0;
  Color focus_colour_{0, 0, 0, 0};
  Color focus_fill_{0, 0, 0, 0};
  bool skin_focus_colour_ = false;
  bool has_focus_fill_ = false;
  int32_t focus_margin_ = 0;
  int32_t focus_width_ = 1;
  int32_t focus_line_ = 1;
  int32_t focus_radius_ = 1;
  std::vector<Point> cells_;
  std::vector<int32_t> widths_;
  // The indicator items, which a refresh looks at again: their values move on their own.
  std::vector<size_t> gauges_;
  // What drawing each item may touch (`item_bounds`), kept from the last layout.
  std::vector<Point> bound_positions_;
  std::vector<Point> bound_sizes_;
  int32_t selected_ = -1;
  Point pen_down_;
  // Where the last layout put the list and how wide it was: a new rectangle that keeps both
  // (the form only growing or shrinking below it) leaves every cell where it is.
  Point laid_out_at_{-1, -1};
  int32_t laid_out_width_ = -1;
};

}  // namespace today
