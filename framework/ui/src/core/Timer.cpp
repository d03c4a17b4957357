#include <ui/core/Timer.h>

#include <base/os/CActiveScheduler.h>

#include <platform/kernel.h>

Timer::Timer(TimerHandler& handler) : active_(std::make_unique<Active>(*this)), handler_(&handler) {}

Timer::~Timer() { cancel(); }

void Timer::start(double seconds) {
  cancel();
  active_->complete_after(seconds);
}

void Timer::cancel() {
  if (active_->is_active()) active_->Cancel();
}

bool Timer::is_active() const { return active_->is_active(); }

// Nothing re-arms the timer here: it fires once per start.
void Timer::Active::RunL() { owner_.handler_->on_timer(owner_); }

// Makes the object due now, so that the timer pass completes it and the cancel can take it off
// the ready list.
void Timer::Active::DoCancel() {
  set_due_time(GetTickCount());
  if (CActiveScheduler* scheduler = CActiveScheduler::current()) scheduler->process_timers();
}
