// A content area with a vertical and a horizontal scroll bar around it.
#pragma once

#include <base/core/Point.h>

#include <ui/controls/ControlPanel.h>
#include <ui/controls/ControlScrollBar.h>

#include <cstdint>
#include <string>

// Holds the two bars (records of the kind tree named by "KindScroll" and "KindHScroll", never
// focused) and fits a content control and the bars into its rectangle: "BorderMin" and
// "BorderMax" inset the content, "ScrollBorderMin" and "ScrollBorderMax" are the bars' margins,
// "ScrollWidth" and "ScrollHeight" their thickness. A bar shows only when the content does not
// fit across it; the owner sets the bars' ranges.
class ControlScrollView : public ControlPanel {
 public:
  ControlScrollView(Container& container, const std::u16string& name, Kind kind);
  ~ControlScrollView() override;

  void load_properties() override;

  // Gives the content control the view rectangle left for a content of `content_size` and
  // shows the bars it needs.
  void layout_view(Control& content, Point content_size);
  // Places both bars beside the view rectangle, shown or not.
  void place_scroll_bars();

  Point view_position() const { return view_position_; }
  Point view_size() const { return view_size_; }
  ControlScrollBar& vertical_bar() { return vertical_bar_; }
  ControlScrollBar& horizontal_bar() { return horizontal_bar_; }
  int32_t scroll_width() const { return scroll_width_; }
  Point scroll_border_min() const { return scroll_border_min_; }
  Point scroll_border_max() const { return scroll_border_max_; }

 private:
  void load_view_properties();

  Point view_position_;
  Point view_size_;
  int32_t scroll_width_ = 0;
  int32_t scroll_height_ = 0;
  Point border_min_;
  Point border_max_;
  Point scroll_border_min_;
  Point scroll_border_max_;
  ControlScrollBar vertical_bar_;
  ControlScrollBar horizontal_bar_;
};
