// Driving the message loops under test from inside them.
#pragma once

#include <platform/user.h>

#include <deque>
#include <functional>

namespace loop_test {

// Steps dispatched by whichever loop runs innermost when they come up. A watchdog ends the
// loops (WM_QUIT) when a test would otherwise wait for ever.
class Steps {
 public:
  explicit Steps(UINT watchdog_ms = 5000) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = proc;
    window_class.lpszClassName = u"LoopTestSteps";
    RegisterClassW(&window_class);  // an earlier registration stays valid
    window_ = CreateWindowExW(0, u"LoopTestSteps", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    current() = this;
    SetTimer(window_, kWatchdog, watchdog_ms, nullptr);
  }
  ~Steps() {
    KillTimer(window_, kWatchdog);
    DestroyWindow(window_);
    current() = nullptr;
    MSG quit{};
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;
  void then(std::function<void()> step) {
    steps_.push_back(std::move(step));
    PostMessageW(window_, WM_APP, 0, 0);
  }
  bool timed_out() const { return timed_out_; }

 private:
  static constexpr UINT_PTR kWatchdog = 1;
  static Steps*& current() {
    static Steps* steps = nullptr;
    return steps;
  }
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Steps* steps = current();
    if (steps != nullptr && message == WM_APP && !steps->steps_.empty()) {
      auto step = std::move(steps->steps_.front());
      steps->steps_.pop_front();
      step();
      return 0;
    }
    if (steps != nullptr && message == WM_TIMER && wparam == kWatchdog) {
      steps->timed_out_ = true;
      PostQuitMessage(99);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  HWND window_ = nullptr;
  std::deque<std::function<void()>> steps_;
  bool timed_out_ = false;
};

}  // namespace loop_test
