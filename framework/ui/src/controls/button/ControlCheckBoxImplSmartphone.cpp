/*
 * Gives a check box a menu entry with a check mark: describe() reads the state from the box, so
 * set_checked() ignores its argument and only asks for a refresh.
 */
#include <ui/controls/button/ControlCheckBoxImplSmartphone.h>

#include <ui/controls/button/ControlCheckBox.h>
#include <ui/menus/MenuItem.h>

ControlCheckBoxImplSmartphone::ControlCheckBoxImplSmartphone(ControlCheckBox* check_box, const std::u16string& tag)
    : ControlButtonImplSoftKey(check_box, tag), check_box_(check_box) {}

void ControlCheckBoxImplSmartphone::set_checked(bool) { refresh_menu(); }

void ControlCheckBoxImplSmartphone::describe(MenuItem& item) const {
  ControlButtonImplSoftKey::describe(item);
  item.checked = check_box_->is_checked();
}
