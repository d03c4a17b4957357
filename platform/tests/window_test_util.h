// Small helpers for the window tests: windows whose procedure is a lambda, a shared
// log, and a watchdog that ends a hung test.
#pragma once

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wtest {

// Answers a message, or leaves it to DefWindowProc with nullopt.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline std::mutex& handlers_lock() {
  static std::mutex m;
  return m;
}
inline std::map<HWND, Handler>& handlers() {
  static std::map<HWND, Handler> h;
  return h;
}

inline LRESULT CALLBACK test_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The handler is stored on WM_NCCREATE, before the lookup below, so it already sees WM_NCCREATE
  // itself and then WM_CREATE. A message that arrives earlier finds no entry and goes to
  // DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
    if (cs->lpCreateParams) {
      std::lock_guard<std::mutex> g(handlers_lock());
      handlers()[hwnd] = *static_cast<Handler*>(cs->lpCreateParams);
    }
  }
  // The handler is copied out and called after the lock is released. It may create windows or send
  // messages, which re-enter this procedure on the same thread, and the mutex is not recursive.
  Handler h;
  {
    std::lock_guard<std::mutex> g(handlers_lock());
    auto it = handlers().find(hwnd);
    if (it != handlers().end()) h = it->second;
  }
  if (h)
    if (auto r = h(hwnd, message, wparam, lparam)) return *r;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

inline const char16_t* kClass = u"HalvaneTestWindow";
inline const char16_t* kDoubleClass = u"HalvaneTestDouble";

inline void register_classes() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = test_proc;
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = kDoubleClass;
  RegisterClassW(&wc);
}

inline HWND make_window(Handler handler = {}, DWORD style = WS_VISIBLE, HWND parent = nullptr,
                        RECT r = RECT{0, 0, 100, 100}, const char16_t* cls = kClass, const char16_t* text = u"") {
  // Registering again for every window is harmless: the call fails once the class name exists, and
  // the result is ignored.
  register_classes();
  // This passes the address of a parameter, which is enough because WM_NCCREATE arrives before
  // CreateWindowExW returns and test_proc copies the handler then. An empty handler is passed as
  // null, so nothing is stored.
  return CreateWindowExW(0, cls, text, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr,
                         nullptr, handler ? &handler : nullptr);
}

// A thread-safe list of lines.
class Log {
 public:
  void add(std::string line) {
    std::lock_guard<std::mutex> g(lock_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(lock_);
    auto out = std::move(lines_);
    // A moved-from vector has an unspecified content, so it is emptied explicitly before the next
    // add().
    lines_.clear();
    return out;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Aborts the whole test program when a test runs longer than it may.
class Watchdog {
 public:
  explicit Watchdog(int ms = 10000) {
    thread_ = std::thread([this, ms] {
      std::unique_lock<std::mutex> l(lock_);
      // The predicate is checked before the first wait too, so a test that ends before this thread
      // gets going is not missed.
      if (!cv_.wait_for(l, std::chrono::milliseconds(ms), [this] { return done_; })) {
        std::fprintf(stderr, "watchdog: the test hung\n");
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> g(lock_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Clears what earlier tests may have left on this thread.
inline void drain() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  ReleaseCapture();
  SetFocus(nullptr);
  SetActiveWindow(nullptr);
}

// Destroys the windows a test made.
class Windows {
 public:
  ~Windows() {
    // Newest first, so children and owned windows normally go before their parents. IsWindow skips
    // those the test, or a parent's destruction, has already removed.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    drain();
  }
  HWND add(HWND h) {
    made_.push_back(h);
    return h;
  }
  HWND make(Handler handler = {}, DWORD style = WS_VISIBLE, HWND parent = nullptr, RECT r = RECT{0, 0, 100, 100},
            const char16_t* cls = kClass) {
    return add(make_window(std::move(handler), style, parent, r, cls));
  }

 private:
  std::vector<HWND> made_;
};

}  // namespace wtest
