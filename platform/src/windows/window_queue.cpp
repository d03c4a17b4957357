// Message queues: sending, posting, the message loop's retrieval, timers and injected input.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <platform/testing.h>

#include "kernel/clock.h"
#include "kernel/utf.h"
#include "windows/window_internal.h"

namespace user {
namespace {

ForeignWindowHooks g_foreign;
void (*g_broadcast)(UINT, WPARAM, LPARAM) = nullptr;
PaintHooks g_paint;
// Read and called by resolve_locked with the lock held, so its setter takes the lock too.
HWND (*g_key_router)(HWND, UINT) = nullptr;
// Atomic because tell_front_listener reads it without the lock.
std::atomic<void (*)()> g_front_listener{nullptr};

// Both limits are inclusive: a second tap 500 ms after the first and 4 pixels off on each axis
// still makes a double tap, one after 501 ms does not.
constexpr DWORD kDoubleTapMs = 500;
constexpr LONG kDoubleTapSlop = 4;
// A switch from the manual to the real clock is noticed within this time.
constexpr int kMaxTimerWaitMs = 100;

// A filter value, not a window: it matches only messages whose window is null. GetMessageW has to
// let it past its window check, since no window has this handle.
HWND const kThreadOnly = reinterpret_cast<HWND>(-1);

// Waits until `sent` is answered, handling messages sent to this thread meanwhile.
void wait_for_reply(const std::shared_ptr<Queue>& self, const std::shared_ptr<Sent>& sent) {
  State& s = state();
  for (;;) {
    std::shared_ptr<Sent> incoming;
    {
      std::unique_lock<std::mutex> l(s.lock);
      while (!sent->done && self->sent.empty()) self->wake.wait(l);
      // The reply wins over more incoming work. Whatever is still in `sent` stays there for the
      // next take or wait.
      if (sent->done) return;
      incoming = self->sent.front();
      self->sent.pop_front();
    }
    // Delivering while waiting is what keeps two threads that send to each other from blocking: if
    // A waits on B and B's procedure sends to A, A answers it here and B can then finish. The lock
    // is released by now because deliver takes it again.
    deliver(incoming);
  }
}

// WM_QUIT passes every filter, so a filtered loop can still be told to end. A range of 0 to 0
// means no range; otherwise both ends are included. A window filter also takes in the messages of
// its descendants.
bool matches_locked(HWND filter, UINT min, UINT max, HWND hwnd, UINT message) {
  if (message == WM_QUIT) return true;
  if ((min || max) && (message < min || message > max)) return false;
  if (filter == kThreadOnly) return hwnd == nullptr;
  if (filter) return hwnd == filter || is_descendant_locked(filter, hwnd);
  return true;
}

// Gives injected input its window as of now: keys go to the focus, stylus events to the
// capture or to the window under the point.
bool resolve_locked(Queue& q, const Posted& p, MSG& out) {
  // Works on a copy and leaves the queue entry alone, so an event that is only peeked at gets its
  // window afresh at the next look.
  out = p.msg;
  if (p.input == Posted::Input::key) {
    if (!out.hwnd) out.hwnd = q.focus ? q.focus : q.active;
    // Only plain key presses and releases are offered to the router. System keys and input method
    // results, which also travel as key input, go straight to the focus.
    if (out.hwnd && g_key_router && (out.message == WM_KEYDOWN || out.message == WM_KEYUP))
      if (HWND to = g_key_router(top_level_of_locked(out.hwnd), static_cast<UINT>(out.wParam))) out.hwnd = to;
    // With no named window, no focus and no active window the key has nowhere to go; false makes
    // look_locked drop it.
    return out.hwnd != nullptr;
  }
  if (p.input != Posted::Input::stylus) return true;
  State& s = state();
  HWND target = nullptr;
  // A capture held by another thread's window does not count here, because this queue can only
  // hand out messages for its own windows.
  if (auto c = find_locked(s.capture); c && c->queue.get() == &q) target = s.capture;
  if (!target) {
    target = hit_test_locked(p.screen, true);
    auto t = find_locked(target);
    // The windows may have moved since the injection. When the point now lies over nothing or over
    // another thread's window, the event stays with the window chosen by inject_stylus.
    if (!t || t->queue.get() != &q) target = p.msg.hwnd;
  }
  auto w = find_locked(target);
  if (!w) return false;
  POINT o = origin_locked(*w);
  out.hwnd = target;
  // Client coordinates are worked out now, not at injection, so a window that moved meanwhile
  // still gets the right spot: screen (120, 90) with the client origin at (100, 50) gives (20,
  // 40).
  out.lParam = MAKELPARAM(p.screen.x - o.x, p.screen.y - o.y);
  // A double tap needs the same window, a class that asks for it, and a previous tap that was not
  // itself a double. Downs at 1000, 1300 and 1500 ms therefore give down, double, down. The
  // unsigned time difference stays right when the tick count wraps. Nothing is recorded here, so
  // peeking twice gives the same answer.
  if (out.message == WM_LBUTTONDOWN && w->cls && (w->cls->style & CS_DBLCLKS) && q.last_down == target &&
      !q.last_was_double && out.time - q.last_down_time <= kDoubleTapMs &&
      std::labs(p.screen.x - q.last_down_point.x) <= kDoubleTapSlop &&
      std::labs(p.screen.y - q.last_down_point.y) <= kDoubleTapSlop)
    out.message = WM_LBUTTONDBLCLK;
  return true;
}

// Called only when a message leaves the queue, so the key state and the double-tap memory follow
// what the program has taken, not what has been injected. It needs the resolved message `m`: that
// one carries the final window and the double-tap change.
void note_removed_input_locked(Queue& q, const Posted& p, const MSG& m) {
  if (p.input == Posted::Input::key) {
    BYTE& k = q.keys[m.wParam & 0xFF];
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      // Bit 0 is the toggle and flips only on a press from the up state, so auto-repeat leaves it
      // alone. From 0: press gives 0x81, a repeat 0x81, release 0x01, and the next press 0x80.
      if (!(k & 0x80)) k ^= 1;
      k |= 0x80;
    } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
      k &= static_cast<BYTE>(~0x80);
    }
    // Kept for ImmGetCompositionStringW, which the program calls while it handles this message.
    // The next result taken replaces it.
    if (m.message == WM_IME_COMPOSITION) q.ime_result = p.ime_result;
  } else if (p.input == Posted::Input::stylus) {
    if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) {
      q.last_was_double = m.message == WM_LBUTTONDBLCLK;
      q.last_down = m.hwnd;
      q.last_down_time = m.time;
      q.last_down_point = p.screen;
      q.keys[VK_LBUTTON] |= 0x80;
    } else if (m.message == WM_LBUTTONUP) {
      q.keys[VK_LBUTTON] &= static_cast<BYTE>(~0x80);
    }
  }
}

