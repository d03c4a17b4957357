// The Smartphone soft keys of a form window.
#pragma once

#include <ui/menus/MenuManager.h>

#include <platform/shell.h>

// A platform menu bar with two soft keys whose texts and actions come from the form's menu
// registry: the left key shows the "#smartphone_ok#" entries, the right key all others. A key
// whose menu is one command runs it at once; with several entries it opens them above the key.
// The bar also takes over the Back key: the form's controls see it as Esc and Backspace, and on
// a top-level form that nothing took it returns to the previous application.
class SoftKeyBar : public MenuManager {
 public:
  // Toolbar 18100 of the shell's resource library "tapres.dll" and its two soft keys.
  static constexpr UINT kToolbarId = 18100;
  static constexpr WPARAM kLeftKey = 18201;
  static constexpr WPARAM kRightKey = 18200;

  SoftKeyBar() = default;
  ~SoftKeyBar() override;
  SoftKeyBar(const SoftKeyBar&) = delete;
  SoftKeyBar& operator=(const SoftKeyBar&) = delete;

  void on_command(MenuHost& form, WPARAM wparam, LPARAM lparam) override;
  void on_init_menu_popup(MenuHost& form, HMENU menu, LPARAM lparam) override;
  void on_hotkey(MenuHost& form, WPARAM wparam, LPARAM lparam) override;
  void invalidate(MenuHost& form) override;
  void update(MenuHost& form) override;
  void set_visible(MenuHost& form, bool shown) override;

  HWND bar_window() const { return bar_info_.hwndMB; }
  bool is_marked() const { return marked_; }
  bool wants_to_go_back() const { return want_to_go_back_; }

 private:
  void build(MenuHost& form);

  SHMENUBARINFO bar_info_{};
  bool marked_ = false;
  bool want_to_go_back_ = false;  // an unhandled Back press waits for its release
};
