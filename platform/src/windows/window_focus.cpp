// Capture, focus, activation and the update region.
#include <algorithm>

#include "windows/window_internal.h"

using namespace user;

// Keeps track of which window has the capture, the focus, activation and the foreground, and
// gathers the area each window still has to paint. Capture and foreground are single values in the
// shared State, while focus and activation belong to a thread's Queue. State is changed under
// s.lock, and messages go out only after the lock is released, because a handler may call back
// into these functions and the mutex is not recursive. Invalidation grows a window's update
// rectangle, UpdateWindow sends WM_PAINT for it, and BeginPaint takes it over and clears it.
HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (!find_locked(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A handle whose window no longer exists counts as no capture, so nothing is sent to it or
    // returned for it.
    old = find_locked(s.capture) ? s.capture : nullptr;
    if (old == hwnd) return old;
    s.capture = hwnd;
  }
  // The loser hears of it at once, already seeing the new owner.
  if (old) send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    old = find_locked(s.capture) ? s.capture : nullptr;
    s.capture = nullptr;
  }
  if (old) send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto q = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // The capture is shared by all threads, but a caller sees it only when the window belongs to its
  // own queue.
  auto w = find_locked(s.capture);
  return w && w->queue == q ? s.capture : nullptr;
}

// Activates the top-level window first, then moves the focus. A null hwnd just clears the focus,
// while a window of another queue is refused.
HWND SetFocus(HWND hwnd) {
  auto q = current_queue();
  State& s = state();
  HWND top = nullptr;
  if (hwnd) {
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_locked(hwnd);
    if (!w || w->queue != q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    top = top_level_of_locked(hwnd);
  }
  HWND before;
  {
    std::lock_guard<std::mutex> g(s.lock);
    before = q->focus;
  }
  // Activation may move the focus on its own (DefWindowProc's WM_ACTIVATE); the caller still
  // learns where the focus was before the call.
  if (top && GetActiveWindow() != top) SetActiveWindow(top);
  HWND old;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // The lock was free while activation sent its messages, so the window may be gone by now.
    if (hwnd && !find_locked(hwnd)) return nullptr;
    // Read again because activation may have moved the focus. If A had it, activation gave it to B
    // and the call asks for C, then B gets WM_KILLFOCUS, C gets WM_SETFOCUS naming B, and the
    // caller gets A.
    old = q->focus;
    if (old == hwnd) return before;
    q->focus = hwnd;
  }
  if (old) send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  bool still;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere, and then WM_SETFOCUS would
    // announce a focus hwnd no longer has.
    still = hwnd && q->focus == hwnd;
  }
  if (still) send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return before;
}

HWND GetFocus() {
  auto q = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return q->focus;
}

