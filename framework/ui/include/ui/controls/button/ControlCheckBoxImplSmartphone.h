// A Smartphone check box as an entry of its form's soft-key menu, with a check mark.
#pragma once

#include <ui/controls/button/ControlButtonImplSoftKey.h>

class ControlCheckBox;

// The soft-key entry of the button, checked while the box is; a change of state rebuilds the
// menu so the mark follows.
class ControlCheckBoxImplSmartphone : public ControlButtonImplSoftKey {
 public:
  ControlCheckBoxImplSmartphone(ControlCheckBox* check_box, const std::u16string& tag);

  void set_checked(bool checked) override;
  void describe(MenuItem& item) const override;

 private:
  ControlCheckBox* check_box_;
};
