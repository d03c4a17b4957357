/*
 * Drives active objects through the scheduler on a test message loop and a manual clock, and
 * checks the order, thread and time of their completions. An object is made active, by
 * set_active() or complete_after(), and then notified; its RunL() follows when the message loop
 * runs, which the tests do with run_until_idle(). Cancel() ends a request without RunL(). Probe
 * records what ran, and the log shows the steps between. Breaking the order of calls ends the
 * process, so those cases run in a child.
 */
#include <base/os/CActiveScheduler.h>

#include <base/io/Log.h>
#include <base/io/Registry.h>

#include <platform/kernel.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The module path that SetUp() gives, with .txt added; the two have to be changed together.
const char kLogFile[] = "\\Program Files\\Halvane\\Halvane.exe.txt";

// Low byte first, so "A" becomes 41 00. This lets log_has() search the log file's raw bytes.
std::string utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Records its completions; DoCancel runs whatever the test gives it.
class Probe : public CActive {
 public:
  // The list is optional and not owned; probes that share one show their relative order. A Probe
  // must be inactive before it goes out of scope, since destroying an active object ends the
  // process.
  explicit Probe(std::vector<int32_t>* order = nullptr) : order_(order) {}
  void RunL() override {
    ++runs;
    ran_on = std::this_thread::get_id();
    // Recorded before on_run, so anything the hook sets off comes later in the list.
    if (order_ != nullptr) order_->push_back(id());
    if (on_run) on_run();
  }
  void DoCancel() override {
    if (on_cancel) on_cancel();
  }
  int runs = 0;
  std::thread::id ran_on;
  std::function<void()> on_run;
  std::function<void()> on_cancel;

 private:
  std::vector<int32_t>* order_;
};

class ActiveSchedulerTest : public ::testing::Test {
 protected:
  // The order counts: the module path and the Log value are in place before get_log() is called,
  // and the clock is manual before the scheduler exists.
  void SetUp() override {
    halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
    dev_.write_file("\\Program Files\\Halvane\\Halvane.exe", "");
    ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1));
    get_log();
    halvane_testing::use_manual_clock(5000);
    scheduler_ = std::make_unique<CActiveScheduler>();
  }
  // Pending messages are run while the scheduler is still there, and the scheduler goes before the
  // real clock returns. dev_ outlives this method, so the Log value is still written to the
  // temporary device.
  void TearDown() override {
    halvane_testing::run_until_idle();
    scheduler_.reset();
    halvane_testing::use_real_clock();
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0);
    get_log();
    halvane_testing::set_module_path(u"");
  }
  // Searches the whole file as one string, so a text of several lines also proves that they stand
  // next to each other. The file may not exist yet, which counts as not found.
  bool log_has(const std::u16string& text) const {
    return dev_.exists(kLogFile) && dev_.read_file(kLogFile).find(utf16(text)) != std::string::npos;
  }
  static std::u16string n(int32_t value) {
    std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
  }

  halvane_testing::TempDevice dev_;
  std::unique_ptr<CActiveScheduler> scheduler_;
};

TEST_F(ActiveSchedulerTest, NotificationsCompleteInOrderFromTheMessageLoopOnly) {
  std::vector<int32_t> order;
  Probe a(&order), b(&order), c(&order);
  // An object notified by a completion runs in the same pass.
  a.on_run = [&] {
    scheduler_->set_active(c);
    scheduler_->notify(c);
  };
  scheduler_->set_active(a);
  scheduler_->set_active(b);
  EXPECT_EQ(scheduler_->active_count(), 2);
  scheduler_->notify(a);
  scheduler_->notify(b);
  EXPECT_TRUE(order.empty());
  // notify() only queues the completion; the object stays active until the loop delivers it.
  EXPECT_TRUE(a.is_active());
  halvane_testing::run_until_idle();
  // c is notified while a runs, when b is already queued, so it comes last though still in the
  // same run of the loop.
  EXPECT_EQ(order, (std::vector<int32_t>{a.id(), b.id(), c.id()}));
  EXPECT_FALSE(a.is_active());
  EXPECT_EQ(scheduler_->active_count(), 0);
  EXPECT_TRUE(log_has(u"CActive::SetActive() " + n(a.id()) + u"\n"));
  EXPECT_TRUE(log_has(u"In CActive::Notify() " + n(a.id()) + u"\nIn CActive::Notify() " + n(b.id()) + u"\n"));
  EXPECT_TRUE(log_has(u"CActive::RunL() " + n(a.id()) + u"\n"));
}

