/*
 * Shows the button's text as the title of the form's window, at construction and on later text
 * changes, while the button itself neither draws nor takes focus.
 */
#include <ui/controls/button/ControlButtonImplCaptionPocket.h>

#include <ui/controls/button/ControlButton.h>
#include <ui/forms/Form.h>

#include <platform/user.h>

ControlButtonImplCaptionPocket::ControlButtonImplCaptionPocket(ControlButton* button)
    : ButtonActionImpl(button, false, false) {
  ControlButtonImplCaptionPocket::set_text(button->get_text());
}

void ControlButtonImplCaptionPocket::set_text(const std::u16string& text) {
  if (Form* owner = form()) SetWindowTextW(owner->get_window(), text.c_str());
}
