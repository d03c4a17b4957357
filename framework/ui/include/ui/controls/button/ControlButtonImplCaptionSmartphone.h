// A caption button on a Smartphone: its text is the form window's title, which the shell shows
// in its task bar.
#pragma once

#include <ui/controls/button/ButtonActionImpl.h>

// Neither draws nor takes the focus. Every new text is logged and the "tray" window is asked
// to show the title again.
class ControlButtonImplCaptionSmartphone : public ButtonActionImpl {
 public:
  explicit ControlButtonImplCaptionSmartphone(ControlButton* button);
  void set_text(const std::u16string& text) override;
};
