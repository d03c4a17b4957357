/*
 * Drives the platform's menu bar with two soft keys and the Back key for a form. Changes only set
 * a mark; update then creates the bar if need be and takes both key texts from the form's
 * MenuRegistry. A key press builds its menu again and either runs a single command or opens a
 * popup. Back arrives as a hotkey, goes to the form as Escape and Backspace, and leads to
 * navigation on release only if the press was not taken.
 */
#include <ui/menus/SoftKeyBar.h>

#include <base/io/Log.h>
#include <base/os/DeviceCaps.h>
#include <base/os/KeyCodes.h>

#include <ui/core/Container.h>
#include <ui/core/Control.h>
#include <ui/menus/MenuHost.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuRegistry.h>

#include <platform/commctrl.h>
#include <platform/kernel.h>

#include <string>

namespace {

// Sets a soft key's text and state; its command stays.
void set_key(HWND bar, WPARAM key, const std::u16string& text, BYTE state) {
  // A copy, because pszText is a pointer to writable text.
  std::u16string buffer = text;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | TBIF_STATE;
  info.fsState = state;
  info.pszText = buffer.data();
  info.cchText = static_cast<int>(buffer.size());
  SendMessageW(bar, TB_SETBUTTONINFO, key, reinterpret_cast<LPARAM>(&info));
}

// Text fields take Back as a deleted character.
bool is_text_field(HWND window) {
  if (window == nullptr) return false;
  char16_t name[11] = {};
  // The count of 10 includes the terminator, so at most 9 characters arrive. Both names looked for
  // are shorter, and a longer class name that is cut to 9 cannot match them.
  const int length = GetClassNameW(window, name, 10);
  if (length <= 0) return false;
  std::u16string upper(name, static_cast<size_t>(length));
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return upper == u"EDIT" || upper == u"CAPEDIT";
}

}  // namespace

SoftKeyBar::~SoftKeyBar() {
  if (bar_info_.hwndMB) DestroyWindow(bar_info_.hwndMB);
}

void SoftKeyBar::build(MenuHost& form) {
  const HWND window = form.get_window();
  // Does nothing once the bar exists or while the form is hidden, so it can be called at every
  // update.
  if (bar_info_.hwndMB || !IsWindowVisible(window)) return;
  const HMODULE library = LoadLibraryExW(u"tapres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  bar_info_ = SHMENUBARINFO{};
  bar_info_.cbSize = 36;
  bar_info_.hwndParent = window;
  bar_info_.nToolBarId = kToolbarId;
  bar_info_.hInstRes = library;
  const BOOL made = SHCreateMenuBar(&bar_info_);
  if (library != nullptr) FreeLibrary(library);
  // The handle is dropped with the library, so bar_info_ keeps no reference to an unloaded module.
  bar_info_.hInstRes = nullptr;
  if (!made) {
    bar_info_.hwndMB = nullptr;  // tried again at the next marked update
    return;
  }
  const HWND bar = bar_info_.hwndMB;
  // Both keys start blank and indeterminate; update gives them their text and enables them.
  set_key(bar, kLeftKey, u"", TBSTATE_INDETERMINATE);
  set_key(bar, kRightKey, u"", TBSTATE_INDETERMINATE);
  // The platform leaves Back alone and tells the form with WM_HOTKEY instead.
  constexpr WORD flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
  SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, flags));
}

void SoftKeyBar::invalidate(MenuHost&) { marked_ = true; }

void SoftKeyBar::update(MenuHost& form) {
  if (!marked_) return;
  // Cleared before the menus are built, so that an invalidate coming from an owner's handler
  // meanwhile is not lost.
  marked_ = false;
  build(form);
  if (!bar_info_.hwndMB) return;
  MenuItem left(u"#FakeIdSoft1#", u""), right(u"#FakeIdSoft2#", u"");
  MenuRegistry& registry = form.menu_registry();
  registry.build_left_menu(left);
  registry.build_right_menu(right);
  set_key(bar_info_.hwndMB, kLeftKey, left.text, TBSTATE_ENABLED);
  set_key(bar_info_.hwndMB, kRightKey, right.text, TBSTATE_ENABLED);
}

void SoftKeyBar::on_command(MenuHost& form, WPARAM wparam, LPARAM) {
  // Built afresh at every press: a key acts on the current registry even before its text is
  // refreshed.
  MenuItem root(u"#FakeId#", u"");
  const bool left = wparam == kLeftKey;
  if (left) {
    form.menu_registry().build_left_menu(root);
  } else if (wparam == kRightKey) {
    form.menu_registry().build_right_menu(root);
  } else {
    return;
  }
  // The registry folds a lone command into root itself, so a root without children is run
  // directly, and only if it is enabled.
  if (root.children.empty()) {
    if (root.owner != nullptr && root.enabled) root.owner->on_command(root.id);
    return;
  }
  Point bar, work;
  get_work_area(bar, work, true);
  const Point point{left ? 0 : work.x, work.y + 1};
  Control* owner = nullptr;
  const std::u16string id = track_popup_menu(form, root, point, left ? 0 : 2, 2, &owner);
  if (!id.empty() && owner != nullptr) owner->on_command(id);
}

void SoftKeyBar::on_init_menu_popup(MenuHost&, HMENU, LPARAM) {}

// The high word of lparam holds the key and the low word its modifiers, with MOD_KEYUP telling
// release from press.
void SoftKeyBar::on_hotkey(MenuHost& form, WPARAM wparam, LPARAM lparam) {
  if (HIWORD(lparam) != VK_TBACK) return;
  if (is_text_field(GetFocus())) {
    SHSendBackToFocusWindow(WM_HOTKEY, wparam, lparam);
    return;
  }
  if (LOWORD(lparam) & MOD_KEYUP) {
    form.as_container().on_key_up(kKeyEsc);
    form.as_container().on_key_up(kKeyBackspace);
    if (want_to_go_back_) {
      // Cleared before navigating, so one unhandled press leads back once.
      want_to_go_back_ = false;
      get_log().write_text(u"SHSendBackToFocusWindow\n");
      SHNavigateBack();
    }
    return;
  }
  // Both results are taken before the test: joined in one condition, a taken Escape would keep
  // Backspace from being sent.
  const bool escape_taken = form.as_container().on_key_down(kKeyEsc);
  const bool backspace_taken = form.as_container().on_key_down(kKeyBackspace);
  if (!escape_taken && !backspace_taken && form.is_top_level_form()) {
    get_log().write_text(u"want_to_go_back = true\n");
    want_to_go_back_ = true;
  }
}

void SoftKeyBar::set_visible(MenuHost&, bool shown) {
  // build skips a hidden form, so showing it has to mark the bar for another try.
  if (shown) marked_ = true;
  if (bar_info_.hwndMB) ShowWindow(bar_info_.hwndMB, shown ? SW_SHOW : SW_HIDE);
}