// One look at the queue in the order: posted, quit, paint, timers. Lock held.
bool look_locked(Queue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove, HWND* activate) {
  State& s = state();
  // The first match wins. Entries that the filter rejects keep their place, so a filtered look may
  // take a later message ahead of earlier ones.
  for (auto it = q.posted.begin(); it != q.posted.end();) {
    MSG m;
    if (!resolve_locked(q, *it, m)) {
      it = q.posted.erase(it);  // its window is gone
      continue;
    }
    if (!matches_locked(filter, min, max, m.hwnd, m.message)) {
      ++it;
      continue;
    }
    *out = m;
    if (remove) {
      // Must come before the erase below, which ends the life of `*it`.
      note_removed_input_locked(q, *it, m);
      if (it->input == Posted::Input::stylus && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK)) {
        HWND top = top_level_of_locked(m.hwnd);
        auto t = find_locked(top);
        // A tap brings its top-level window to the front, but activation cannot happen under the
        // lock. The window is only reported here, and take activates it after unlocking. A mere
        // peek activates nothing.
        if (top && q.active != top && t && !(t->ex_style & kExNoActivate)) *activate = top;
      }
      q.posted.erase(it);
    }
    return true;
  }
  // Quit is looked at only after the posted messages, so those that match the filter are still
  // handed out before WM_QUIT, even if they were posted after PostQuitMessage.
  if (q.quit) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, GetTickCount(), {}};
    if (remove) q.quit = false;
    return true;
  }
  // Paint messages are not queued but made from the window's state. With several windows waiting,
  // the first in the map's handle order is served, and timers get no turn while a matching paint
  // is outstanding.
  for (auto& [h, w] : s.windows) {
    if (w->queue.get() != &q || !w->has_update || !visible_locked(*w)) continue;
    if (!matches_locked(filter, min, max, h, WM_PAINT)) continue;
    *out = MSG{h, WM_PAINT, 0, 0, GetTickCount(), {}};
    return true;  // stays until the window is validated
  }
  DWORD now = GetTickCount();
  Timer* best = nullptr;
  for (auto& t : q.timers) {
    // The signed difference keeps the comparison right across the wrap of the tick count: due
    // 0xFFFFFFF0 and now 0x10 give 32, so the timer is due.
    if (static_cast<int32_t>(now - t.due) < 0) continue;
    if (!matches_locked(filter, min, max, t.hwnd, WM_TIMER)) continue;
    if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
  }
  if (best) {
    *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now, {}};
    // The next tick counts from now, not from the old due time, so missed ticks merge into one:
    // with a period of 100, a timer due at 1000 but taken at 1350 is next due at 1450.
    if (remove) best->due = now + best->period;
    return true;
  }
  return false;
}

