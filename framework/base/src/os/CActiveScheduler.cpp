/*
 * Runs active objects from the message loop of the thread that owns a hidden window. set_active
 * marks and counts an object, notify queues it and posts a message, and process_actives takes it
 * off the queue, clears the mark and calls RunL. Timed objects wait in a second list until
 * process_timers finds them due and notifies them. The lock guards the ready queue, while the
 * timer list is used without it and so belongs to the window's thread.
 */
#include <base/os/CActiveScheduler.h>

#include <base/core/Locks.h>
#include <base/core/Text.h>
#include <base/io/Log.h>
#include <platform/kernel.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

const char16_t kClassName[] = u"CActiveSchedulerClass";
constexpr UINT_PTR kTimerId = 1;
// The timer pass's "nothing sooner" mark; later objects are re-examined after this wait.
constexpr int32_t kFarAhead = 10000000;

CActiveScheduler* g_current = nullptr;

void log_line(const char16_t* text, int32_t id) { get_log().write_string(text + decimal_text(id) + u"\n"); }

// WM_CREATE stores the scheduler passed to CreateWindowExW in the window's user data, where later
// messages find it. A null there means the scheduler is being destroyed, and the message is
// ignored.
LRESULT CALLBACK scheduler_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == kActiveSchedulerMessage || message == WM_TIMER) {
    auto* scheduler = reinterpret_cast<CActiveScheduler*>(GetWindowLongW(window, GWL_USERDATA));
    if (scheduler != nullptr) {
      if (message == WM_TIMER) {
        scheduler->process_timers();
      } else {
        scheduler->process_actives();
      }
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

class CActiveSchedulerImpl {
 public:
  CriticalSection lock;
  // Objects marked active and not yet run or cancelled; each increment in set_active is matched by
  // one decrement.
  LONG volatile counter = 0;
  // Both lists hold plain pointers and own nothing, so an object must leave them before it dies.
  std::deque<CActive*> ready;
  std::vector<CActive*> timers;
  HWND window = nullptr;
};

CActiveScheduler::CActiveScheduler() : impl_(std::make_unique<CActiveSchedulerImpl>()) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  window_class.lpfnWndProc = scheduler_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  // A class left behind by an earlier load of this code may point at a procedure that is gone:
  // replace it when it can be, otherwise the window is given this procedure directly.
  if (RegisterClassW(&window_class) == 0 && UnregisterClassW(kClassName, instance)) RegisterClassW(&window_class);
  impl_->window = CreateWindowExW(0, kClassName, u"CActiveScheduler", WS_POPUP, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                  nullptr, nullptr, instance, this);
  // Under a foreign class procedure WM_CREATE never reached scheduler_proc, so the pointer is
  // stored by hand, and before the procedure is switched, so that its first message already finds
  // it.
  if (impl_->window != nullptr &&
      reinterpret_cast<WNDPROC>(GetWindowLongW(impl_->window, GWL_WNDPROC)) != scheduler_proc) {
    SetWindowLongW(impl_->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongW(impl_->window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(scheduler_proc));
  }
  g_current = this;
}

CActiveScheduler::~CActiveScheduler() {
  long count = impl_->counter;
  if (count != 0) {
    fatal_error(u"",
                u"Some active objects still live while scheduler is terminating active_counter=" + decimal_text(count));
  }
  if (g_current == this) g_current = nullptr;
  if (impl_->window != nullptr) {
    // Cleared first, so that messages arriving during DestroyWindow do not reach a half-destroyed
    // scheduler.
    SetWindowLongW(impl_->window, GWL_USERDATA, 0);
    DestroyWindow(impl_->window);
  }
  UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
}

CActiveScheduler* CActiveScheduler::current() { return g_current; }

long CActiveScheduler::active_count() const { return impl_->counter; }

HWND CActiveScheduler::window() const { return impl_->window; }

void CActiveScheduler::set_active(CActive& object) {
  if (object.active_.load()) {
    fatal_error(u"CActiveScheduler::set_active()", u"Object " + decimal_text(object.id_) + u" is already active");
  }
  log_line(u"CActive::SetActive() ", object.id_);
  object.active_.store(true);
  atomic_increment(impl_->counter);
}

void CActiveScheduler::notify(CActive& object) {
  if (!object.active_.load()) {
    fatal_error(u"CActiveScheduler::notify()", u"Active object " + decimal_text(object.id_) + u" is not active");
  }
  CriticalSectionLock hold(impl_->lock);
  log_line(u"In CActive::Notify() ", object.id_);
  // Queued before the message is posted, so the handler it wakes finds the object.
  impl_->ready.push_back(&object);
  PostMessageW(impl_->window, kActiveSchedulerMessage, 0, 0);
}

// Drains the whole queue on one message; the messages of the other objects then find it empty and
// return.
void CActiveScheduler::process_actives() {
  for (;;) {
    CActive* object = nullptr;
    {
      // The lock covers only the removal, so other threads can call notify while RunL is running.
      CriticalSectionLock hold(impl_->lock);
      if (impl_->ready.empty()) return;
      object = impl_->ready.front();
      impl_->ready.pop_front();
    }
    if (!object->active_.load()) {
      fatal_error(u"CActiveScheduler::process_actives()",
                  u"Active object " + decimal_text(object->id_) + u" is not marked active");
    }
    // Cleared before RunL, so that RunL can start the object again without set_active calling it
    // already active. Nothing here reads the object after RunL returns.
    object->active_.store(false);
    atomic_decrement(impl_->counter);
    log_line(u"CActive::RunL() ", object->id_);
    object->RunL();
  }
}

// Blocks until the cancelled request has completed: DoCancel comes first, then the loop waits for
// the object to appear in the ready queue and removes it without calling RunL.
void CActiveScheduler::cancel(CActive& object) {
  log_line(u"CActive::DoCancel() ", object.id_);
  object.DoCancel();
  bool took_message = false;
  bool found = false;
  for (;;) {
    {
      CriticalSectionLock hold(impl_->lock);
      auto it = std::find(impl_->ready.begin(), impl_->ready.end(), &object);
      if (it != impl_->ready.end()) {
        log_line(u"CActive::Cancel() ", object.id_);
        impl_->ready.erase(it);
        object.active_.store(false);
        atomic_decrement(impl_->counter);
        found = true;
      }
    }
    if (found) break;
    MSG message{};
    // Takes only this window's scheduler messages and does not dispatch them, so no other object's
    // RunL starts from here. WM_QUIT passes the filter all the same and gives 0; a failure gives
    // -1.
    BOOL result = GetMessageW(&message, impl_->window, kActiveSchedulerMessage, kActiveSchedulerMessage);
    if (result <= 0) {
      // The loop is ending (or the queue failed): give the quit back to the loops that follow
      // and leave the object idle, since its completion will not be waited for.
      if (result == 0) PostQuitMessage(static_cast<int>(message.wParam));
      // The exchange lowers the counter only if the object was still marked.
      if (object.active_.exchange(false)) atomic_decrement(impl_->counter);
      break;
    }
    took_message = true;
  }
  // A timer entry left behind would later notify an idle object, which is fatal.
  impl_->timers.erase(std::remove(impl_->timers.begin(), impl_->timers.end(), &object), impl_->timers.end());
  // The messages swallowed above may have announced other objects. One replacement is enough,
  // since process_actives empties the queue.
  if (took_message) {
    get_log().write_string(u"PostMessage repeated\n");
    PostMessageW(impl_->window, kActiveSchedulerMessage, 0, 0);
  }
}

void CActiveScheduler::add_timed(CActive& object) { impl_->timers.push_back(&object); }

// One window timer serves all timed objects: it is stopped, due objects are notified, and it is
// set again for the nearest remaining one.
void CActiveScheduler::process_timers() {
  KillTimer(impl_->window, kTimerId);
  uint32_t now = GetTickCount();
  int32_t smallest = kFarAhead;
  // Notifying never touches the timer list, so the walk is safe.
  auto& timers = impl_->timers;
  for (size_t i = 0; i < timers.size();) {
    CActive* object = timers[i];
    // The signed difference survives the wrap of the tick count: due 0x00000010 with now
    // 0xFFFFFFF0 leaves 32 ms.
    int32_t left = static_cast<int32_t>(object->due_time() - now);
    if (left < 1) {
      // Removed before notifying, so it completes once. The index stays put because the next
      // object slides into this place.
      timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
      notify(*object);
    } else {
      smallest = std::min(smallest, left);
      ++i;
    }
  }
  // An object further ahead than the mark is looked at again after the capped wait.
  if (!timers.empty()) SetTimer(impl_->window, kTimerId, static_cast<UINT>(smallest), nullptr);
}
