#include <ui/controls/button/ControlButtonImplClosePocket.h>

#include <base/io/Log.h>

#include <ui/forms/Form.h>

#include <platform/user.h>

void ControlButtonImplClosePocket::on_click(const PointerEvent&) {
  get_log().write_text(u"ControlButtonImplClosePocket WM_CLOSE sent\n");
  // Posted: the form closes by its own WM_CLOSE handling once the click has been delivered.
  if (Form* owner = form()) PostMessageW(owner->get_window(), WM_CLOSE, 0, 0);
}
