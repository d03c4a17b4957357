// Several objects watching the messages of one window through a shared procedure.
#pragma once

#include <platform/user.h>

#include <map>
#include <vector>

// One observer of a window's messages. Hooks attached later see each message first.
class WindowHook {
 public:
  WindowHook() = default;
  virtual ~WindowHook();
  WindowHook(const WindowHook&) = delete;
  WindowHook& operator=(const WindowHook&) = delete;

  void attach(HWND window);
  void detach();
  // The window this hook is attached to, or null.
  HWND get_window() const { return window_; }

  // Clearing `pass_on` consumes the message and makes the result the window's answer.
  virtual LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on);

 private:
  friend class WindowHookRegistry;
  HWND window_ = nullptr;
};

// The process-wide table of hooked windows. User-interface thread only. A window's entry
// lives while hooks are attached, and after that for as long as a procedure installed
// later still calls the shared one.
class WindowHookRegistry {
 public:
  // The shared procedure installed on every hooked window.
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  friend class WindowHook;
  struct Entry {
    WNDPROC previous = nullptr;
    std::vector<WindowHook*> hooks;  // in attach order
  };
  static std::map<HWND, Entry>& entries();
  static bool is_attached(HWND window, const WindowHook* hook);
  // With no hooks left, puts the saved procedure back when the shared one is on top.
  static void unlink_if_on_top(HWND window);
};
