#include <ui/forms/FormCombo.h>

#include <base/io/Log.h>

#include <ui/forms/FormImpl.h>
#include <ui/skin/Properties.h>

FormImpl* FormCombo::open_window(Form* owner, Point position, Point size) {
  POINT screen{position.x, position.y};
  const HWND owner_window = owner != nullptr ? owner->get_window() : nullptr;
  ClientToScreen(owner_window, &screen);
  // A child of the owner while the form is built, so that its placement starts from here.
  const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, u"STATIC", nullptr, WS_CHILD, screen.x, screen.y, size.x,
                                      size.y, owner_window, nullptr, FormImpl::module_handle(), nullptr);
  return new FormImpl(window, true);
}

FormCombo::FormCombo(Form* owner, Properties& properties, const std::u16string& form_kind, EventHandler* sink,
                     Point position, Point size)
    : Form(owner, properties, form_kind, sink, open_window(owner, position, size)) {
  get_log().write_text(u"FormCombo::FormCombo 1\n");
  set_rect({0, 0}, size);
  get_log().write_text(u"FormCombo::FormCombo 2\n");
  if (properties.is_skin_check()) return;  // the pop-up of an unseen form: no focus, capture or showing
  const HWND window = get_window();
  SetFocus(window);
  // Top-level from here on: its coordinates, the screen point, now count from the screen.
  SetParent(window, nullptr);
  SetCapture(window);
  ShowWindow(window, SW_SHOWNORMAL);
  get_log().write_text(u"FormCombo::FormCombo 3\n");
}

bool FormCombo::can_close() {
  get_log().write_text(u"FormCombo::can_close 1\n");
  return true;
}
