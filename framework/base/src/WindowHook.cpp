#include <base/WindowHook.h>

#include <algorithm>

WindowHook::~WindowHook() { detach(); }

void WindowHook::attach(HWND window) {
  detach();
  auto& entries = WindowHookRegistry::entries();
  auto it = entries.find(window);
  if (it == entries.end()) {
    WindowHookRegistry::Entry entry;
    entry.previous = reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWL_WNDPROC));
    SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowHookRegistry::window_proc));
    it = entries.emplace(window, std::move(entry)).first;
  }
  it->second.hooks.push_back(this);
  window_ = window;
}

void WindowHook::detach() {
  if (!window_) return;
  HWND window = window_;
  window_ = nullptr;
  auto& entries = WindowHookRegistry::entries();
  auto it = entries.find(window);
  if (it == entries.end()) return;
  auto& hooks = it->second.hooks;
  hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
  if (hooks.empty()) {
    SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
    entries.erase(it);
  }
}

LRESULT WindowHook::on_message(UINT, WPARAM, LPARAM, bool&) { return 0; }

std::map<HWND, WindowHookRegistry::Entry>& WindowHookRegistry::entries() {
  static auto* table = new std::map<HWND, Entry>;  // hooks of static objects may detach late
  return *table;
}

bool WindowHookRegistry::is_attached(HWND window, const WindowHook* hook) {
  auto it = entries().find(window);
  if (it == entries().end()) return false;
  auto& hooks = it->second.hooks;
  return std::find(hooks.begin(), hooks.end(), hook) != hooks.end();
}

// Hooks may attach, detach or be deleted while a message is offered to them: the message
// goes over a copy of the list taken on entry, a hook detached meanwhile is skipped, and the
// previous procedure is taken before anything can remove the window's entry.
LRESULT CALLBACK WindowHookRegistry::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto it = entries().find(window);
  if (it == entries().end()) return 0;
  WNDPROC previous = it->second.previous;
  std::vector<WindowHook*> snapshot = it->second.hooks;

  bool consumed = false;
  LRESULT result = 0;
  for (auto hook = snapshot.rbegin(); hook != snapshot.rend(); ++hook) {
    if (!is_attached(window, *hook)) continue;
    bool pass_on = true;
    LRESULT r = (*hook)->on_message(message, wparam, lparam, pass_on);
    if (!pass_on) {
      consumed = true;
      result = r;
    }
  }
  if (message == WM_DESTROY) {
    for (;;) {
      auto entry = entries().find(window);
      if (entry == entries().end() || entry->second.hooks.empty()) break;
      entry->second.hooks.back()->detach();
    }
  }
  if (consumed) return result;
  return CallWindowProcW(previous, window, message, wparam, lparam);
}
