// The spin control: a numeric field between a decrement and an increment button.
#pragma once

#include <ui/controls/ControlNumericField.h>
#include <ui/controls/ControlPanel.h>
#include <ui/controls/button/ControlActionButton.h>

#include <cstdint>
#include <string>

// Its parts are "editText", "btnDecrease" and "btnIncrease" of the skin form named by its
// "FormTemplate". The buttons and the Left and Right keys step the value with wrap-around, the
// digit keys type into it; every change the user makes raises on_change with the spin as
// sender. The buttons never take the focus: the spin itself does.
class ControlSpin : public ControlPanel {
 public:
  ControlSpin(Container& container, const std::u16string& name, Kind kind, int32_t minimum, int32_t maximum);
  ~ControlSpin() override;

  // The buttons step the field; other clicks inside end here.
  void on_click(Control* sender, const PointerEvent& event) override;
  // The field's changes go on as the spin's own.
  void on_change(Control* sender) override;
  void on_focus_in() override;
  // Digits are typed and taken; Left and Right step and still go on to the inner container.
  bool on_key_down(KeyCode key) override;

  int32_t get_value() const { return field_.value(); }
  // Limited to the range; raises nothing.
  void set_value(int32_t value) { field_.set_value(value); }

  ControlNumericField& field() { return field_; }
  ControlActionButton& button_decrease() { return button_decrease_; }
  ControlActionButton& button_increase() { return button_increase_; }

 private:
  ControlNumericField field_;
  ControlActionButton button_decrease_;
  ControlActionButton button_increase_;
};
