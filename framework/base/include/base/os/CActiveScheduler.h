// The active scheduler: completes active objects from the user-interface thread's message loop.
#pragma once

#include <base/os/CActive.h>
#include <platform/user.h>

#include <memory>

class CActiveSchedulerImpl;

// One per process, owned by the application object and created on the user-interface thread,
// which owns its hidden window ("CActiveSchedulerClass", "CActiveScheduler"). Notified objects
// are completed on WM_USER + 5 to that window; timed objects share its timer 1. Only notify may
// be called from other threads.
class CActiveScheduler {
 public:
  CActiveScheduler();
  // Ends the process when active objects are still outstanding.
  virtual ~CActiveScheduler();
  CActiveScheduler(const CActiveScheduler&) = delete;
  CActiveScheduler& operator=(const CActiveScheduler&) = delete;

  // The scheduler that CActive::Cancel and complete_after use: the one constructed last and
  // not yet destroyed, or null.
  static CActiveScheduler* current();

  void set_active(CActive& object);
  // Any thread: queues the object and wakes the user-interface thread.
  void notify(CActive& object);
  // Completes every queued object (WM_USER + 5).
  void process_actives();
  // Calls the object's DoCancel and waits until its completion arrives, then drops it without
  // RunL. A WM_QUIT met while waiting ends the wait; it is posted again and the object is left
  // idle.
  void cancel(CActive& object);
  // Notifies the timed objects that are due and arms the timer for the next one.
  void process_timers();
  // Appends a timed object (already active) to the timer list.
  void add_timed(CActive& object);

  // Objects marked active and not yet completed or cancelled.
  long active_count() const;
  HWND window() const;

 private:
  std::unique_ptr<CActiveSchedulerImpl> impl_;
};

// Message that drains the ready list.
constexpr unsigned kActiveSchedulerMessage = 0x400 + 5;