HWND SetActiveWindow(HWND hwnd) {
  auto q = current_queue();
  State& s = state();
  HWND old;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (hwnd) {
      // A child stands for its top-level window, so only top-level windows become active.
      hwnd = top_level_of_locked(hwnd);
      auto w = find_locked(hwnd);
      if (!w || w->queue != q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    old = q->active;
    if (old == hwnd) return old;
    q->active = hwnd;
    // Deactivating gives up the foreground only if this queue's window held it; another thread's
    // foreground window stays.
    if (hwnd)
      s.foreground = hwnd;
    else if (s.foreground == old)
      s.foreground = nullptr;
  }
  if (hwnd && foreign_window_hooks().came_to_front) foreign_window_hooks().came_to_front(hwnd);
  if (old) send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  if (hwnd) {
    bool still;
    {
      std::lock_guard<std::mutex> g(s.lock);
      still = q->active == hwnd;
    }
    if (still) send(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    tell_front_listener();
  } else if (old) {
    HWND focus;
    {
      std::lock_guard<std::mutex> g(s.lock);
      focus = q->focus;
    }
    // With no active window left, the focus goes too. A null target skips the activation step in
    // SetFocus, so the two do not call each other in a loop.
    if (focus) SetFocus(nullptr);
  }
  return old;
}

HWND GetActiveWindow() {
  auto q = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return q->active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  auto self = current_queue();
  std::shared_ptr<Queue> owner;
  HWND top;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    top = top_level_of_locked(hwnd);
    auto w = find_locked(top);
    if (w) {
      owner = w->queue;
      // Set here as well, since SetActiveWindow returns early for a window already active in its
      // queue and would leave the foreground unchanged.
      s.foreground = top;
    }
  }
  if (owner && foreign_window_hooks().came_to_front) foreign_window_hooks().came_to_front(top);
  if (!owner) {
    if (foreign_window_hooks().set_foreground && foreign_window_hooks().set_foreground(hwnd)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Active already, it comes to the front all the same.
  tell_front_listener();
  // SetActiveWindow accepts only windows of the calling thread's queue, so another thread's window
  // has to be activated on that thread.
  if (owner == self)
    SetActiveWindow(top);
  else
    run_on_thread(
        owner->thread_id, [top] { SetActiveWindow(top); }, false);
  return TRUE;
}

HWND GetForegroundWindow() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return find_locked(s.foreground) ? s.foreground : nullptr;
}

namespace {

// Clips to the client area, then merges into the bounding box. In a 100 by 50 window,
// (-10,10,40,80) becomes (0,10,40,50). A rectangle that is empty after clipping changes nothing,
// not even the erase flag. The caller holds s.lock.
void invalidate_locked(Window& w, const RECT* rect, bool erase) {
  RECT client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  RECT r = rect ? *rect : client;
  r.left = std::max(r.left, client.left);
  r.top = std::max(r.top, client.top);
  r.right = std::min(r.right, client.right);
  r.bottom = std::min(r.bottom, client.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (!w.has_update) {
    w.update = r;
  } else {
    // The union also covers the gap between the parts: (0,0,10,10) and (50,50,60,60) give
    // (0,0,60,60).
    w.update.left = std::min(w.update.left, r.left);
    w.update.top = std::min(w.update.top, r.top);
    w.update.right = std::max(w.update.right, r.right);
    w.update.bottom = std::max(w.update.bottom, r.bottom);
  }
  w.has_update = true;
  // One request to erase holds until the update is validated or painted, even if later calls ask
  // for none.
  w.erase = w.erase || erase;
  if (w.queue) notify_locked(*w.queue);
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // A null window invalidates every top-level window in full and ignores rect.
  if (!hwnd) {
    for (HWND h : s.top_level)
      if (auto w = find_locked(h)) invalidate_locked(*w, nullptr, erase);
    return TRUE;
  }
  auto w = find_or_fail_locked(hwnd);
  if (!w) return FALSE;
  invalidate_locked(*w, rect, erase);
  return TRUE;
}

// The region is one rectangle, so validating a part only shrinks it when the part
// takes a whole band off one side; anything else keeps the rectangle.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_or_fail_locked(hwnd);
  if (!w) return FALSE;
  if (!w->has_update) return TRUE;
  RECT& u = w->update;
  if (!rect || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom)) {
    w->has_update = false;
    w->erase = false;
    return TRUE;
  }
  const RECT& r = *rect;
  bool full_width = r.left <= u.left && r.right >= u.right;
  bool full_height = r.top <= u.top && r.bottom >= u.bottom;
  // With an update of (0,0,100,100), validating (0,0,100,30) leaves (0,30,100,100), while
  // (20,20,40,40) touches no full band and changes nothing.
  if (full_width && r.top <= u.top && r.bottom > u.top)
    u.top = r.bottom;
  else if (full_width && r.bottom >= u.bottom && r.top < u.bottom)
    u.bottom = r.top;
  else if (full_height && r.left <= u.left && r.right > u.left)
    u.left = r.right;
  else if (full_height && r.right >= u.right && r.left < u.right)
    u.right = r.left;
  if (u.right <= u.left || u.bottom <= u.top) w->has_update = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_or_fail_locked(hwnd);
  if (!w) return FALSE;
  // Only reports the update; it stays pending until validated or painted.
  if (rect) *rect = w->has_update ? w->update : RECT{0, 0, 0, 0};
  return w->has_update ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_or_fail_locked(hwnd);
    if (!w) return FALSE;
    // A window that is not visible gets no WM_PAINT here and keeps its update for later.
    paint = w->has_update && visible_locked(*w);
  }
  if (paint) send(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// Without drawing hooks the DC is null: painting validates and the caller draws nothing.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  bool erase;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_or_fail_locked(hwnd);
    if (!w) return nullptr;
    if (w->has_update) paint->rcPaint = w->update;
    erase = w->erase;
    // Cleared before any drawing, so whatever is invalidated during the paint gathers as a new
    // update instead of being lost.
    w->has_update = false;
    w->erase = false;
  }
  const PaintHooks& hooks = paint_hooks();
  paint->hdc = hooks.begin_paint ? hooks.begin_paint(hwnd, paint->rcPaint) : nullptr;
  // Sent after the DC is obtained, because the handler receives it in wParam. A zero result sets
  // fErase, telling the caller that the background is still to be erased.
  if (erase) paint->fErase = send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  const PaintHooks& hooks = paint_hooks();
  if (paint && hooks.end_paint) hooks.end_paint(hwnd, paint->hdc);
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // The window may have been destroyed while painting, so a missing one is simply skipped. Only a
  // visible window without a parent marks its queue.
  if (auto w = find_locked(hwnd); w && !w->parent && visible_locked(*w)) w->queue->painted_top_level = true;
  return TRUE;
}