TEST_F(ActiveSchedulerTest, ANotificationFromAnotherThreadCompletesOnTheUserInterfaceThread) {
  Probe probe;
  scheduler_->set_active(probe);
  std::thread worker([&] { scheduler_->notify(probe); });
  worker.join();
  // The worker has finished by now, so a run on its thread would already show here.
  EXPECT_EQ(probe.runs, 0);
  halvane_testing::run_until_idle();
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.ran_on, std::this_thread::get_id());
}

TEST_F(ActiveSchedulerTest, TimedObjectsCompleteWhenDueOnTheManualClock) {
  std::vector<int32_t> order;
  Probe half(&order), soon(&order), later(&order);
  half.complete_after(0.5);
  later.complete_after(0.3);
  soon.complete_after(0.1);
  // The advances add up to 99, 100, 299, 300, 499 and 500 ms, one step before and one at each due
  // time. The objects were started as 500, 300 and 100 ms, so the order follows the due time, not
  // the start.
  struct Step {
    uint32_t advance;
    std::vector<int32_t> expected;
  } steps[] = {
      {99, {}},
      {1, {soon.id()}},
      {199, {soon.id()}},
      {1, {soon.id(), later.id()}},
      {199, {soon.id(), later.id()}},
      {1, {soon.id(), later.id(), half.id()}},
  };
  for (const Step& step : steps) {
    halvane_testing::advance_clock(step.advance);
    halvane_testing::run_until_idle();
    EXPECT_EQ(order, step.expected) << "after advancing " << step.advance;
  }
  EXPECT_EQ(scheduler_->active_count(), 0);
}

TEST_F(ActiveSchedulerTest, AnObjectDueFarAheadStillCompletes) {
  Probe probe;
  probe.complete_after(20000.0);  // 20,000,000 ms: beyond the timer pass's mark
  halvane_testing::advance_clock(10000000);
  halvane_testing::run_until_idle();
  EXPECT_EQ(probe.runs, 0);
  halvane_testing::advance_clock(10000000);
  halvane_testing::run_until_idle();
  EXPECT_EQ(probe.runs, 1);
}

TEST_F(ActiveSchedulerTest, CancellingATimedObjectDropsItWithoutCompletion) {
  Probe idle;
  idle.Cancel();  // nothing outstanding: nothing happens
  EXPECT_FALSE(log_has(u"CActive::DoCancel() " + n(idle.id())));

  Probe probe;
  // As the one-shot timer does: make it due now and run the pass, which notifies it.
  probe.on_cancel = [&] {
    probe.set_due_time(GetTickCount());
    scheduler_->process_timers();
  };
  probe.complete_after(1.0);
  EXPECT_EQ(scheduler_->active_count(), 1);
  probe.Cancel();
  EXPECT_FALSE(probe.is_active());
  EXPECT_EQ(scheduler_->active_count(), 0);
  halvane_testing::advance_clock(2000);
  halvane_testing::run_until_idle();
  EXPECT_EQ(probe.runs, 0);
  // The notification falls between DoCancel() and the end of Cancel(), which uses it up; that is
  // why RunL() never follows.
  EXPECT_TRUE(log_has(u"CActive::DoCancel() " + n(probe.id()) + u"\nIn CActive::Notify() " + n(probe.id()) +
                      u"\nCActive::Cancel() " + n(probe.id()) + u"\n"));

  // Restarting a timed object cancels the outstanding request first.
  probe.complete_after(1.0);
  probe.complete_after(2.0);
  // After 1000 ms the first request would have been due; no run here shows that it is gone. The
  // second is due at 2000 ms.
  halvane_testing::advance_clock(1000);
  halvane_testing::run_until_idle();
  EXPECT_EQ(probe.runs, 0);
  halvane_testing::advance_clock(1000);
  halvane_testing::run_until_idle();
  EXPECT_EQ(probe.runs, 1);
}

