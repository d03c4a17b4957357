// The OK button of a Pocket PC's title bar, standing for a skin button.
#pragma once

#include <base/os/WindowHook.h>

#include <ui/controls/button/ButtonActionImpl.h>

#include <platform/user.h>

// Shows the title-bar OK button for the form's window while it exists, and clicks the button
// when the window gets WM_COMMAND IDOK, which the form's window object still sees. Draws and
// takes the focus only when solid.
class ControlButtonImplOKPocket : public ButtonActionImpl, public WindowHook {
 public:
  ControlButtonImplOKPocket(ControlButton* button, bool solid);
  ~ControlButtonImplOKPocket() override;

  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override;

 private:
  HWND window_ = nullptr;
};

// WM_COMMAND with the title-bar OK's id (IDOK), the low word of wParam read as signed.
bool is_title_bar_ok(UINT message, WPARAM wparam);
