// The device menu of a form window: the Pocket PC menu bar or the Smartphone soft keys.
#pragma once

#include <platform/user.h>

class MenuHost;

// Owned by the form's window object, which calls it from the window procedure. The menu is
// built from the form's menu registry; invalidate only marks it, update rebuilds what was
// marked. User-interface thread only.
class MenuManager {
 public:
  virtual ~MenuManager() = default;

  // WM_COMMAND: a button, a soft key or an entry of an open pop-up was chosen.
  virtual void on_command(MenuHost& form, WPARAM wparam, LPARAM lparam) = 0;
  // WM_INITMENUPOPUP: the pop-up of a bar button is about to open.
  virtual void on_init_menu_popup(MenuHost& form, HMENU menu, LPARAM lparam) = 0;
  // WM_HOTKEY: the Smartphone back key.
  virtual void on_hotkey(MenuHost& form, WPARAM wparam, LPARAM lparam) = 0;
  // The menu must be rebuilt (MenuHost::refresh_menus).
  virtual void invalidate(MenuHost& form) = 0;
  // Rebuilds when marked: after every message of a form with a menu-main control, and before a
  // modal loop starts.
  virtual void update(MenuHost& form) = 0;
  // WM_ACTIVATE on a Pocket PC: shows or hides the bar.
  virtual void set_visible(MenuHost& form, bool shown) = 0;
};
