// Top-level windows of every process of the device: enumeration, lookup, and messages to
// windows of other processes.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "drawing/desktop_front.h"
#include "shell/menubar.h"
#include "windows/window_internal.h"
#include "xproc/xproc.h"

namespace {

using xproc::WindowInfo;

// A class may be named by a 16-bit atom in place of a string pointer, which shows as nothing set
// above the low 16 bits. Null passes this test too, so callers must check for null first.
bool is_atom(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

// Class names match without regard to case, but only A to Z are folded: "EDIT" equals "Edit",
// while accented letters must match exactly. The name b must be a terminated string, neither null
// nor an atom.
bool same_class_name(const std::u16string& a, LPCWSTR b) {
  size_t n = std::char_traits<char16_t>::length(b);
  if (a.size() != n) return false;
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// An owner pid of 0 or less counts as not foreign, so the hooks below decline such a handle just
// as they decline this process's own windows.
bool foreign(HWND hwnd) {
  int32_t pid = xproc::owner_pid(hwnd);
  return pid > 0 && pid != xproc::self_pid();
}

// Every top-level window of the device: this process's first, then each other process's.
std::vector<WindowInfo> all_windows() {
  auto out = xproc::own_windows();
  for (int32_t pid : xproc::peers()) {
    // A peer that gives no list is skipped, so one failing process does not spoil the enumeration
    // of the others.
    if (auto list = xproc::windows_of(pid)) out.insert(out.end(), list->begin(), list->end());
  }
  return out;
}

// Finds the window by scanning its owner's list. The result is empty for a window of this process,
// for an owner that gives no list and for a handle the list does not contain.
std::optional<WindowInfo> foreign_window(HWND hwnd) {
  if (!foreign(hwnd)) return std::nullopt;
  auto list = xproc::windows_of(xproc::owner_pid(hwnd));
  if (!list) return std::nullopt;
  for (auto& w : *list)
    if (w.handle == hwnd) return w;
  return std::nullopt;
}

// The return value tells whether the send was settled here. Refusals count as settled: they return
// true with *result at 0 and ERROR_INVALID_PARAMETER set. A window that is not foreign returns
// false and leaves *result untouched.
bool send_hook(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (!foreign(hwnd)) return false;
  *result = 0;
  auto* data = message == WM_COPYDATA ? reinterpret_cast<const COPYDATASTRUCT*>(lparam) : nullptr;
  // WM_COPYDATA is not among the messages crosses() accepts, because its lParam points to a
  // structure. It gets through here since the structure is handed to xproc::send separately as
  // data; only a null pointer is refused.
  if (message == WM_COPYDATA ? !data : !xproc::crosses(message, lparam)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  // crosses() lets private messages through by number alone, so the class of the target decides
  // whether this one carries a structure, whose address would mean nothing in the other process.
  if (auto w = foreign_window(hwnd); w && shell::carries_structure(w->class_name, message)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  auto answer = xproc::send(hwnd, message, wparam, xproc::crossing_lparam(message, lparam), data);
  // A peer that is gone, or does not answer in time, gives 0.
  if (!answer) return false;
  *result = *answer;
  return true;
}

// Applies the same filters as send_hook but without the WM_COPYDATA exception, so that message
// cannot be posted across processes. A refusal returns false and sets no error here.
bool post_hook(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!foreign(hwnd) || !xproc::crosses(message, lparam)) return false;
  if (auto w = foreign_window(hwnd); w && shell::carries_structure(w->class_name, message)) return false;
  return xproc::post(xproc::owner_pid(hwnd), hwnd, message, wparam, xproc::crossing_lparam(message, lparam));
}

// Filters once, as all peers get the same message, then posts it to each with HWND_BROADCAST as
// the target instead of a particular window.
void broadcast(UINT message, WPARAM wparam, LPARAM lparam) {
  if (!xproc::crosses(message, lparam)) return;
  lparam = xproc::crossing_lparam(message, lparam);
  for (int32_t pid : xproc::peers()) xproc::post(pid, HWND_BROADCAST, message, wparam, lparam);
}

// Takes the text from the owner's window list rather than sending WM_GETTEXT, whose buffer pointer
// is valid only in the calling process. On false, *text is unchanged.
bool text_hook(HWND hwnd, std::u16string* text) {
  auto w = foreign_window(hwnd);
  if (!w) return false;
  *text = w->text;
  return true;
}

bool owner_hook(HWND hwnd, HWND* owner) {
  auto w = foreign_window(hwnd);
  if (!w) return false;
  *owner = w->owner;
  return true;
}

bool foreground_hook(HWND hwnd) { return foreign(hwnd) && xproc::set_foreground(hwnd); }

void created_hook(HWND) { xproc::ensure_listening(); }

void front_hook(HWND) {
  xproc::note_foreground();
  DesktopFront::came_to_front();
}

// Initialising this constant installs the hooks at program start, without a call from elsewhere.
// The order of such initialisers across source files is not fixed, so install_hooks must not
// depend on another file's having run.
[[maybe_unused]] const bool kHooksInstalled = (xproc::install_hooks(), true);

}  // namespace

// Accepts messages whose parameters keep their meaning in another process. Whatever is not listed
// is refused: WM_SETTEXT, for one, has a string pointer in lParam. WM_TIMER can be listed only
// because crossing_lparam clears its procedure address, so both functions must be applied
// together.
bool xproc::crosses(UINT message, LPARAM lparam) {
  // Private messages of a window class or of the program (WM_USER and above) carry what
  // their owner defines; the platform's own classes have none that carry a structure.
  if (message >= WM_USER) return message <= 0xFFFF;
  switch (message) {
    case WM_NULL:
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_GETTEXTLENGTH:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_SHOWWINDOW:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_CAPTURECHANGED:
    case WM_HOTKEY:
      return true;
    // lParam names the changed section, a string, when it is not 0.
    case WM_SETTINGCHANGE:
      return lparam == 0;
  }
  return false;
}

// A timer procedure is an address in the sender: called in the receiver it would be a jump
// to wherever the sender chose.
LPARAM xproc::crossing_lparam(UINT message, LPARAM lparam) { return message == WM_TIMER ? 0 : lparam; }

void xproc::install_hooks() {
  user::ForeignWindowHooks hooks;
  hooks.send = send_hook;
  hooks.post = post_hook;
  hooks.text = text_hook;
  hooks.set_foreground = foreground_hook;
  hooks.owner = owner_hook;
  hooks.top_level_created = created_hook;
  hooks.came_to_front = front_hook;
  user::set_foreign_window_hooks(hooks);
  user::set_broadcast_forwarder(broadcast);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A snapshot: the visitor may create and destroy windows.
  for (auto& w : all_windows())
    if (!proc(w.handle, param)) break;
  return TRUE;
}

// A null argument matches anything; when both are given, both must match. Own windows are tried
// before any peer is asked for its list, and the first match ends the search.
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  auto matches = [&](const WindowInfo& w) {
    if (class_name) {
      // Both branches yield true for a mismatch. A window whose atom is 0 never matches a search
      // by atom.
      if (is_atom(class_name) ? w.atom == 0 || w.atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(class_name))
                              : !same_class_name(w.class_name, class_name))
        return false;
    }
    return !window_name || w.text == window_name;
  };
  for (auto& w : xproc::own_windows())
    if (matches(w)) return w.handle;
  // A search by atom ends with this process's windows; peers are searched only by class string or
  // by title alone.
  if (!class_name || !is_atom(class_name)) {
    for (int32_t pid : xproc::peers()) {
      if (auto list = xproc::windows_of(pid))
        for (auto& w : *list)
          if (matches(w)) return w.handle;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  bool found = false;
  {
    // The name is copied under the lock, which is released before foreign_window is called, so no
    // peer is queried while the window state is locked.
    auto& s = user::state();
    std::lock_guard<std::mutex> g(s.lock);
    if (auto w = user::find_locked(hwnd)) {
      found = true;
      if (w->cls) name = w->cls->name;
    }
  }
  if (!found) {
    auto w = foreign_window(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      buffer[0] = 0;
      return 0;
    }
    name = w->class_name;
  }
  // One place is kept for the terminator, and longer names are cut: "Button" with size 5 copies
  // min(6, 4) = 4 characters, giving "Butt" and a return value of 4.
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}
