// A close button on a Pocket PC: a click closes the form.
#pragma once

#include <ui/controls/button/ButtonActionImpl.h>

// Draws and takes the focus.
class ControlButtonImplClosePocket : public ButtonActionImpl {
 public:
  explicit ControlButtonImplClosePocket(ControlButton* button) : ButtonActionImpl(button, true, true) {}
  void on_click(const PointerEvent& event) override;
};
