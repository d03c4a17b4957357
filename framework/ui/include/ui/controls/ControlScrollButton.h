// One of the five parts of a scroll bar: an arrow, a page area or the thumb.
#pragma once

#include <base/core/Point.h>

#include <ui/controls/button/ControlActionButton.h>

#include <cstdint>
#include <string>

class ControlScrollBar;

// Pressing a part steps its bar at once; while the stylus holds it, the part's window timer
// steps again every repeat period after a few periods' wait. A page area stops repeating once
// the thumb has reached the stylus. Dragging the thumb moves the bar's position. A part never
// raises on_click.
class ControlScrollButton : public ControlActionButton {
 public:
  // A nameless part in the bar's embedded container, its record the kind tree's `kind_path`.
  ControlScrollButton(ControlScrollBar& bar, const std::u16string& kind_path);
  ~ControlScrollButton() override;

  void on_pointer_move(Point point) override;
  void on_pointer_down(Point point, bool double_click) override;
  void on_pointer_up(Point point, bool double_click) override;
  void on_timer() override;
  void on_clicked(const PointerEvent& event) override;

  // Seconds between repeats; 0 turns repeating off.
  void set_repeat_period(double seconds) { repeat_period_ = seconds; }
  double repeat_period() const { return repeat_period_; }

  // Timer ticks waited after the press before the first repeat.
  static constexpr int32_t kRepeatDelayTicks = 5;

 private:
  ControlScrollBar* bar_;
  Point grab_offset_;
  Point stylus_;
  double repeat_period_ = 0.1;
  int32_t repeat_countdown_ = 0;
};
