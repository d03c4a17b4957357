// A drop-down list whose value is a frame (the record of the kind tree named by "EditKind").
#pragma once

#include <ui/controls/ControlFrame.h>
#include <ui/controls/list/ControlDropdownList.h>

#include <string>

class ControlComboBoxBase : public ControlDropdownList {
 public:
  ControlComboBoxBase(Container& container, const std::u16string& name, Kind kind);
  ~ControlComboBoxBase() override;

  Control* get_value_control() override { return &edit_; }
  ControlFrame& edit() { return edit_; }

 private:
  ControlFrame edit_;
};
