/*
 * Lets the OK button in the window's title bar stand in for a form button. Construction shows it
 * and attaches to the window's messages, a matching command clicks the button, and destruction
 * hides it and detaches.
 */
#include <ui/controls/button/ControlButtonImplOKPocket.h>

#include <base/io/Log.h>

#include <ui/controls/button/ControlButton.h>
#include <ui/forms/Form.h>

#include <platform/shell.h>

#include <cstdint>

// Only the low word of wparam holds the command id, so 0x00010001 matches as well as 1.
bool is_title_bar_ok(UINT message, WPARAM wparam) {
  return message == WM_COMMAND && static_cast<int16_t>(wparam & 0xFFFF) == 1;
}

ControlButtonImplOKPocket::ControlButtonImplOKPocket(ControlButton* button, bool solid)
    : ButtonActionImpl(button, solid, solid) {
  get_log().write_text(u"ControlButtonImplOKPocket solid=").write_text(solid ? u"true" : u"false").write_text(u"\n");
  // The window is kept: the form may be on its way out when this behaviour goes.
  if (Form* owner = form()) window_ = owner->get_window();
  if (window_ == nullptr) return;
  SHDoneButton(window_, SHDB_SHOW);
  attach(window_);
}

ControlButtonImplOKPocket::~ControlButtonImplOKPocket() {
  if (window_ == nullptr) return;
  SHDoneButton(window_, SHDB_HIDE);
  detach();
}

LRESULT ControlButtonImplOKPocket::on_message(UINT message, WPARAM wparam, LPARAM, bool&) {
  if (is_title_bar_ok(message, wparam)) button()->click();
  return 0;
}
