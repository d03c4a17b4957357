/*
 * A button that holds a checked state, with a text and a set of styles for each state.
 * Construction and a reload both read the properties, build a new behaviour and then show the text
 * of the state. A click goes through set_checked(), which tells the behaviour, swaps the text,
 * redraws and reports the change, in that order.
 */
#include <ui/controls/button/ControlCheckBox.h>

#include <base/os/DeviceCaps.h>

#include <ui/controls/button/ControlCheckBoxImplSmartphone.h>

ControlCheckBox::ControlCheckBox(Container& container, const std::u16string& name, Kind kind)
    : ControlButton(container, name, kind) {
  load_check_box_properties(true);
  renew_behaviour();
  show_state_text();
}

ControlCheckBox::~ControlCheckBox() = default;

void ControlCheckBox::load_properties() {
  // "Text" defaults to the shown text: let that be the unchecked one, not the checked one.
  ControlButton::set_text(unchecked_text_);
  ControlButton::load_properties();
  load_check_box_properties(false);
  renew_behaviour();
  show_state_text();
}

void ControlCheckBox::load_check_box_properties(bool read_state) {
  if (kind() == kKindCode) return;
  // Only construction reads the state; a reload keeps the one the box holds by then.
  if (read_state) checked_ = get_int(u"Checked", checked_ ? 1 : 0) != 0;
  // The button looks under "Checked" names; a skin without them draws a checked box bare.
  checked_styles_ = read_button_styles(*this, u"Checked");
  unchecked_text_ = get_text();
  checked_text_ = get_string(u"CheckedText", u"");
  if (checked_text_.empty()) checked_text_ = unchecked_text_;
}

void ControlCheckBox::renew_behaviour() {
  // The old behaviour goes first, so that a soft-key entry has left the registry before its
  // successor is added.
  delete_behaviour();
  std::unique_ptr<ButtonActionImpl> behaviour;
  if (is_smartphone() && get_action() != kActionButtonNoMenu) {
    if (kind() == kKindNamed && Control::wants_focus()) {
      behaviour = std::make_unique<ControlCheckBoxImplSmartphone>(this, u"");
    } else {
      behaviour = std::make_unique<ButtonActionImpl>(this, true, false);
    }
  } else {
    behaviour = std::make_unique<ButtonActionImpl>(this, true, true);
  }
  set_behaviour(std::move(behaviour));
  // A new behaviour starts from the box's state, so a soft-key entry shows its mark at once.
  get_behaviour()->set_checked(checked_);
}

void ControlCheckBox::show_state_text() { ControlButton::set_text(checked_ ? checked_text_ : unchecked_text_); }

void ControlCheckBox::set_checked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (ButtonActionImpl* behaviour = get_behaviour()) behaviour->set_checked(checked_);
  if (unchecked_text_ != checked_text_) show_state_text();
  invalidate();
  on_checked_changed();
}

void ControlCheckBox::on_checked_changed() { on_selection_changed(this); }

void ControlCheckBox::on_clicked(const PointerEvent& event) {
  // Toggled before the base class handles the click, so whatever that sets off already sees the
  // new state.
  set_checked(!checked_);
  ControlButton::on_clicked(event);
}

void ControlCheckBox::set_text(const std::u16string& text) {
  // Both texts become equal, so set_checked() leaves the shown text alone until set_state_text()
  // makes them differ.
  unchecked_text_ = text;
  checked_text_ = text;
  ControlButton::set_text(text);
}

void ControlCheckBox::set_state_text(const std::u16string& text, bool checked) {
  (checked ? checked_text_ : unchecked_text_) = text;
  show_state_text();
}

const ButtonStyles& ControlCheckBox::get_states() const {
  return checked_ ? checked_styles_ : ControlButton::get_states();
}
