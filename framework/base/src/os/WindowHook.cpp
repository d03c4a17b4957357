#include <base/os/WindowHook.h>

#include <algorithm>

namespace {

WNDPROC current_procedure(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWL_WNDPROC)); }

}  // namespace

WindowHook::~WindowHook() { detach(); }

void WindowHook::attach(HWND window) {
  detach();
  auto& entries = WindowHookRegistry::entries();
  auto it = entries.find(window);
  if (it == entries.end()) {
    WNDPROC previous = current_procedure(window);
    if (!previous) return;  // not a window (any more)
    WindowHookRegistry::Entry entry;
    entry.previous = previous;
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
  if (hooks.empty()) WindowHookRegistry::unlink_if_on_top(window);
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

// Only the top of a subclass chain can be taken out: a procedure installed after ours saved
// ours and calls it. Under such a one the entry stays, with no hooks, as a pass-through to the
// saved procedure until ours is on top again (that one went, putting back what it saw) or the
// window goes.
void WindowHookRegistry::unlink_if_on_top(HWND window) {
  auto it = entries().find(window);
  if (it == entries().end() || !it->second.hooks.empty()) return;
  if (current_procedure(window) != &window_proc) return;
  SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
  entries().erase(it);
}

// Hooks may attach, detach or be deleted while a message is offered to them: the message
// goes over a copy of the list taken on entry, a hook detached meanwhile is skipped, and the
// previous procedure is taken before anything can remove the window's entry.
LRESULT CALLBACK WindowHookRegistry::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto it = entries().find(window);
  // Nobody keeps our procedure for a window without an entry; answer as a plain window would.
  if (it == entries().end()) return DefWindowProcW(window, message, wparam, lparam);
  WNDPROC previous = it->second.previous;
  std::vector<WindowHook*> snapshot = it->second.hooks;
  if (snapshot.empty()) unlink_if_on_top(window);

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
  // The last message a window gets: a pass-through left under a later subclass goes with it.
  if (message == WM_NCDESTROY) {
    auto entry = entries().find(window);
    if (entry != entries().end()) {
      for (WindowHook* hook : entry->second.hooks) hook->window_ = nullptr;
      entries().erase(entry);
    }
  }
  if (consumed) return result;
  return CallWindowProcW(previous, window, message, wparam, lparam);
}