// HALVANE_EXIT_AT_FIRST_FRAME=1 ends the process as soon as a thread that has painted a visible
// top-level window runs out of work: how a program's start to its first complete frame is
// measured from outside, as `device today --first-frame` does for the Today screen.
// HALVANE_EXIT_AT_FIRST_FRAME=close instead closes the window in front there, as its close box
// would, once; the program then ends its own way: how leaving it is measured.
enum class FirstFrameEnd { no, exit, close };

FirstFrameEnd first_frame_end() {
  // The environment is read once, at the first call. An unset variable or any other value means
  // no.
  static const FirstFrameEnd how = [] {
    const char* value = std::getenv("HALVANE_EXIT_AT_FIRST_FRAME");
    if (value && std::strcmp(value, "1") == 0) return FirstFrameEnd::exit;
    if (value && std::strcmp(value, "close") == 0) return FirstFrameEnd::close;
    return FirstFrameEnd::no;
  }();
  return how;
}

bool exit_at_first_frame() { return first_frame_end() != FirstFrameEnd::no; }

// Nothing waits for the thread, whatever the filter: no sent or posted message, no quit, no
// window to paint, no timer due. Lock held.
bool idle_locked(Queue& q) {
  // Wider than look_locked, which applies a filter and leaves sent messages to take. A window with
  // an update that is not visible does not count as work, as it would get no WM_PAINT either.
  if (!q.sent.empty() || !q.posted.empty() || q.quit) return false;
  for (auto& [h, w] : state().windows) {
    if (w->queue.get() == &q && w->has_update && visible_locked(*w)) return false;
  }
  const DWORD now = GetTickCount();
  for (const Timer& t : q.timers) {
    if (static_cast<int32_t>(now - t.due) >= 0) return false;
  }
  return true;
}

// Says which window was in front and ends the process at once, as the measure wants: taking
// the windows down is not part of the start. When the window is to be closed instead, posts
// the close and answers true: the thread has work again. Only the first time. Lock held.
bool end_at_first_frame_locked(Queue& q) {
  // One flag for the whole process, not one per thread; the lock guards it.
  static bool done = false;
  if (done) return false;
  done = true;
  std::string front = "none";
  if (auto w = find_locked(q.active)) front = "class \"" + utf::to_utf8(w->cls->name) + "\"";
  std::fprintf(stderr, "first frame complete (active window: %s)\n", front.c_str());
  std::fflush(stderr);
  // std::_Exit runs no destructors and no exit handlers, so no window is taken down.
  if (first_frame_end() == FirstFrameEnd::exit) std::_Exit(0);
  Posted close;
  close.msg = MSG{q.active, WM_CLOSE, 0, 0, GetTickCount(), {}};
  // No notify is needed: the thread that owns this queue is the one running here, and take goes
  // round again on true.
  q.posted.push_back(close);
  return true;
}