TEST_F(ActiveSchedulerTest, CancelWaitsForACompletionFromAnotherThreadAndKeepsOthersQueued) {
  Probe other, probe;
  scheduler_->set_active(other);
  scheduler_->set_active(probe);
  std::thread worker;
  // Cancel() waits on this thread while the worker notifies other first and probe second. The
  // pauses give Cancel() time to be waiting. The thread lives outside the hook because it has to
  // be joined after Cancel() returns.
  probe.on_cancel = [&] {
    worker = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      scheduler_->notify(other);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      scheduler_->notify(probe);
    });
  };
  probe.Cancel();
  worker.join();
  EXPECT_FALSE(probe.is_active());
  EXPECT_TRUE(other.is_active());
  // The message for other reached Cancel() before the one it waited for and was posted again, so
  // other completes later in the loop instead of being lost.
  EXPECT_TRUE(log_has(u"PostMessage repeated\n"));
  halvane_testing::run_until_idle();
  EXPECT_EQ(other.runs, 1);
  EXPECT_EQ(probe.runs, 0);
  EXPECT_EQ(scheduler_->active_count(), 0);
}

TEST_F(ActiveSchedulerTest, CancelEndsOnQuitAndPassesTheQuitOn) {
  Probe probe;
  scheduler_->set_active(probe);
  // Nothing in this test notifies probe, so the quit message is what ends the wait in Cancel(). It
  // has to be back in the queue with its code 7, for the outer loop to see.
  PostQuitMessage(7);
  probe.Cancel();
  EXPECT_FALSE(probe.is_active());
  EXPECT_EQ(scheduler_->active_count(), 0);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
}

LRESULT CALLBACK stale_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// Without the fixture, whose scheduler would be there before the stale class could be registered.
// stale_proc knows no completions, so the run of the probe shows that the window uses the
// scheduler's own procedure.
TEST(ActiveSchedulerClass, AClassLeftBehindIsReplacedAndTheSchedulerUnregistersIt) {
  WNDCLASSW stale{};
  stale.lpfnWndProc = stale_proc;
  stale.lpszClassName = u"CActiveSchedulerClass";
  ASSERT_NE(RegisterClassW(&stale), 0);
  {
    CActiveScheduler scheduler;
    ASSERT_NE(scheduler.window(), nullptr);
    EXPECT_EQ(CActiveScheduler::current(), &scheduler);
    Probe probe;
    scheduler.set_active(probe);
    scheduler.notify(probe);
    halvane_testing::run_until_idle();
    EXPECT_EQ(probe.runs, 1);
  }
  EXPECT_EQ(CActiveScheduler::current(), nullptr);
  // The class is gone with the scheduler: it can be registered afresh.
  EXPECT_NE(RegisterClassW(&stale), 0);
  // Removes the class again, so that it does not stay behind for other tests.
  EXPECT_TRUE(UnregisterClassW(u"CActiveSchedulerClass", nullptr));
}

TEST_F(ActiveSchedulerTest, BrokenRulesEndTheProcessWithTheirReport) {
  struct Case {
    const char* name;
    std::function<void(CActiveScheduler&)> body;
    std::u16string line;
  };
  const Case cases[] = {
      {"set_active twice",
       [](CActiveScheduler& s) {
         // Static, so that leaving the body does not destroy an active object; that is a case of
         // its own below and would report a different rule.
         static Probe p;
         s.set_active(p);
         s.set_active(p);
       },
       u"is already active @ CActiveScheduler::set_active()\n"},
      {"notify idle",
       [](CActiveScheduler& s) {
         Probe p;
         s.notify(p);
       },
       u"is not active @ CActiveScheduler::notify()\n"},
      {"destroy active",
       [](CActiveScheduler& s) {
         Probe p;
         s.set_active(p);
       },
       u"is already active @ CActive::~CActive()\n"},
      {"scheduler with live objects",
       [](CActiveScheduler&) {
         auto* s = new CActiveScheduler;
         static Probe p;
         s->set_active(p);
         delete s;
       },
       u"Gluck: Some active objects still live while scheduler is terminating active_counter=1 @ \n"},
  };
  for (const Case& c : cases) {
    // The body returns 0 if the rule is not enforced, so exit code 3 shows that the process was
    // ended. The cases share one log file, so each needs a line that no other case writes, as with
    // the two "is already active" reports.
    auto child = halvane_testing::run_in_child(
        [&]() -> int {
          c.body(*scheduler_);
          return 0;
        },
        20000);
    EXPECT_EQ(child.exit_code, 3) << c.name;
    EXPECT_TRUE(log_has(c.line)) << c.name;
  }
}

}  // namespace
