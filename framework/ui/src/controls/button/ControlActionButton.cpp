/*
 * Keeps a button's behaviour in step with what ButtonActionImpl::create looks at: it is built anew
 * after construction, a property reload and a change of the focus wish.
 */
#include <ui/controls/button/ControlActionButton.h>

ControlActionButton::ControlActionButton(Container& container, const std::u16string& name, Kind kind)
    : ControlButton(container, name, kind) {
  renew_behaviour();
}

void ControlActionButton::set_want_focus(bool flag) {
  Control::set_want_focus(flag);
  renew_behaviour();
}

void ControlActionButton::load_properties() {
  Control::load_properties();
  load_button_properties();
  renew_behaviour();
}

void ControlActionButton::renew_behaviour() {
  // The new behaviour is constructed before set_behaviour runs, so the reset in there would come
  // too late: old and new would hold the window or the menu at the same time.
  delete_behaviour();
  set_behaviour(ButtonActionImpl::create(*this));
}