// The heart of GetMessage and PeekMessage.
bool take(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool wait) {
  // Each pass picks one thing to do under the lock, then acts on it with the lock released and
  // starts over, because whatever ran may have changed the queue. Only a found message, or an
  // empty look by a caller that does not wait, ends the loop.
  auto q = current_queue();
  State& s = state();
  // Taken from the caller's arguments once. kThreadOnly is not null, so a thread-only look does
  // not count as asking for anything.
  const bool any_message = !filter && !min && !max;
  for (;;) {
    std::shared_ptr<Sent> incoming;
    HWND activate = nullptr;
    bool found = false;
    DWORD pause = 0;
    std::vector<std::function<void()>> idle_calls;
    {
      std::unique_lock<std::mutex> l(s.lock);
      // Sent messages go first, whatever the filter, and also for a peek that then finds nothing:
      // another thread may be blocked until its message is answered.
      if (!q->sent.empty()) {
        incoming = q->sent.front();
        // A pause is spent only once it has reached the front, so the input injected before it is
        // handled at the earlier time.
        q->sent.pop_front();
      } else if (!q->posted.empty() && q->posted.front().input == Posted::Input::pause) {
        pause = static_cast<DWORD>(q->posted.front().msg.wParam);
        q->posted.pop_front();
      } else {
        found = look_locked(*q, out, filter, min, max, remove, &activate);
        if (!found && any_message && !q->idle_waiters.empty() && idle_locked(*q)) {
          // The swap empties the list before any call runs. Each waiter is thus called once, and
          // one that registers itself again waits for the next idle moment.
          idle_calls.swap(q->idle_waiters);
        } else if (!found) {
          // Comes after the idle check, so a loop built on PeekMessage runs the idle calls as
          // well.
          if (!wait) return false;
          if (q->painted_top_level && exit_at_first_frame() && idle_locked(*q) && end_at_first_frame_locked(*q))
            continue;
          // A manual clock wakes every queue when it moves (see wake_all_queues).
          if (q->timers.empty() || kernel_clock::is_manual()) {
            q->wake.wait(l);
          } else {
            DWORD now = GetTickCount();
            int32_t soonest = INT32_MAX;
            for (auto& t : q->timers) soonest = std::min(soonest, static_cast<int32_t>(t.due - now));
            // The wait ends at the soonest timer but is kept between 1 and 100 ms: a timer 30 ms
            // away waits 30, one 5 seconds away waits 100 and looks again. The lower bound matters
            // for a timer that is overdue but kept out by the filter, which would otherwise spin.
            q->wake.wait_for(l, std::chrono::milliseconds(std::clamp<int32_t>(soonest, 1, kMaxTimerWaitMs)));
          }
          // A wake proves nothing by itself, so everything is examined again under the lock.
          continue;
        }
      }
    }
    if (incoming) {
      deliver(incoming);
      continue;
    }
    if (!idle_calls.empty()) {
      for (auto& call : idle_calls) call();
      continue;
    }
    if (pause) {
      // Outside the lock: moving the clock wakes every queue.
      if (kernel_clock::is_manual()) halvane_testing::advance_clock(pause);
      continue;
    }
    // Done before returning, so the window is activated before the program sees the tap that
    // caused it.
    if (activate) SetActiveWindow(activate);
    return true;
  }
}

// Lock held. A queue whose thread has ended takes nothing more, and the caller learns it from
// false.
bool post_locked(Queue& q, const Posted& p) {
  if (!q.alive) return false;
  q.posted.push_back(p);
  notify_locked(q);
  return true;
}

