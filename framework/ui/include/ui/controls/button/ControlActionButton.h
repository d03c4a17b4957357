// The button whose behaviour follows its "Action" property and the device.
#pragma once

#include <ui/controls/button/ControlButton.h>

// Asks the behaviour factory again whenever the focus flag or the skin changes, so a skin may
// change a button's Action at run time.
class ControlActionButton : public ControlButton {
 public:
  ControlActionButton(Container& container, const std::u16string& name, Kind kind);

  void set_want_focus(bool flag) override;
  void load_properties() override;

 private:
  void renew_behaviour();
};
