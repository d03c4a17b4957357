// A caption button on a Pocket PC: its text is the form window's title.
#pragma once

#include <ui/controls/button/ButtonActionImpl.h>

// Neither draws nor takes the focus.
class ControlButtonImplCaptionPocket : public ButtonActionImpl {
 public:
  explicit ControlButtonImplCaptionPocket(ControlButton* button);
  void set_text(const std::u16string& text) override;
};