// Gives 0 for a key without a character. For letters Shift and Caps Lock cancel each other: 'A' is
// 65, and with both on it becomes 65 + 32 = 97, 'a'. Digits ignore Shift.
WCHAR character_of(UINT vk, const Queue& q) {
  if (vk >= 'A' && vk <= 'Z') {
    bool upper = ((q.keys[VK_SHIFT] & 0x80) != 0) != ((q.keys[VK_CAPITAL] & 1) != 0);
    return static_cast<WCHAR>(upper ? vk : vk + 32);
  }
  if (vk >= '0' && vk <= '9') return static_cast<WCHAR>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<WCHAR>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE:
      return u' ';
    case VK_RETURN:
      return 13;
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_ESCAPE:
      return 27;
  }
  return 0;
}

// The procedure of a live timer when it is `proc`, null otherwise. A window's timers live in
// its thread's queue, thread timers in the caller's.
TIMERPROC registered_timer_proc(HWND hwnd, UINT_PTR id, LPARAM proc) {
  auto self = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  std::shared_ptr<Queue> q = self;
  if (hwnd) {
    auto w = find_locked(hwnd);
    if (!w) return nullptr;
    q = w->queue;
  }
  for (auto& t : q->timers)
    if (t.hwnd == hwnd && t.id == id && t.proc && reinterpret_cast<LPARAM>(t.proc) == proc) return t.proc;
  return nullptr;
}

}  // namespace

LRESULT send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto self = current_queue();
  std::shared_ptr<Queue> target;
  WNDPROC proc = nullptr;
  State& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_or_fail_locked(hwnd);
    if (!w) return 0;
    target = w->queue;
    // The procedure is copied under the lock and called after it is released, since it will
    // usually call back into the window system.
    proc = w->proc;
  }
  // On the window's own thread this is a plain call that bypasses the queue. Queueing it and
  // waiting would make the thread wait for itself.
  if (target == self) return proc ? proc(hwnd, message, wparam, lparam) : 0;
  auto sent = std::make_shared<Sent>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wparam = wparam;
  sent->lparam = lparam;
  sent->sender = self;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Checked again because the thread may have ended between the two locked sections; a message
    // queued to it now would never be answered.
    if (!target->alive) return 0;
    target->sent.push_back(sent);
    notify_locked(*target);
  }
  wait_for_reply(self, sent);
  return sent->result;
}

void deliver(const std::shared_ptr<Sent>& sent) {
  LRESULT result = 0;
  if (sent->task) {
    sent->task();
  } else {
    WNDPROC proc = nullptr;
    {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      // The procedure is looked up at delivery, so a change made since the send counts. If the
      // window has gone the result is 0, but the message is still marked done below, or its sender
      // would wait forever.
      if (auto w = find_locked(sent->hwnd)) proc = w->proc;
    }
    if (proc) result = proc(sent->hwnd, sent->message, sent->wparam, sent->lparam);
  }
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Result and flag are set under the same lock that the sender holds when it tests `done`, so a
  // sender that sees the flag also sees the result.
  sent->result = result;
  sent->done = true;
  if (sent->sender) notify_locked(*sent->sender);
}

bool post_to_thread(DWORD thread_id, const MSG& message) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.queues.find(thread_id);
  // No queue is made for the thread here: one that has not used the window system yet cannot be
  // posted to.
  if (it == s.queues.end()) return false;
  Posted p;
  p.msg = message;
  return post_locked(*it->second, p);
}

bool run_on_thread(DWORD thread_id, std::function<void()> task, bool wait) {
  auto self = current_queue();
  std::shared_ptr<Queue> target;
  State& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.queues.find(thread_id);
    if (it == s.queues.end() || !it->second->alive) return false;
    target = it->second;
  }
  // The caller's own thread runs the task at once, ahead of anything queued, whether or not it
  // asked to wait.
  if (target == self) {
    task();
    return true;
  }
  auto sent = std::make_shared<Sent>();
  sent->task = std::move(task);
  // Without a sender nobody is woken when the task is done, and the shared pointer in the target's
  // queue keeps the task alive until then.
  if (wait) sent->sender = self;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!target->alive) return false;
    target->sent.push_back(sent);
    notify_locked(*target);
  }
  if (wait) wait_for_reply(self, sent);
  return true;
}

