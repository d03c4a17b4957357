#include <ui/controls/button/ControlButtonImplCaptionSmartphone.h>

#include <base/io/Log.h>

#include <ui/controls/button/ControlButton.h>
#include <ui/forms/Form.h>

#include <platform/shell.h>
#include <platform/user.h>

#include <cstdint>
#include <string>

ControlButtonImplCaptionSmartphone::ControlButtonImplCaptionSmartphone(ControlButton* button)
    : ButtonActionImpl(button, false, false) {
  ControlButtonImplCaptionSmartphone::set_text(button->get_text());
}

void ControlButtonImplCaptionSmartphone::set_text(const std::u16string& text) {
  Form* owner = form();
  HWND window = owner != nullptr ? owner->get_window() : nullptr;
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(window));
  get_log()
      .write_text(u"Setting gext of hwnd=")
      .write_narrow(handle.c_str())
      .write_text(u" to {")
      .write_string(text)
      .write_text(u"\n");
  if (window == nullptr) return;
  SetWindowTextW(window, text.c_str());
  // Without a task bar there is nobody to tell; a post to no window would land in this
  // thread's queue as a stray message.
  if (HWND tray = FindWindowW(u"tray", u"tray")) PostMessageW(tray, WM_USER, 4, 0);
}
