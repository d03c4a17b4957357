/*
 * Splits a panel into a view for some content and up to two scroll bars beside it. layout_view
 * decides which bars are needed, gives the content what remains and stores that rectangle in
 * view_position_ and view_size_. place_scroll_bars puts the bars along its right and lower edges,
 * so it must run after layout_view. Neither method sets a range or a position on the bars.
 */
#include <ui/controls/ControlScrollView.h>

ControlScrollView::ControlScrollView(Container& container, const std::u16string& name, Kind kind)
    : ControlPanel(container, name, kind, nullptr),
      vertical_bar_(inner(), get_string(u"KindScroll", u""), kKindPath),
      horizontal_bar_(inner(), get_string(u"KindHScroll", u""), kKindPath) {
  vertical_bar_.set_want_focus(false);
  horizontal_bar_.set_want_focus(false);
  load_view_properties();
}

// The bars go first, as members.
ControlScrollView::~ControlScrollView() = default;

void ControlScrollView::load_properties() {
  ControlPanel::load_properties();
  load_view_properties();
}

void ControlScrollView::load_view_properties() {
  if (kind() == kKindCode) return;
  scroll_width_ = get_length(u"ScrollWidth", 0);
  // The width serves as the default height, and each minimum border as the default for its
  // maximum, so the minimum has to be read first.
  scroll_height_ = get_length(u"ScrollHeight", scroll_width_);
  border_min_ = get_point(u"BorderMin", Point{});
  border_max_ = get_point(u"BorderMax", border_min_);
  scroll_border_min_ = get_point(u"ScrollBorderMin", Point{});
  scroll_border_max_ = get_point(u"ScrollBorderMax", scroll_border_min_);
}

void ControlScrollView::layout_view(Control& content, Point content_size) {
  view_position_ = position() + border_min_;
  view_size_ = size() - border_min_ - border_max_;
  const int32_t bar_across_x = scroll_border_max_.x + scroll_border_min_.x + scroll_width_;
  const int32_t bar_across_y = scroll_border_max_.y + scroll_border_min_.y + scroll_height_;
  bool need_vertical = false;
  if (view_size_.y < content_size.y) {
    view_size_.x -= bar_across_x;
    need_vertical = true;
  }
  bool need_horizontal = false;
  if (view_size_.x < content_size.x) {
    view_size_.y -= bar_across_y;
    need_horizontal = true;
  }
  // The horizontal bar may have taken the height the content needed.
  if (view_size_.y < content_size.y && !need_vertical) {
    // With bars taking 10, a 100x100 view and 200x95 content need no vertical bar at first. The
    // horizontal bar then cuts the height to 90, less than 95, so the vertical bar is needed after
    // all and the view ends as 90x90.
    view_size_.x -= bar_across_x;
    need_vertical = true;
  }
  content.set_rect(view_position_, view_size_);
  vertical_bar_.set_visible(need_vertical);
  horizontal_bar_.set_visible(need_horizontal);
}

void ControlScrollView::place_scroll_bars() {
  vertical_bar_.set_rect(
      {view_position_.x + view_size_.x + scroll_border_min_.x, view_position_.y + scroll_border_min_.y},
      {scroll_width_, view_size_.y - scroll_border_min_.y - scroll_border_max_.y});
  horizontal_bar_.set_rect(
      {view_position_.x + scroll_border_min_.x, view_position_.y + view_size_.y + scroll_border_min_.y},
      {view_size_.x - scroll_border_min_.x - scroll_border_max_.x, scroll_height_});
}
