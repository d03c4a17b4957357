// The skinned scroll bar: an integer range, a page and a position shown by five button parts.
#pragma once

#include <base/core/Point.h>

#include <ui/controls/ControlPanel.h>
#include <ui/controls/ControlScrollButton.h>

#include <cstdint>
#include <string>

// The parts are the decrement and increment arrows, the page areas before and after the thumb,
// and the thumb, each a nameless record of the kind tree named by the bar's "KindMin",
// "KindMax", "KindSpace" (both page areas) and "KindTrack"; none takes the focus. "Vertical"
// (not 0) turns the bar upright; "MinButtonSize" and "MaxButtonSize" are the arrows' lengths.
// The bar places its parts itself: the thumb's length is its picture's borders plus the page's
// share of the track. After every change minimum <= maximum, 0 <= page <= maximum - minimum and
// minimum <= position <= maximum - page; a changed position raises on_scroll on the bar.
class ControlScrollBar : public ControlPanel {
 public:
  ControlScrollBar(Container& container, const std::u16string& name, Kind kind);
  ~ControlScrollBar() override;

  void set_rect(Point position, Point size) override;
  void load_properties() override;
  // Raises on_scroll with the bar as the sender.
  virtual void on_position_changed();

  // Clamps; a changed position is announced and laid out.
  void set_position(int32_t value) { set_position(value, false); }
  void set_position(int32_t value, bool relayout);
  void set_range(int32_t minimum, int32_t maximum);
  void set_page(int32_t page);
  // The move of one part: an arrow by one step, a page area by one page, the thumb none.
  void step_from(const ControlScrollButton& part);
  // Moves the position so that the thumb's top-left follows the stylus; other parts do nothing.
  void drag_thumb(const ControlScrollButton& part, Point top_left);

  int32_t get_minimum() const { return minimum_; }
  int32_t get_maximum() const { return maximum_; }
  int32_t get_page() const { return page_; }
  int32_t get_position() const { return position_; }
  bool is_vertical() const { return vertical_; }
  Point thumb_size() const { return thumb_size_; }

  ControlScrollButton& button_min() { return button_min_; }
  ControlScrollButton& button_max() { return button_max_; }
  ControlScrollButton& space_before() { return space_before_; }
  ControlScrollButton& space_after() { return space_after_; }
  ControlScrollButton& thumb() { return thumb_; }

 private:
  void load_bar_properties();
  // The thumb's shortest length: the borders of its Normal picture along the bar.
  int32_t thumb_minimum() const;

  Point min_button_size_;
  Point max_button_size_;
  Point thumb_size_;
  ControlScrollButton button_min_;
  ControlScrollButton button_max_;
  ControlScrollButton space_before_;
  ControlScrollButton space_after_;
  ControlScrollButton thumb_;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
  int32_t page_ = 1;
  int32_t step_ = 1;
  int32_t position_ = 0;
  bool vertical_ = false;
};