void wake_thread(DWORD thread_id) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.queues.find(thread_id);
  if (it != s.queues.end()) notify_locked(*it->second);
}

void wake_all_queues() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  for (auto& [id, q] : s.queues) notify_locked(*q);
}

void set_foreign_window_hooks(const ForeignWindowHooks& hooks) { g_foreign = hooks; }
const ForeignWindowHooks& foreign_window_hooks() { return g_foreign; }
void set_broadcast_forwarder(void (*forward)(UINT, WPARAM, LPARAM)) { g_broadcast = forward; }
void (*broadcast_forwarder())(UINT, WPARAM, LPARAM) { return g_broadcast; }
void set_paint_hooks(const PaintHooks& hooks) { g_paint = hooks; }
const PaintHooks& paint_hooks() { return g_paint; }

void set_front_listener(void (*listener)()) { g_front_listener.store(listener); }
void tell_front_listener() {
  if (void (*listener)() = g_front_listener.load()) listener();
}

void set_key_router(HWND (*router)(HWND, UINT)) {
  std::lock_guard<std::mutex> g(state().lock);
  g_key_router = router;
}

namespace {

// Input goes to the queue of the window it names, or else of the foreground window (the window
// then becomes null), or else to the caller's own queue (taken before the lock: making it locks).
std::shared_ptr<Queue> input_queue_locked(State& s, HWND& hwnd, const std::shared_ptr<Queue>& self) {
  if (auto w = find_locked(hwnd)) return w->queue;
  // Clearing the caller's handle makes resolve_locked choose the focus when the key is taken, so a
  // focus change caused by earlier input is respected.
  hwnd = nullptr;
  if (auto f = find_locked(s.foreground)) return f->queue;
  return self;
}

}  // namespace

void inject_key(HWND hwnd, UINT message, UINT vk) {
  auto self = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  std::shared_ptr<Queue> target = input_queue_locked(s, hwnd, self);
  Posted p;
  bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
  // The low bits are a repeat count of 1. A release also sets bits 30 and 31, the Win32 marks for
  // a key that was down and is now going up.
  p.msg = MSG{hwnd, message, vk, static_cast<LPARAM>(up ? 0xC0000001u : 1u), GetTickCount(), {}};
  p.input = Posted::Input::key;
  post_locked(*target, p);
}

void inject_stylus(UINT message, POINT screen) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // This fixes only which thread gets the event. The window is chosen again by resolve_locked when
  // the event is taken, with this one as the fallback.
  HWND target = find_locked(s.capture) ? s.capture : hit_test_locked(screen, true);
  auto w = find_locked(target);
  // A point over no window is dropped without a trace.
  if (!w) return;
  Posted p;
  p.msg =
      MSG{target, message, static_cast<WPARAM>(message == WM_LBUTTONUP ? 0 : MK_LBUTTON), 0, GetTickCount(), screen};
  p.input = Posted::Input::stylus;
  p.screen = screen;
  post_locked(*w->queue, p);
}

void inject_ime_result(HWND hwnd, const std::u16string& text) {
  auto self = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  std::shared_ptr<Queue> target = input_queue_locked(s, hwnd, self);
  Posted p;
  // wParam carries the first UTF-16 unit of the text, or 0 for an empty one; the full string
  // travels in `ime_result`.
  p.msg =
      MSG{hwnd, WM_IME_COMPOSITION, text.empty() ? 0 : static_cast<WPARAM>(text[0]), GCS_RESULTSTR, GetTickCount(), {}};
  p.input = Posted::Input::key;  // goes to the focus window, like typing
  p.ime_result = text;
  post_locked(*target, p);
}

void inject_pause(DWORD ms) {
  auto self = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  std::shared_ptr<Queue> target = self;
  // Goes to the same queue as input for the foreground window, so it keeps its place between the
  // events injected before and after it.
  if (auto f = find_locked(s.foreground)) target = f->queue;
  Posted p;
  p.msg = MSG{nullptr, WM_NULL, ms, 0, GetTickCount(), {}};
  p.input = Posted::Input::pause;
  post_locked(*target, p);
}

