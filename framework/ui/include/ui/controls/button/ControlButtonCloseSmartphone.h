// A close button on a Smartphone: a soft-key entry that closes the form.
#pragma once

#include <ui/controls/button/ControlButtonImplSoftKey.h>

// An untagged entry of the right soft-key menu.
class ControlButtonCloseSmartphone : public ControlButtonImplSoftKey {
 public:
  explicit ControlButtonCloseSmartphone(ControlButton* button) : ControlButtonImplSoftKey(button, u"") {}
  void on_click(const PointerEvent& event) override;
};
