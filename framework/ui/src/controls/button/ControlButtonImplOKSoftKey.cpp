/*
 * Shows the Windows Mobile title bar's OK button while this object lives and turns a tap on it
 * into a click of the control's button.
 */
#include <ui/controls/button/ControlButtonImplOKSoftKey.h>

#include <ui/controls/button/ControlButton.h>
#include <ui/controls/button/ControlButtonImplOKPocket.h>
#include <ui/forms/Form.h>

#include <platform/shell.h>

ControlButtonImplOKSoftKey::ControlButtonImplOKSoftKey(ControlButton* button, bool solid)
    : ControlButtonImplSoftKey(button, kTagSmartphoneOk, solid, solid) {
  if (Form* owner = form()) window_ = owner->get_window();
  if (window_ == nullptr) return;
  SHDoneButton(window_, SHDB_SHOW);
  attach(window_);
}

ControlButtonImplOKSoftKey::~ControlButtonImplOKSoftKey() {
  if (window_ == nullptr) return;
  // Reached only when the constructor got a window, so each SHDB_SHOW is matched by one SHDB_HIDE.
  SHDoneButton(window_, SHDB_HIDE);
  detach();
}

LRESULT ControlButtonImplOKSoftKey::on_message(UINT message, WPARAM wparam, LPARAM, bool&) {
  if (is_title_bar_ok(message, wparam)) button()->click();
  return 0;
}