bool spend_pause_before_stylus() {
  auto q = current_queue();
  DWORD pause = 0;
  {
    std::lock_guard<std::mutex> g(state().lock);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      // A stylus event ahead of the pause belongs to the time before it, so the clock must not
      // move yet. Keys in front are passed over and stay queued.
      if (it->input == Posted::Input::stylus) return false;
      if (it->input == Posted::Input::pause) {
        pause = static_cast<DWORD>(it->msg.wParam);
        q->posted.erase(it);
        break;
      }
    }
  }
  if (!pause) return false;
  // After the lock is released, because moving a manual clock wakes every queue and that takes the
  // lock.
  if (kernel_clock::is_manual()) halvane_testing::advance_clock(pause);
  return true;
}

void when_idle(std::function<void()> call) {
  auto q = current_queue();
  std::lock_guard<std::mutex> g(state().lock);
  q->idle_waiters.push_back(std::move(call));
  notify_locked(*q);
}

uint64_t wake_mark() {
  auto q = current_queue();
  std::lock_guard<std::mutex> g(state().lock);
  return q->wakes;
}

// Take the mark first, then check for work, then wait. A wake between the check and the wait is
// not lost: with mark 7 and a count already at 8 this returns at once.
void wait_for_change(uint64_t mark, DWORD ms) {
  auto q = current_queue();
  std::unique_lock<std::mutex> l(state().lock);
  q->wake.wait_for(l, std::chrono::milliseconds(ms), [&] { return q->wakes != mark; });
}

}  // namespace user

