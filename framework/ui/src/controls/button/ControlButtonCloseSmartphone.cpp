/*
 * Answers a click by posting WM_CLOSE to the form's window, so the click handler returns before
 * the close is handled; without a form nothing is posted.
 */
#include <ui/controls/button/ControlButtonCloseSmartphone.h>

#include <base/io/Log.h>

#include <ui/forms/Form.h>

#include <platform/user.h>

void ControlButtonCloseSmartphone::on_click(const PointerEvent&) {
  get_log().write_text(u"ControlButtonCloseSmartphone WM_CLOSE sent\n");
  if (Form* owner = form()) PostMessageW(owner->get_window(), WM_CLOSE, 0, 0);
}
