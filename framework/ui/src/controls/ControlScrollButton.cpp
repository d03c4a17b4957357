#include <ui/controls/ControlScrollButton.h>

#include <ui/controls/ControlScrollBar.h>

ControlScrollButton::ControlScrollButton(ControlScrollBar& bar, const std::u16string& kind_path)
    : ControlActionButton(bar.inner(), kind_path, kKindPath), bar_(&bar) {}

ControlScrollButton::~ControlScrollButton() { stop_timer(); }

void ControlScrollButton::on_pointer_move(Point point) {
  ControlButton::on_pointer_move(point);
  stylus_ = point;
  if (is_pressed()) bar_->drag_thumb(*this, point - grab_offset_);
}

void ControlScrollButton::on_pointer_down(Point point, bool double_click) {
  if (repeat_period_ != 0) {
    repeat_countdown_ = kRepeatDelayTicks;
    start_timer(repeat_period_);
  }
  grab_offset_ = point - position();
  stylus_ = point;
  bar_->step_from(*this);
  ControlButton::on_pointer_down(point, double_click);
}

void ControlScrollButton::on_pointer_up(Point point, bool double_click) {
  stop_timer();
  ControlButton::on_pointer_up(point, double_click);
}

void ControlScrollButton::on_timer() {
  if (!is_pressed()) return;
  --repeat_countdown_;
  if (repeat_countdown_ >= 0 || !is_enabled()) return;
  // A page area shrinks towards the thumb as it repeats: once the thumb has reached the
  // stylus the area no longer lies under it, and paging on would carry the thumb past.
  const bool page_area = this == &bar_->space_before() || this == &bar_->space_after();
  if (page_area && !Control::contains_point(stylus_)) return;
  bar_->step_from(*this);
}

void ControlScrollButton::on_clicked(const PointerEvent&) {}
