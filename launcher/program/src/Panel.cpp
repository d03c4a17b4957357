/*
 * Moves the keyboard focus between and within panels: the inner controls get a key first, and an
 * Up or Down they decline takes the focus to the next panel.
 */
#include <program/Panel.h>

#include <ui/forms/Form.h>

Panel::Panel(Container& container, const std::u16string& name, Kind kind) : ControlPanel(container, name, kind) {}

Panel::~Panel() = default;

bool Panel::on_key_down(KeyCode key) {
  if (ControlPanel::on_key_down(key)) return true;
  // The inner container wrapped round: the focus leaves for the neighbouring panel.
  if (key == kKeyUp || key == kKeyDown) container().move_focus(key == kKeyDown);
  // Every key is reported as handled, even one that nothing used.
  return true;
}

bool Panel::wants_focus() const {
  if (!ControlPanel::wants_focus()) return false;
  for (const Control* control : inner().controls()) {
    // A panel with nothing usable inside is passed over by the focus.
    if (control->wants_focus() && control->is_visible() && control->is_enabled()) return true;
  }
  return false;
}

PanelButtonsBase::PanelButtonsBase(Form& form, const std::u16string& name, Kind kind)
    : Panel(form, name, kind), form_(form) {}

PanelButtonsBase::~PanelButtonsBase() = default;

bool PanelButtonsBase::on_key_down(KeyCode key) {
  if (key == kKeyLeft || key == kKeyRight) {
    // Taken before the base class sees the key.
    inner().move_focus(key == kKeyRight);
    return true;
  }
  return Panel::on_key_down(key);
}
