// A one-shot timer for user-interface objects, on the active scheduler.
#pragma once

#include <base/os/CActive.h>

#include <memory>

class Timer;

// Told once per start, on the user-interface thread, when the delay has passed.
class TimerHandler {
 public:
  virtual void on_timer(Timer& timer) = 0;
  virtual ~TimerHandler() = default;
};

// Started with a delay in seconds, it calls its handler once from the scheduler's message
// processing, never from inside start or cancel. Starting again replaces the pending delay;
// cancelling or destroying it drops the call. Delays beyond the scheduler's reach are capped
// there. Needs the application's active scheduler; user-interface thread only.
class Timer {
 public:
  explicit Timer(TimerHandler& handler);
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void start(double seconds);
  void cancel();
  // Started and neither fired nor cancelled.
  bool is_active() const;

 private:
  class Active : public CActive {
   public:
    explicit Active(Timer& owner) : owner_(owner) {}
    void RunL() override;
    void DoCancel() override;

   private:
    Timer& owner_;
  };

  std::unique_ptr<Active> active_;
  TimerHandler* handler_;
};
