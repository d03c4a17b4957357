/*
 * Builds a registered ControlMenuItem, then sets popup once the base constructor has run.
 */
#include <ui/menus/ControlMenuPopup.h>

ControlMenuPopup::ControlMenuPopup(MenuHost& form, const std::u16string& name, const std::u16string& text,
                                   int32_t order, const std::u16string& tag)
    : ControlMenuItem(form, name, text, order, tag) {
  popup = true;
}
