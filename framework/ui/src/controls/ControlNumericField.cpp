#include <ui/controls/ControlNumericField.h>

#include <base/core/Text.h>

#include <ui/core/Container.h>

#include <algorithm>

namespace {

int32_t decimal_digits(int64_t value) {
  int32_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// `value` in decimal with leading zeros up to `width` digits; a sign stays in front.
std::u16string padded(int64_t value, int32_t width) {
  const bool negative = value < 0;
  std::u16string text = decimal_text(negative ? -value : value);
  if (static_cast<int32_t>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), u'0');
  if (negative) text.insert(0, 1, u'-');
  return text;
}

}  // namespace

ControlNumericField::ControlNumericField(Container& container, const std::u16string& name, Kind kind, int32_t minimum,
                                         int32_t maximum)
    // A maximum below the minimum would leave an empty range to wrap in: the minimum is the one value.
    : ControlFrame(container, name, kind), value_(minimum), minimum_(minimum), maximum_(std::max(minimum, maximum)) {
  load_field_properties();
  if (maximum_ > 0) last_position_ = decimal_digits(maximum_) - 1;
}

ControlNumericField::~ControlNumericField() = default;

void ControlNumericField::load_field_properties() {
  if (kind() == kKindCode) return;
  color_normal_ = get_color(u"Normal", Color{});
  color_selection_ = get_color(u"Selection", color_normal_);
  color_selection_focused_ = get_color(u"SelectionFocused", color_selection_);
  picture_selection_ = get_picture(u"Selection", PictureHandle());
  picture_normal_ = get_picture(u"Normal", PictureHandle());
  picture_normal_focused_ = get_picture(u"NormalFocused", picture_normal_);
  font_ = get_font(u"Normal", FontHandle());
}

void ControlNumericField::load_properties() {
  load_field_properties();
  ControlFrame::load_properties();
}

void ControlNumericField::on_focus_in() {
  typing_position_ = 0;
  invalidate();
}

bool ControlNumericField::contains_point(Point point) const { return Control::contains_point(point); }

std::u16string ControlNumericField::two_digit_text() const { return padded(value_, 2); }

int32_t ControlNumericField::typed_width() const { return std::max(last_position_, 0) + 1; }

int32_t ControlNumericField::limit(int64_t value) const {
  return static_cast<int32_t>(std::clamp<int64_t>(value, minimum_, maximum_));
}

void ControlNumericField::change_to(int32_t value) {
  invalidate();
  if (value == value_) return;
  value_ = value;
  on_change(this);
}

void ControlNumericField::set_value(int32_t value) {
  value_ = limit(value);
  invalidate();
}

void ControlNumericField::step(int32_t delta) {
  // In 64 bits: the range of the whole 32-bit span does not fit 32.
  const int64_t range = int64_t{maximum_} - minimum_ + 1;
  const int64_t offset = int64_t{value_} + delta - minimum_;
  const int64_t wrapped = delta > 0 ? offset % range : (offset + range) % range;
  const int32_t value = static_cast<int32_t>(minimum_ + wrapped);
  if (value == value_) return;
  value_ = value;
  invalidate();
  on_change(this);
}

void ControlNumericField::type_digit(int32_t digit) {
  if (typing_position_ < 0 || digit < 0 || digit > 9) return;
  // The number's own digits, as many as the maximum has: with a one-digit maximum the typed
  // digit is the value. A negative value has no digits to keep.
  const int32_t width = typed_width();
  std::u16string text = padded(std::max(value_, 0), width);
  const size_t at = static_cast<size_t>(std::min(typing_position_, width - 1));
  text[at] = static_cast<char16_t>(u'0' + digit);
  int64_t typed = 0;
  for (char16_t c : text) typed = typed * 10 + (c - u'0');  // at most ten digits: fits 64 bits
  typing_position_ = typing_position_ + 1 > last_position_ ? 0 : typing_position_ + 1;
  change_to(limit(typed));
}

void ControlNumericField::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  const Point border_min = this->border_min();
  const Point border_max = this->border_max();
  const Point inner_position = position() + border_min;
  const Point inner_size = size() - border_min - border_max;
  if (container().is_active() && typing_position_ >= 0) {
    picture_normal_focused_.draw(canvas, position(), size());
    // One cell per digit, the typed digits at the right end of the text.
    const int32_t typed = typed_width();
    const std::u16string text = padded(std::max(value_, 0), std::max(typed, 2));
    const int32_t cells = static_cast<int32_t>(text.size());
    const int32_t marked = cells - typed + std::min(typing_position_, typed - 1);
    const int32_t width = font_.measure(text).x;
    const int32_t cell = width / cells;
    const int32_t left = inner_position.x + (inner_size.x - width) / 2;
    picture_selection_.draw(canvas, Point{left + marked * cell, inner_position.y}, Point{cell, inner_size.y});
    for (int32_t i = 0; i < cells; ++i) {
      font_.draw_text(canvas, i == marked ? color_selection_focused_ : color_normal_,
                      text.substr(static_cast<size_t>(i), 1), Point{left + i * cell, inner_position.y},
                      Point{cell, inner_size.y}, 1, 1);
    }
  } else {
    picture_normal_.draw(canvas, position(), size());
    font_.draw_text(canvas, color_normal_, two_digit_text(), inner_position, inner_size, 1, 1);
  }
  Control::paint(canvas, clip_position, clip_size);
}
