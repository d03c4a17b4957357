// The one-shot timer on the active scheduler, driven by the stand-in's manual clock.
#include <base/os/CActiveScheduler.h>

#include <ui/core/Timer.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

namespace ht = halvane_testing;

// Notes the tick of every call.
class Recorder : public TimerHandler {
 public:
  void on_timer(Timer& timer) override {
    ticks.push_back(GetTickCount());
    fired = &timer;
    if (restart_seconds > 0) timer.start(restart_seconds);
  }
  std::vector<uint32_t> ticks;
  Timer* fired = nullptr;
  double restart_seconds = 0;
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ht::use_manual_clock(1000);
    scheduler_ = std::make_unique<CActiveScheduler>();
  }
  void TearDown() override {
    scheduler_.reset();
    ht::use_real_clock();
  }
  // Moves the clock on in steps no longer than the scheduler's timer, handling messages.
  void pass(uint64_t ms, uint32_t step = 100) {
    while (ms > 0) {
      const uint32_t now = static_cast<uint32_t>(std::min<uint64_t>(ms, step));
      ht::advance_clock(now);
      ht::run_until_idle();
      ms -= now;
    }
  }

  ht::TempDevice device_;
  std::unique_ptr<CActiveScheduler> scheduler_;
  Recorder recorder_;
};

TEST_F(TimerTest, FiresOnceAfterItsDelayFromTheMessageLoopAndCanBeArmedAgain) {
  Timer timer(recorder_);
  EXPECT_FALSE(timer.is_active());
  timer.start(0.5);
  EXPECT_TRUE(timer.is_active());
  pass(400);
  EXPECT_TRUE(recorder_.ticks.empty());
  pass(200);
  ASSERT_EQ(recorder_.ticks, (std::vector<uint32_t>{1500}));
  EXPECT_EQ(recorder_.fired, &timer);
  EXPECT_FALSE(timer.is_active());
  pass(2000);
  EXPECT_EQ(recorder_.ticks.size(), 1u);

  timer.start(0.25);
  EXPECT_TRUE(timer.is_active());
  pass(300, 50);
  EXPECT_EQ(recorder_.ticks, (std::vector<uint32_t>{1500, 3850}));
  EXPECT_EQ(scheduler_->active_count(), 0);

  // A zero delay still waits for the message loop: never from inside start.
  timer.start(0);
  EXPECT_TRUE(recorder_.ticks.size() == 2u && timer.is_active());
  ht::run_until_idle();
  EXPECT_EQ(recorder_.ticks.size(), 3u);
}

TEST_F(TimerTest, ARestartReplacesThePendingDelayAndACancelDropsIt) {
  Timer timer(recorder_);
  timer.start(0.5);
  pass(300);
  timer.start(0.5);
  pass(400);
  EXPECT_TRUE(recorder_.ticks.empty());
  pass(100);
  // 0.5 s after the second start, and only once.
  EXPECT_EQ(recorder_.ticks, (std::vector<uint32_t>{1800}));
  pass(1000);
  EXPECT_EQ(recorder_.ticks.size(), 1u);

  timer.start(0.5);
  pass(200);
  timer.cancel();
  EXPECT_FALSE(timer.is_active());
  EXPECT_EQ(scheduler_->active_count(), 0);
  pass(1000);
  EXPECT_EQ(recorder_.ticks.size(), 1u);
  // Cancelling an idle timer does nothing.
  timer.cancel();
  EXPECT_FALSE(timer.is_active());
}

TEST_F(TimerTest, DestroyingARunningTimerCancelsIt) {
  auto timer = std::make_unique<Timer>(recorder_);
  timer->start(0.2);
  pass(100);
  timer.reset();
  EXPECT_EQ(scheduler_->active_count(), 0);
  pass(500);
  EXPECT_TRUE(recorder_.ticks.empty());
}

TEST_F(TimerTest, AHandlerMayStartItsTimerAgain) {
  Timer timer(recorder_);
  recorder_.restart_seconds = 0.1;
  timer.start(0.1);
  pass(350, 50);
  EXPECT_EQ(recorder_.ticks, (std::vector<uint32_t>{1100, 1200, 1300}));
  recorder_.restart_seconds = 0;
  timer.cancel();
}

TEST_F(TimerTest, DelaysBeyondTheTickRangeAreCappedAndNonsenseDelaysAreImmediate) {
  // A 31-bit tick difference orders at most 2^31 - 1 ms ahead: longer delays wait that long.
  for (double seconds : {2147483.648, 1e7, 1e12}) {
    recorder_.ticks.clear();
    Timer timer(recorder_);
    const uint32_t started = GetTickCount();
    timer.start(seconds);
    pass(2147483646ull, 500000000);
    EXPECT_TRUE(recorder_.ticks.empty()) << seconds;
    EXPECT_TRUE(timer.is_active()) << seconds;
    pass(1);
    ASSERT_EQ(recorder_.ticks.size(), 1u) << seconds;
    EXPECT_EQ(recorder_.ticks[0] - started, 2147483647u) << seconds;
  }
  // Negative and not-a-number delays fire on the next pass of the loop.
  for (double seconds : {-3.0, std::nan("")}) {
    recorder_.ticks.clear();
    Timer timer(recorder_);
    timer.start(seconds);
    ht::run_until_idle();
    EXPECT_EQ(recorder_.ticks.size(), 1u) << seconds;
  }
}

}  // namespace
