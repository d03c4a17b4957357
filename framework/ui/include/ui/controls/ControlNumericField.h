// The numeric field of a spin control: a bounded integer shown with at least two digits.
#pragma once

#include <base/gfx/Color.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>

#include <ui/controls/ControlFrame.h>

#include <cstdint>
#include <string>

// A frame that paints itself: unfocused the value is centred inside the borders; while its
// container is active, each digit sits in a cell of its own and the digit that the next
// digit key overwrites is marked with the "Selection" picture and colour. Steps wrap around
// the range; typed digits replace the number's own digits one at a time, left to right, and
// the result is limited to the range. A maximum below the minimum makes the range the one
// value of the minimum.
class ControlNumericField : public ControlFrame {
 public:
  ControlNumericField(Container& container, const std::u16string& name, Kind kind, int32_t minimum, int32_t maximum);
  ~ControlNumericField() override;

  // Typing starts again at the first digit.
  void on_focus_in() override;
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  // The rectangle: a field can be tapped although a frame cannot.
  bool contains_point(Point point) const override;
  void load_properties() override;

  // +1 or -1, wrapping at the ends; raises on_change when the value changed.
  void step(int32_t delta);
  // Overwrites the digit at the typing position (0 ... 9); nothing before the first focus.
  void type_digit(int32_t digit);
  // Limited to the range; repaints, raises nothing.
  void set_value(int32_t value);

  int32_t value() const { return value_; }
  int32_t minimum() const { return minimum_; }
  int32_t maximum() const { return maximum_; }
  int32_t last_position() const { return last_position_; }
  int32_t typing_position() const { return typing_position_; }
  // The value in decimal, with a "0" in front below 10.
  std::u16string two_digit_text() const;

 private:
  void load_field_properties();
  // The digits that typing works on: the value with as many digits as the maximum has.
  int32_t typed_width() const;
  int32_t limit(int64_t value) const;
  void change_to(int32_t value);

  int32_t last_position_ = -1;
  int32_t typing_position_ = -1;
  int32_t value_;
  int32_t minimum_;
  int32_t maximum_;
  Color color_normal_;
  Color color_selection_;
  Color color_selection_focused_;
  PictureHandle picture_selection_;
  PictureHandle picture_normal_;
  PictureHandle picture_normal_focused_;
  FontHandle font_;
};
