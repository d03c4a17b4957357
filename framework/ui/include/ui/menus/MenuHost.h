// What the menus need of the form they belong to.
#pragma once

#include <platform/user.h>

class Container;
class Control;
class MenuRegistry;

// The form implements it: the menus reach their form only through it, so they sit below the
// forms that hold them. User-interface thread only.
class MenuHost {
 public:
  // The form's window: the parent of its menu bar and the owner of its pop-up menus.
  virtual HWND get_window() const = 0;
  // The module whose resources the menu bar is built from.
  virtual HINSTANCE menu_module() const = 0;
  virtual MenuRegistry& menu_registry() = 0;
  // Marks the menu bar for rebuilding, when the form has a menu-main control.
  virtual void refresh_menus() = 0;
  // The control that gives the form its menu bar; a second one, or leaving with another,
  // ends the process.
  virtual void register_menu_main(Control* control) = 0;
  virtual void unregister_menu_main(Control* control) = 0;
  // The form as the container of its controls: its skin, and the keys the soft keys stand for.
  virtual Container& as_container() = 0;
  // True for a form without a parent form.
  virtual bool is_top_level_form() const = 0;

 protected:
  ~MenuHost() = default;
};
