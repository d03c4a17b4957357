/*
 * Joins a number field and two step buttons into one control. The buttons ask for no focus; the
 * spin passes its own focus and keys on to the field, and clicks on the buttons become steps of
 * the field.
 */
#include <ui/controls/ControlSpin.h>

ControlSpin::ControlSpin(Container& container, const std::u16string& name, Kind kind, int32_t minimum, int32_t maximum)
    : ControlPanel(container, name, kind),
      field_(inner(), u"editText", kKindNamed, minimum, maximum),
      button_decrease_(inner(), u"btnDecrease", kKindNamed),
      button_increase_(inner(), u"btnIncrease", kKindNamed) {
  button_decrease_.set_want_focus(false);
  button_increase_.set_want_focus(false);
}

ControlSpin::~ControlSpin() = default;

void ControlSpin::on_click(Control* sender, const PointerEvent&) {
  if (sender == &button_increase_) {
    field_.step(+1);
  } else if (sender == &button_decrease_) {
    field_.step(-1);
  }
}

// A change of the inner field is reported as a change of the spin itself, so listeners need not
// know the field.
void ControlSpin::on_change(Control* sender) { ControlPanel::on_change(sender == &field_ ? this : sender); }

void ControlSpin::on_focus_in() {
  field_.on_focus_in();
  ControlPanel::on_focus_in();
}

bool ControlSpin::on_key_down(KeyCode key) {
  if (key >= kKey0 && key <= kKey9) {
    field_.type_digit(static_cast<int32_t>(key) - kKey0);
    return true;
  }
  // Unlike digits, the arrow keys are not consumed here: after the step the panel still sees them
  // and gives the answer.
  if (key == kKeyLeft) field_.step(-1);
  if (key == kKeyRight) field_.step(+1);
  return ControlPanel::on_key_down(key);
}
