// Active objects: asynchronous requests that complete on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>

// Marked active when a request starts; whoever completes the request, on any thread, calls
// CActiveScheduler::notify, and the scheduler's hidden window later calls RunL on the
// user-interface thread. Destroying an object that is still active ends the process.
class CActive {
 public:
  CActive();
  virtual ~CActive();
  CActive(const CActive&) = delete;
  CActive& operator=(const CActive&) = delete;

  // The completion, called from the message loop once the object was notified.
  virtual void RunL() = 0;
  // Makes the outstanding request complete soon, so that a cancel can finish.
  virtual void DoCancel() = 0;

  // Read from any thread.
  bool is_active() const { return active_.load(); }
  int32_t id() const { return id_; }

  // When active, the current scheduler's cancel; otherwise nothing.
  void Cancel();
  // Completes the object on the first timer pass at least `seconds` from now (cancelling an
  // outstanding request first). Negative or non-finite delays count as 0.
  void complete_after(double seconds);

  // The tick (GetTickCount) at which a timed object is due.
  uint32_t due_time() const { return due_time_; }
  void set_due_time(uint32_t tick) { due_time_ = tick; }

 private:
  friend class CActiveScheduler;
  std::atomic<bool> active_{false};
  int32_t id_;
  uint32_t due_time_ = 0;
};
