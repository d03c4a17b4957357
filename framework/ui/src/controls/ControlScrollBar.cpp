/*
 * Runs a scroll bar built from five child buttons: two end buttons, two page areas and a thumb
 * between them. The parts report presses and drags through step_from and drag_thumb, which turn
 * them into a wanted value for set_position. That method limits the value, announces a change
 * through on_scroll and calls set_rect, which derives the places and lengths of the parts from
 * range, page and position. Layout and dragging rest on the same measure of thumb travel, so the
 * two must be changed together.
 */
#include <ui/controls/ControlScrollBar.h>

#include <base/gfx/Style.h>

#include <algorithm>
#include <cstdint>

namespace {

// What an unsupported integer property answers when the skin does not set it.
constexpr int32_t kNotSet = 199901;

int32_t clamp_to_int32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

ControlScrollBar::ControlScrollBar(Container& container, const std::u16string& name, Kind kind)
    : ControlPanel(container, name, kind, nullptr),
      button_min_(*this, get_string(u"KindMin", u"")),
      button_max_(*this, get_string(u"KindMax", u"")),
      space_before_(*this, get_string(u"KindSpace", u"")),
      space_after_(*this, get_string(u"KindSpace", u"")),
      thumb_(*this, get_string(u"KindTrack", u"")) {
  // A repeat period other than 0 makes on_pointer_down start a timer that repeats step_from while
  // the part is held. For the thumb step_from does nothing.
  for (ControlScrollButton* part : {&button_min_, &button_max_, &space_before_, &space_after_, &thumb_}) {
    part->set_want_focus(false);
    part->set_repeat_period(0.1);
  }
  load_bar_properties();
  set_rect(position(), size());
}

// The parts go first, as members; their timers stop with them.
ControlScrollBar::~ControlScrollBar() = default;

void ControlScrollBar::load_properties() {
  ControlPanel::load_properties();
  load_bar_properties();
}

void ControlScrollBar::load_bar_properties() {
  if (kind() != kKindCode) {
    vertical_ = get_int(u"Vertical", 0) != 0;
    const int32_t min_length = get_length(u"MinButtonSize", 0), max_length = get_length(u"MaxButtonSize", 0);
    min_button_size_ = Point{min_length, min_length};
    max_button_size_ = Point{max_length, max_length};
    // The range belongs to the code that owns the bar.
    for (const char16_t* property : {u"Min", u"Max", u"Page"}) {
      if (get_int(property, kNotSet) != kNotSet) report_unsupported(property);
    }
  }
  set_position(position_, true);
}

void ControlScrollBar::on_position_changed() { on_scroll(this); }

void ControlScrollBar::set_position(int32_t value, bool relayout) {
  // The order matters: the maximum is raised to the minimum first, then the page is cut to the
  // range, so maximum_ - page_ cannot fall below minimum_. With a range of 0 to 100 and a page of
  // 25, a wanted 90 becomes 75.
  if (maximum_ < minimum_) maximum_ = minimum_;
  const int64_t range = static_cast<int64_t>(maximum_) - minimum_;
  if (page_ > range) page_ = static_cast<int32_t>(range);
  if (page_ < 0) page_ = 0;
  int32_t clamped = std::max(value, minimum_);
  clamped = std::min(clamped, maximum_ - page_);
  if (clamped != position_) {
    position_ = clamped;
    // Handlers run with the new position stored but the parts not yet moved. set_rect reads the
    // members afresh, so it also takes up a position set by a handler.
    on_position_changed();
    set_rect(position(), size());
  } else if (relayout) {
    set_rect(position(), size());
  }
}

void ControlScrollBar::set_range(int32_t minimum, int32_t maximum) {
  if (minimum == minimum_ && maximum == maximum_) return;
  minimum_ = minimum;
  maximum_ = maximum;
  set_position(position_, true);
  invalidate();
}

void ControlScrollBar::set_page(int32_t page) {
  if (page == page_) return;
  page_ = page;
  set_position(position_, true);
}

void ControlScrollBar::step_from(const ControlScrollButton& part) {
  // 64 bits keep a step near the int32_t limits from wrapping; the sum is saturated before
  // set_position applies the range.
  int64_t target = position_;
  if (&part == &button_min_) {
    target -= step_;
  } else if (&part == &button_max_) {
    target += step_;
  } else if (&part == &space_before_) {
    target -= page_;
  } else if (&part == &space_after_) {
    target += page_;
  } else {
    return;
  }
  set_position(clamp_to_int32(target));
}

int32_t ControlScrollBar::thumb_minimum() const {
  const Point borders = thumb_.styles()[ButtonStyles::kNormal].picture.border_size();
  return vertical_ ? borders.y : borders.x;
}

void ControlScrollBar::drag_thumb(const ControlScrollButton& part, Point top_left) {
  if (&part != &thumb_) return;
  const Point p = position(), s = size();
  const int64_t length = vertical_ ? s.y : s.x;
  const int64_t mh = vertical_ ? min_button_size_.y : min_button_size_.x;
  const int64_t xh = vertical_ ? max_button_size_.y : max_button_size_.x;
  const int64_t travel = length - mh - xh - thumb_minimum();
  double fraction = 0;
  // The inverse of the layout in set_rect. For a bar at 0 that is 250 long, with end buttons of 20
  // and thumb borders of 10, travel is 200. A thumb top at 120 gives offset 100, fraction 0.5 and,
  // in a range of 0 to 100, position 50. Without travel the fraction stays 0, which selects the
  // minimum.
  if (travel != 0) {
    const int64_t offset = static_cast<int64_t>(vertical_ ? top_left.y : top_left.x) - mh - (vertical_ ? p.y : p.x);
    fraction = static_cast<double>(offset) / static_cast<double>(travel);
  }
  fraction = std::clamp(fraction, 0.0, 1.0);
  const double range = static_cast<double>(static_cast<int64_t>(maximum_) - minimum_);
  set_position(clamp_to_int32(minimum_ + static_cast<int64_t>(range * fraction)));
}

void ControlScrollBar::set_rect(Point position, Point size) {
  set_rect_without_layout(position, size);
  // Along the bar and across it; a horizontal bar swaps the roles of x and y.
  const bool v = vertical_;
  auto along = [v](Point q) { return v ? q.y : q.x; };
  auto across = [v](Point q) { return v ? q.x : q.y; };
  auto make = [v](int32_t a, int32_t c) { return v ? Point{c, a} : Point{a, c}; };

  if (along(size) <= 0) {
    button_min_.set_rect({0, 0}, min_button_size_);
    button_max_.set_rect({0, 0}, max_button_size_);
    space_before_.set_rect({0, 0}, {0, 0});
    thumb_.set_rect({0, 0}, thumb_size_);
    space_after_.set_rect({0, 0}, {0, 0});
    return;
  }
  // These values stand for an empty range: both page areas get length 0 and the thumb fills the
  // track.
  double f = 0, g = 1;
  if (maximum_ != minimum_) {
    const double range = static_cast<double>(static_cast<int64_t>(maximum_) - minimum_);
    f = static_cast<double>(static_cast<int64_t>(position_) - minimum_) / range;
    g = static_cast<double>(page_) / range;
  }
  min_button_size_ = make(along(min_button_size_), across(size));
  max_button_size_ = make(along(max_button_size_), across(size));
  const int32_t mh = along(min_button_size_), xh = along(max_button_size_), t = thumb_minimum();
  const int32_t travel = std::max(0, along(size) - mh - xh - t);
  const int32_t track_top = along(position) + mh;
  const int32_t max_top = along(position) + along(size) - xh;
  // With the same bar of 250, position 50 and page 25 give f = 0.5 and g = 0.25. The thumb starts
  // at 20 + 100 = 120, the lower area takes 50 and starts at 180, and the thumb is left with 60:
  // its borders of 10 plus the page's share of 50.
  const int32_t thumb_top = track_top + static_cast<int32_t>(travel * f);
  const int32_t lower = static_cast<int32_t>((1 - f - g) * travel);
  const int32_t lower_top = max_top - lower;
  thumb_size_ = make(lower_top - thumb_top, across(size));

  const int32_t side = across(position);
  button_min_.set_rect(position, min_button_size_);
  button_max_.set_rect(make(max_top, side), max_button_size_);
  space_before_.set_rect(make(track_top, side), make(thumb_top - track_top, across(size)));
  thumb_.set_rect(make(thumb_top, side), thumb_size_);
  space_after_.set_rect(make(lower_top, side), make(lower, across(size)));
}
