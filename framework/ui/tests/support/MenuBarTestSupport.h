// Forms with a device menu from the menubar skin, and readers of what the platform bar shows.
#pragma once

#include "support/SkinTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/forms/Form.h>
#include <ui/forms/FormImpl.h>
#include <ui/menus/ControlMenuItem.h>
#include <ui/menus/ControlMenuMainImpl.h>
#include <ui/menus/ControlMenuPopup.h>
#include <ui/menus/MenuItem.h>
#include <ui/skin/Properties.h>

#include <platform/commctrl.h>
#include <platform/shell.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace menubar_test {

using Journal = std::vector<std::string>;

inline std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Notes the commands and keys that reach it; fills the submenu "mitMenu" with "mitOne",
// "mitTwo" and the submenu "mitMore" (holding "mitDeep") when asked.
class MenuForm : public Form {
 public:
  MenuForm(Properties& properties, Journal* journal, Form* parent = nullptr, const std::u16string& kind = u"FormMenu")
      : Form(parent, properties, kind, nullptr), journal_(journal) {}
  void on_command(const std::u16string& command) override { journal_->push_back("command " + narrow(command)); }
  void on_menu_popup(MenuItem& item) override {
    if (item.id != u"mitMenu") return;
    item.children.add(MenuItem(u"mitOne", u"One"));
    item.children.add(MenuItem(u"mitTwo", u"Two"));
    if (with_submenu) {
      MenuItem more(u"mitMore", u"More");
      more.children.add(MenuItem(u"mitDeep", u"Deep"));
      item.children.add(more);
    }
  }
  bool with_submenu = false;

 private:
  Journal* journal_;
};

// A control that notes the keys that reach it and takes Esc and Backspace when asked.
class KeyProbe : public Control {
 public:
  KeyProbe(Container& container, const std::u16string& name, Journal* journal)
      : Control(container, name, kKindNamed), journal_(journal) {}
  bool on_key_down(KeyCode key) override {
    journal_->push_back(narrow(name()) + ": down " + std::to_string(key));
    return takes_keys;
  }
  bool on_key_up(KeyCode key) override {
    journal_->push_back(narrow(name()) + ": up " + std::to_string(key));
    return takes_keys;
  }
  bool takes_keys = false;

 private:
  Journal* journal_;
};

// What one button of a bar shows.
struct BarButton {
  int command = 0;
  int image = 0;
  BYTE state = 0;
  BYTE style = 0;
  HMENU menu = nullptr;
  std::u16string text;
};

inline std::vector<BarButton> bar_buttons(HWND bar) {
  std::vector<BarButton> buttons;
  const LRESULT count = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    TBBUTTON raw{};
    if (!SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&raw))) break;
    BarButton button;
    button.command = raw.idCommand;
    button.image = raw.iBitmap;
    button.state = raw.fsState;
    button.style = raw.fsStyle;
    button.menu = reinterpret_cast<HMENU>(raw.dwData);
    if (raw.iString != 0) button.text = reinterpret_cast<const char16_t*>(raw.iString);
    buttons.push_back(button);
  }
  return buttons;
}

// A key's text and state, read by its command.
inline std::u16string key_text(HWND bar, WPARAM command, BYTE* state = nullptr) {
  char16_t buffer[64] = {};
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | TBIF_STATE;
  info.pszText = buffer;
  info.cchText = 64;
  if (SendMessageW(bar, TB_GETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info)) < 0) return u"<none>";
  if (state) *state = info.fsState;
  return buffer;
}

// The commands and texts of a pop-up's entries, "" for separators.
inline std::vector<std::pair<UINT, std::u16string>> menu_entries(HMENU menu) {
  std::vector<std::pair<UINT, std::u16string>> entries;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char16_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    entries.emplace_back(GetMenuItemID(menu, i), text);
  }
  return entries;
}

// Acts inside a menu's own modal loop, which a soft key or a bar button opens only after the
// input queued so far: a hidden window's timer waits until a menu window (class "#32768")
// shows, then runs `when_open` once. Should the menu stay open past the time-out, Escape closes
// it, so no loop waits for ever.
class MenuDriver {
 public:
  explicit MenuDriver(std::function<void()> when_open, UINT give_up_ms = 15000) : when_open_(std::move(when_open)) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = proc;
    window_class.lpszClassName = u"MenuDriver";
    RegisterClassW(&window_class);  // an earlier driver's registration stays valid
    window_ = CreateWindowExW(0, u"MenuDriver", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongW(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetTimer(window_, kLook, 50, nullptr);
    SetTimer(window_, kGiveUp, give_up_ms, nullptr);
  }
  ~MenuDriver() {
    SetWindowLongW(window_, GWL_USERDATA, 0);
    DestroyWindow(window_);
  }
  MenuDriver(const MenuDriver&) = delete;
  MenuDriver& operator=(const MenuDriver&) = delete;

  bool ran = false;
  bool gave_up = false;

 private:
  static constexpr UINT kLook = 1;
  static constexpr UINT kGiveUp = 2;
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<MenuDriver*>(GetWindowLongW(window, GWL_USERDATA));
    if (self == nullptr || message != WM_TIMER) return DefWindowProcW(window, message, wparam, lparam);
    if (wparam == kLook) {
      const HWND menu = FindWindowW(u"#32768", nullptr);
      if (menu == nullptr || !IsWindowVisible(menu)) return 0;  // not open yet
      KillTimer(window, kLook);
      self->ran = true;
      self->when_open_();
    } else {
      KillTimer(window, kLook);
      KillTimer(window, kGiveUp);
      self->gave_up = true;
      halvane_testing::press_key(nullptr, VK_ESCAPE);
    }
    return 0;
  }
  std::function<void()> when_open_;
  HWND window_ = nullptr;
};

// Whether this test's device has soft keys, as has_soft_keys answers the first time it is asked.
inline bool device_has_soft_keys() {
  if (static_capability_is_smartphone()) return true;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExW(&version) && version.dwMajorVersion > 4;
}

class MenuBarFixture : public skin_test::SkinFixture {
 protected:
  explicit MenuBarFixture(const std::string& conf, Point screen) : SkinFixture(conf), screen_(screen) {}
  void SetUp() override {
    SkinFixture::SetUp();
    dev_.write_file("\\skins\\paper.bmp", skin_test::solid_bmp(4, 4, 0xF0E8D0));
    Point bar, work;
    get_work_area(bar, work, true);
    ASSERT_TRUE(properties_.load(install("menubar"), u"", screen_, work));
    // The device kind, and whether it has soft keys, are asked once per process (ctest runs each
    // test in its own).
    if (is_smartphone() != static_capability_is_smartphone() || has_soft_keys() != device_has_soft_keys())
      GTEST_SKIP() << "an earlier test fixed the device kind";
  }
  void TearDown() override {
    halvane_testing::use_real_clock();
    SkinFixture::TearDown();
  }
  // Handles the form's messages, so the window procedure's final step rebuilds a marked menu.
  static void settle() { halvane_testing::run_until_idle(); }
  static void activate(Form& form) {
    SendMessageW(form.get_window(), WM_ACTIVATE, 1, 0);
    settle();
  }

  Point screen_;
  Properties properties_;
  Journal journal_;
};

}  // namespace menubar_test
