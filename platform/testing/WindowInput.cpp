/*
 * Feeds keys, stylus moves, pauses and input method text to the window system, and handles the
 * messages that result. A test injects input first and then calls run_until_idle, which dispatches
 * what is queued. A MessageRecorder put on a window before that notes each message on its way to
 * the window's former procedure.
 */
#include <platform/testing.h>

#include <algorithm>
#include <map>

#include "windows/window_internal.h"

namespace halvane_testing {

void key_down(HWND window, unsigned virtual_key) { user::inject_key(window, WM_KEYDOWN, virtual_key); }
void key_up(HWND window, unsigned virtual_key) { user::inject_key(window, WM_KEYUP, virtual_key); }

void press_key(HWND window, unsigned virtual_key) {
  key_down(window, virtual_key);
  key_up(window, virtual_key);
}

void stylus_down(int x, int y) { user::inject_stylus(WM_LBUTTONDOWN, POINT{x, y}); }
void stylus_move(int x, int y) { user::inject_stylus(WM_MOUSEMOVE, POINT{x, y}); }
void stylus_up(int x, int y) { user::inject_stylus(WM_LBUTTONUP, POINT{x, y}); }

void hold(uint32_t ms) { user::inject_pause(ms); }
void input_method_result(HWND window, const std::u16string& text) { user::inject_ime_result(window, text); }

void tap(int x, int y) {
  stylus_down(x, y);
  stylus_up(x, y);
}

int run_until_idle(int limit) {
  int handled = 0;
  MSG msg;
  // Stops at an empty queue or at the limit, which keeps windows that go on posting from holding
  // the test forever.
  while (handled < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PeekMessageW has removed the quit, so it is posted again for an outer loop to see. It is
      // not counted.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // A key press may post a WM_CHAR here, which a later round handles and counts too.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++handled;
  }
  return handled;
}

namespace {

// Guards the map from window to recorder. A window procedure gets only the window's handle, so
// proc finds its object here.
std::mutex recorders_lock;
std::map<HWND, MessageRecorder*>& recorders() {
  static std::map<HWND, MessageRecorder*> map;
  return map;
}

}  // namespace

MessageRecorder::MessageRecorder(HWND window) : window_(window), previous_(nullptr) {
  {
    std::lock_guard<std::mutex> g(recorders_lock);
    // Registered before the procedure is swapped in, so that proc finds the recorder from its
    // first message on.
    recorders()[window] = this;
  }
  previous_ = reinterpret_cast<WNDPROC>(SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&proc)));
}

MessageRecorder::~MessageRecorder() {
  // Restores only while proc is still the window's current procedure; otherwise a procedure
  // installed later would be cut out.
  if (IsWindow(window_) && GetWindowLongW(window_, GWL_WNDPROC) == reinterpret_cast<LONG_PTR>(&proc))
    SetWindowLongW(window_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  std::lock_guard<std::mutex> g(recorders_lock);
  auto it = recorders().find(window_);
  // The entry may by now belong to another recorder of the same window, and that one must stay.
  if (it != recorders().end() && it->second == this) recorders().erase(it);
}

LRESULT CALLBACK MessageRecorder::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  MessageRecorder* self = nullptr;
  {
    std::lock_guard<std::mutex> g(recorders_lock);
    auto it = recorders().find(hwnd);
    if (it != recorders().end()) self = it->second;
  }
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  // Taken under the lock but called after it is released: the former procedure may send the window
  // another message, and proc would then lock the same mutex twice on one thread.
  WNDPROC previous;
  {
    std::lock_guard<std::mutex> g(self->lock_);
    self->messages_.push_back(RecordedMessage{message, wparam, lparam});
    previous = self->previous_;
  }
  return CallWindowProcW(previous, hwnd, message, wparam, lparam);
}

std::vector<RecordedMessage> MessageRecorder::messages() const {
  std::lock_guard<std::mutex> g(lock_);
  return messages_;
}

// An empty list selects every message. The order of arrival and repeats are kept.
std::vector<UINT> MessageRecorder::ids(std::initializer_list<UINT> only) const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<UINT> out;
  for (auto& m : messages_)
    if (only.size() == 0 || std::find(only.begin(), only.end(), m.message) != only.end()) out.push_back(m.message);
  return out;
}

size_t MessageRecorder::count(UINT message) const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<size_t>(std::count_if(messages_.begin(), messages_.end(),
                                           [&](const RecordedMessage& m) { return m.message == message; }));
}

void MessageRecorder::clear() {
  std::lock_guard<std::mutex> g(lock_);
  messages_.clear();
}

}  // namespace halvane_testing
