// Top-level windows of every process of the device: enumeration, lookup, and messages to
// windows of other processes.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "windows/window_internal.h"
#include "xproc/xproc.h"

namespace {

using xproc::WindowInfo;

bool is_atom(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

bool same_class_name(const std::u16string& a, LPCWSTR b) {
  size_t n = std::char_traits<char16_t>::length(b);
  if (a.size() != n) return false;
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool foreign(HWND hwnd) {
  int32_t pid = xproc::owner_pid(hwnd);
  return pid > 0 && pid != xproc::self_pid();
}

// Every top-level window of the device: this process's first, then each other process's.
std::vector<WindowInfo> all_windows() {
  auto out = xproc::own_windows();
  for (int32_t pid : xproc::peers()) {
    if (auto list = xproc::windows_of(pid)) out.insert(out.end(), list->begin(), list->end());
  }
  return out;
}

std::optional<WindowInfo> foreign_window(HWND hwnd) {
  if (!foreign(hwnd)) return std::nullopt;
  auto list = xproc::windows_of(xproc::owner_pid(hwnd));
  if (!list) return std::nullopt;
  for (auto& w : *list)
    if (w.handle == hwnd) return w;
  return std::nullopt;
}

// Messages whose lParam points into the sender's memory cannot travel between processes as
// numbers; WM_COPYDATA carries its bytes and is the way to hand data over.
bool points_into_sender(UINT message, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT: return true;
    case WM_WININICHANGE: return lparam != 0;
  }
  return false;
}

bool send_hook(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (!foreign(hwnd)) return false;
  *result = 0;
  if (points_into_sender(message, lparam)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  auto* data = message == WM_COPYDATA ? reinterpret_cast<const COPYDATASTRUCT*>(lparam) : nullptr;
  if (message == WM_COPYDATA && !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  auto answer = xproc::send(hwnd, message, wparam, lparam, data);
  // A peer that is gone, or does not answer in time, gives 0.
  if (!answer) return false;
  *result = *answer;
  return true;
}

bool post_hook(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!foreign(hwnd) || points_into_sender(message, lparam)) return false;
  return xproc::post(xproc::owner_pid(hwnd), hwnd, message, wparam, lparam);
}

void broadcast(UINT message, WPARAM wparam, LPARAM lparam) {
  if (points_into_sender(message, lparam)) return;
  for (int32_t pid : xproc::peers()) xproc::post(pid, HWND_BROADCAST, message, wparam, lparam);
}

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

void front_hook(HWND) { xproc::note_foreground(); }

[[maybe_unused]] const bool hooks_installed = (xproc::install_hooks(), true);

}  // namespace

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

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  auto matches = [&](const WindowInfo& w) {
    if (class_name) {
      if (is_atom(class_name) ? w.atom == 0 || w.atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(class_name))
                              : !same_class_name(w.class_name, class_name))
        return false;
    }
    return !window_name || w.text == window_name;
  };
  for (auto& w : xproc::own_windows())
    if (matches(w)) return w.handle;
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
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}
