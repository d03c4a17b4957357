/*
 * Chooses what a button does beyond being a button: close the form, set its caption, act as OK or
 * fill a soft key. The action name from the skin becomes a number through parse_button_action, and
 * create turns that number into a behaviour object, by one set of rules for Smartphones and
 * another for other devices. Actions without special handling get a plain ButtonActionImpl, which
 * only says whether the button draws and takes focus. The action is read once, at creation, so a
 * later change needs a new behaviour.
 */
#include <ui/controls/button/ButtonActionImpl.h>

#include <base/os/DeviceCaps.h>

#include <ui/controls/button/ControlButton.h>
#include <ui/controls/button/ControlButtonCloseSmartphone.h>
#include <ui/controls/button/ControlButtonImplCaptionPocket.h>
#include <ui/controls/button/ControlButtonImplCaptionSmartphone.h>
#include <ui/controls/button/ControlButtonImplClosePocket.h>
#include <ui/controls/button/ControlButtonImplOKPocket.h>
#include <ui/controls/button/ControlButtonImplOKSoftKey.h>
#include <ui/controls/button/ControlButtonImplSoftKey.h>
#include <ui/forms/Form.h>
#include <ui/menus/MenuProvider.h>

namespace {

// The index of a name is its action value, so the order must match the kAction constants and the
// table must reach as far as kActionButtonNoMenu, the last index that parse_button_action reads.
const char16_t* const kActionNames[] = {
    u"NOTHING",         u"CAPTION",          u"BORDER_LEFT",        u"BORDER_RIGHT",
    u"BORDER_BOTTOM",   u"BORDER_TOP",       u"CORNER_BOTTOM_LEFT", u"CORNER_BOTTOM_RIGHT",
    u"CORNER_TOP_LEFT", u"CORNER_TOP_RIGHT", u"BUTTON_CLOSE",       u"BUTTON_MINIMIZE",
    u"BUTTON_MAXIMIZE", u"BUTTON_SYSMENU",   u"BUTTON_OK",          u"BUTTON_CANCEL",
    u"BUTTON_YES",      u"BUTTON_NO_MENU",
};

// Relies on the border and corner actions being numbered without a gap.
bool is_border(int32_t action) { return action >= kActionBorderLeft && action <= kActionCornerTopRight; }

std::unique_ptr<ButtonActionImpl> plain(ControlButton& button, bool draws, bool takes_focus) {
  return std::make_unique<ButtonActionImpl>(&button, draws, takes_focus);
}

std::unique_ptr<ButtonActionImpl> create_smartphone(ControlButton& button, int32_t action) {
  if (action == kActionCaption) return std::make_unique<ControlButtonImplCaptionSmartphone>(&button);
  // The window decorations, and the system menu, have no place on a Smartphone screen.
  if (is_border(action) || action == kActionButtonMinimize || action == kActionButtonMaximize ||
      action == kActionButtonSysmenu) {
    return plain(button, false, false);
  }
  if (action == kActionButtonClose) return std::make_unique<ControlButtonCloseSmartphone>(&button);
  if (action == kActionButtonOk || action == kActionButtonYes) {
    return std::make_unique<ControlButtonImplSoftKey>(&button, kTagSmartphoneOk);
  }
  if (action == kActionButtonCancel) return std::make_unique<ControlButtonImplSoftKey>(&button, kTagSmartphoneMenu);
  if (action == kActionButtonNoMenu) return plain(button, true, true);
  // Without a stylus a button is reached through the soft-key menu: only a focusable button of
  // a skin form gets an entry there.
  if (button.kind() == Control::kKindNamed && button.Control::wants_focus()) {
    return std::make_unique<ControlButtonImplSoftKey>(&button, u"");
  }
  return plain(button, true, false);
}

std::unique_ptr<ButtonActionImpl> create_pocket(ControlButton& button, int32_t action) {
  if (action == kActionCaption) return std::make_unique<ControlButtonImplCaptionPocket>(&button);
  if (is_border(action)) return plain(button, false, false);
  if (action == kActionButtonClose) return std::make_unique<ControlButtonImplClosePocket>(&button);
  if (action == kActionButtonOk || action == kActionButtonYes) {
    // OK and YES differ only in this flag. On the title-bar path it makes a YES button draw itself
    // and take focus, while an OK button does neither.
    const bool solid = action == kActionButtonYes;
    if (has_soft_keys()) return std::make_unique<ControlButtonImplOKSoftKey>(&button, solid);
    return std::make_unique<ControlButtonImplOKPocket>(&button, solid);
  }
  if (action == kActionButtonCancel && has_soft_keys()) {
    return std::make_unique<ControlButtonImplSoftKey>(&button, kTagSmartphoneMenu, true, true);
  }
  // NOTHING, CANCEL without soft keys, MINIMIZE, MAXIMIZE, SYSMENU, NO_MENU and unknown values.
  return plain(button, true, true);
}

}  // namespace

// Leaves value untouched when the name matches no entry; callers use this to keep an earlier
// action. The comparison is exact, including case.
bool parse_button_action(const std::u16string& name, int32_t& value) {
  for (int32_t i = 0; i <= kActionButtonNoMenu; ++i) {
    if (name == kActionNames[i]) {
      value = i;
      return true;
    }
  }
  return false;
}

// Empty defaults, so that a plain behaviour ignores these events and a derived one overrides only
// those it needs.
void ButtonActionImpl::set_text(const std::u16string&) {}
void ButtonActionImpl::on_visible_changed(bool) {}
void ButtonActionImpl::on_enabled_changed(bool) {}
void ButtonActionImpl::set_checked(bool) {}
void ButtonActionImpl::on_click(const PointerEvent&) {}
void ButtonActionImpl::on_pointer_down(Point, bool) {}
void ButtonActionImpl::on_pointer_move(Point, bool) {}
void ButtonActionImpl::on_pointer_up(Point, bool) {}

std::unique_ptr<ButtonActionImpl> ButtonActionImpl::create(ControlButton& button) {
  const int32_t action = button.get_action();
  return is_smartphone() ? create_smartphone(button, action) : create_pocket(button, action);
}

// Gives null when the button's form is not a Form, so callers must test the result before asking
// for a window.
Form* ButtonActionImpl::form() const { return dynamic_cast<Form*>(button_->get_form()); }
