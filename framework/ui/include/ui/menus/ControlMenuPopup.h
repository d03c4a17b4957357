// A menu control whose entry is a submenu.
#pragma once

#include <ui/menus/ControlMenuItem.h>

// The owner that handles the control's on_menu_popup (by default the form it travels up to)
// fills the children just before they are shown.
class ControlMenuPopup : public ControlMenuItem {
 public:
  ControlMenuPopup(MenuHost& form, const std::u16string& name, const std::u16string& text, int32_t order,
                   const std::u16string& tag);

  bool has_children() const override { return true; }
};
