// The Pocket PC menu bar of a form window.
#pragma once

#include <ui/menus/MenuManager.h>

#include <platform/shell.h>

#include <cstdint>
#include <string>
#include <vector>

class Control;
class MenuItem;

// A platform menu bar whose buttons are rebuilt from the form's menu registry. In soft-key
// mode (devices with soft keys) it shows exactly two buttons built like the Smartphone soft
// keys; in toolbar mode one button per menu provider, a pop-up for each provider with children.
// A command number is a position in the id list; the framework's start at 100, so the
// platform's own numbers below that never reach a control.
class MenuManagerImplPocket : public MenuManager {
 public:
  static constexpr int32_t kFirstCommand = 100;

  explicit MenuManagerImplPocket(bool soft_key_mode);
  ~MenuManagerImplPocket() override;
  MenuManagerImplPocket(const MenuManagerImplPocket&) = delete;
  MenuManagerImplPocket& operator=(const MenuManagerImplPocket&) = delete;

  void on_command(MenuHost& form, WPARAM wparam, LPARAM lparam) override;
  void on_init_menu_popup(MenuHost& form, HMENU menu, LPARAM lparam) override;
  void on_hotkey(MenuHost& form, WPARAM wparam, LPARAM lparam) override;
  void invalidate(MenuHost& form) override;
  void update(MenuHost& form) override;
  void set_visible(MenuHost& form, bool shown) override;

  // The resource ids of the menu bars of one mode not in use: a process-wide list from which a
  // bar takes the last id and to which it gives it back, so at most five bars of a mode exist.
  static std::vector<UINT>& id_pool(bool soft_key_mode);

  bool soft_key_mode() const { return soft_key_mode_; }
  HWND bar_window() const { return bar_info_.hwndMB; }
  // The id taken from the pool, 0 while none is held.
  UINT bar_id() const { return bar_info_.nToolBarId; }
  const std::vector<std::u16string>& ids() const { return ids_; }
  const std::vector<Control*>& owners() const { return owners_; }
  int32_t button_id_count() const { return button_id_count_; }
  int32_t image_base() const { return image_base_; }
  int32_t image_count() const { return image_count_; }
  bool is_marked() const { return marked_; }

 private:
  void build(MenuHost& form);
  // The toolbar bitmaps of `module`, the one the bar was built from.
  void load_images(HINSTANCE module);
  void clear_bar();
  void add_button(const MenuItem& item, bool popup, bool last);

  SHMENUBARINFO bar_info_{};
  std::vector<std::u16string> ids_;
  std::vector<Control*> owners_;
  int32_t button_id_count_ = 0;
  int32_t image_base_ = -1;
  int32_t image_count_ = 0;
  bool soft_key_mode_;
  bool marked_ = false;
  int insert_index_ = 0;  // the next button position of the rebuild in progress
};
