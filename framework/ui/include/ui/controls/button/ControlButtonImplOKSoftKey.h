// The OK button of a Pocket PC with soft keys: the title-bar OK and a left soft-key entry.
#pragma once

#include <base/os/WindowHook.h>

#include <ui/controls/button/ControlButtonImplSoftKey.h>

#include <platform/user.h>

// Shows the title-bar OK button while it exists and clicks the button on WM_COMMAND IDOK,
// which the form's window object still sees; also offers the button on the left soft key.
// Draws and takes the focus only when solid.
class ControlButtonImplOKSoftKey : public ControlButtonImplSoftKey, public WindowHook {
 public:
  ControlButtonImplOKSoftKey(ControlButton* button, bool solid);
  ~ControlButtonImplOKSoftKey() override;

  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override;

 private:
  HWND window_ = nullptr;
};