using namespace user;

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd == HWND_BROADCAST) {
    // Works on a copy of the list, since the procedures may create or destroy windows. Each send
    // waits for its answer before the next begins, and the results are discarded.
    for (HWND h : top_level_windows()) send(h, message, wparam, lparam);
    return 0;
  }
  if (!is_local_window(hwnd)) {
    LRESULT result = 0;
    if (g_foreign.send && g_foreign.send(hwnd, message, wparam, lparam, &result)) return result;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return send(hwnd, message, wparam, lparam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto self = current_queue();
  State& s = state();
  if (hwnd == HWND_BROADCAST) {
    {
      std::lock_guard<std::mutex> g(s.lock);
      for (HWND h : s.top_level) {
        auto w = find_locked(h);
        if (!w) continue;
        Posted p;
        p.msg = MSG{h, message, wparam, lparam, GetTickCount(), {}};
        post_locked(*w->queue, p);
      }
    }
    // Called after the lock is released, once the local windows have their copies.
    if (g_broadcast) g_broadcast(message, wparam, lparam);
    return TRUE;
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    std::shared_ptr<Queue> target;
    if (!hwnd) {
      // A null window posts to the caller's own thread, where GetMessage returns it and
      // DispatchMessageW ignores it.
      target = self;
    } else if (auto w = find_locked(hwnd)) {
      target = w->queue;
    }
    if (target) {
      Posted p;
      p.msg = MSG{hwnd, message, wparam, lparam, GetTickCount(), {}};
      return post_locked(*target, p) ? TRUE : FALSE;
    }
  }
  if (g_foreign.post && g_foreign.post(hwnd, message, wparam, lparam)) return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  if (post_to_thread(thread_id, MSG{nullptr, message, wparam, lparam, GetTickCount(), {}})) return TRUE;
  SetLastError(ERROR_INVALID_THREAD_ID);
  return FALSE;
}

void PostQuitMessage(int exit_code) {
  auto q = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // A flag instead of a queue entry, so WM_QUIT can wait behind the posted messages. A second call
  // before it is taken replaces the exit code.
  q->quit = true;
  q->quit_code = exit_code;
  notify_locked(*q);
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filter_min, UINT filter_max) {
  if (!message || (window && window != kThreadOnly && !is_local_window(window))) {
    SetLastError(message ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The result can be ignored: with `wait` set, take returns only once it has a message.
  take(message, window, filter_min, filter_max, true, true);
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
  if (!message) return FALSE;
  // Without PM_REMOVE the message stays and no key state changes, but sent messages are delivered
  // and input whose window is gone is discarded all the same.
  return take(message, window, filter_min, filter_max, (remove & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* message) {
  if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return FALSE;
  auto q = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Shift and Caps Lock are read as of the messages taken so far, so a Shift release still in the
  // queue does not affect this character.
  WCHAR c = character_of(static_cast<UINT>(message->wParam), *q);
  if (!c) return FALSE;
  // The character comes right after its key, ahead of anything queued since.
  Posted p;
  p.msg = MSG{message->hwnd,
              message->message == WM_KEYDOWN ? static_cast<UINT>(WM_CHAR) : static_cast<UINT>(WM_SYSCHAR),
              c,
              message->lParam,
              message->time,
              message->pt};
  q->posted.push_front(p);
  notify_locked(*q);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  if (message->message == WM_TIMER && message->lParam) {
    // Anybody can post a WM_TIMER: its lParam is called only when it is the procedure that
    // SetTimer holds for that very timer. Any other is nobody's timer and goes nowhere.
    auto proc = registered_timer_proc(message->hwnd, message->wParam, message->lParam);
    if (proc) proc(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  if (!message->hwnd) return 0;
  auto q = current_queue();
  WNDPROC proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_locked(message->hwnd);
    // Only the thread that owns the window may run its procedure from here; a message for another
    // thread's window is refused.
    if (!w || w->queue != q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(message->hwnd, message->message, message->wParam, message->lParam) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  auto q = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (hwnd) {
    auto w = find_locked(hwnd);
    if (!w || w->queue != q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  } else {
    // The id passed in is ignored for a thread timer and a fresh number is given, so such a call
    // always adds a timer. Only window timers can be re-armed by the loop below.
    id = q->next_thread_timer++;
  }
  DWORD due = GetTickCount() + elapse_ms;
  for (auto& t : q->timers) {
    // The same window and id re-arm the existing timer with a new period, due time and procedure
    // instead of adding a second one.
    if (t.hwnd == hwnd && t.id == id) {
      t.period = elapse_ms;
      t.due = due;
      t.proc = proc;
      notify_locked(*q);
      return hwnd ? id : t.id;
    }
  }
  q->timers.push_back(Timer{hwnd, id, elapse_ms, due, proc});
  notify_locked(*q);
  return hwnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto q = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto& timers = q->timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return FALSE;
  // look_locked makes timer messages on demand, so no tick of this timer is left waiting in the
  // queue.
  timers.erase(it);
  return TRUE;
}

SHORT GetKeyState(int virtual_key) {
  auto q = current_queue();
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  BYTE k = q->keys[virtual_key & 0xFF];
  // A key that is down and toggled on, 0x81, gives 0x8001, which is negative as a SHORT; callers
  // can test the sign for "down" and bit 0 for the toggle.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

HIMC ImmGetContext(HWND hwnd) {
  auto q = current_queue();
  std::lock_guard<std::mutex> g(state().lock);
  auto w = find_locked(hwnd);
  if (!w || w->queue != q) return nullptr;
  // The context is the thread's: one input method serves all of its windows.
  return reinterpret_cast<HIMC>(hwnd);
}

BOOL ImmReleaseContext(HWND hwnd, HIMC context) {
  return context && reinterpret_cast<HWND>(context) == hwnd ? TRUE : FALSE;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD buffer_bytes) {
  auto q = current_queue();
  std::lock_guard<std::mutex> g(state().lock);
  auto w = find_locked(reinterpret_cast<HWND>(context));
  if (!w || w->queue != q) return IMM_ERROR_GENERAL;
  if (index != GCS_RESULTSTR) return 0;  // nothing is ever being composed
  const std::u16string& text = q->ime_result;
  // Sizes are in bytes and no terminator is counted or written. A result of 3 units reports 6 with
  // no buffer; a 4-byte buffer receives the first 2 units and 4 is returned.
  DWORD size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (!buffer || buffer_bytes == 0) return static_cast<LONG>(size);
  DWORD copied = std::min(size, buffer_bytes);
  std::memcpy(buffer, text.data(), copied);
  return static_cast<LONG>(copied);
}
