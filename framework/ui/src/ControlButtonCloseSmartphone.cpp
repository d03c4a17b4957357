/*
 * Clicking this button posts WM_CLOSE to its form's window, if it has one, without waiting for it
 * to be handled.
 */
#include <ui/ControlButtonCloseSmartphone.h>

#include <base/Log.h>

#include <ui/Form.h>

#include <platform/user.h>

void ControlButtonCloseSmartphone::on_click(const PointerEvent&) {
  get_log().write_text(u"ControlButtonCloseSmartphone WM_CLOSE sent\n");
  if (Form* owner = form()) PostMessageW(owner->get_window(), WM_CLOSE, 0, 0);
}
