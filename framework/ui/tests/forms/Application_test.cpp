// The application object, and two real processes of the program meeting at start-up.
#include "support/FormsTestSupport.h"

#include <base/os/CActiveScheduler.h>

#include <ui/forms/Application.h>

#include <platform/testing.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>

namespace {

using forms_test::Journal;
using forms_test::narrow;
using halvane_testing::ChildResult;
using halvane_testing::run_in_child;

// In milliseconds; the usual limit for waiting on an event or pumping messages.
constexpr DWORD kPatience = 10000;
// Longer than the waits inside a child add up to, so that a failed wait can still return its own
// exit code: the longest path waits 10 s for "first go", then pumps for 10 s and returns 13.
constexpr int kChildLimit = 30000;

// The main form of a running instance: notes what is handed over and comes to the front.
class MainForm : public Form {
 public:
  // The journal belongs to the caller and must outlive the form.
  MainForm(Form* parent, Properties& properties, Journal* journal)
      : Form(parent, properties, u"FormMain", nullptr), journal_(journal) {}
  // The base class's part has to run as well: it brings the form to the front, which the hand-over
  // test checks with exit code 16.
  void on_other_instance_started(const std::u16string& command_line) override {
    journal_->push_back(narrow(command_line));
    Form::on_other_instance_started(command_line);
  }

 private:
  Journal* journal_;
};

// Events are found by name because the test and its child processes share them that way. The event
// must exist already: for an unknown name OpenEventW gives null and the answer is false.
bool signal_event(const char16_t* name) { return SetEvent(OpenEventW(EVENT_ALL_ACCESS, FALSE, name)) != FALSE; }
// False means a time-out or an event that does not exist.
bool await_event(const char16_t* name, DWORD ms = kPatience) {
  return WaitForSingleObject(OpenEventW(EVENT_ALL_ACCESS, FALSE, name), ms) == WAIT_OBJECT_0;
}

// Handles messages until `done` or the time-out; answers `done()`.
template <class Done>
bool pump_until(Done done, int timeout_ms = static_cast<int>(kPatience)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before any message is handled, so one that already holds returns at
  // once, and a time-out is noticed only between two passes.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    halvane_testing::run_until_idle();
    // A short sleep keeps the loop from using a whole processor while it waits for another
    // process.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ApplicationTest : public forms_test::FormsFixture {
 protected:
  void SetUp() override {
    FormsFixture::SetUp();
    // The order counts: tests reach "first go" as events_[1] and "looked" as events_[4].
    for (const char16_t* name : {u"first holds", u"first go", u"second starts", u"second done", u"looked"}) {
      // Manual reset and not signalled at first: once set, an event stays set for every waiter
      // until ResetEvent, so a test that goes through several rounds must reset them itself.
      events_.push_back(CreateEventW(nullptr, TRUE, FALSE, name));
    }
  }
  void TearDown() override {
    for (HANDLE event : events_) CloseHandle(event);
    FormsFixture::TearDown();
  }
  bool logged(const std::u16string& line) const {
    // The log is searched as UTF-16 bytes. The first two bytes of utf16_file's result belong to
    // the start of a file and are cut off, as they would not occur in the middle of the log.
    return log().find(skin_test::utf16_file(line).substr(2)) != std::string::npos;
  }
  // The second start: blocks on the first's mutex, then searches; exit code 0 when it found it.
  // With `linger` it keeps what it holds until the test has looked.
  static ChildResult second_start(const std::u16string& command_line, bool linger = false) {
    return run_in_child(
        [command_line, linger]() -> int {
          Application application(GetModuleHandleW(nullptr));
          // Signalled before the call that blocks, and "second done" only after it has returned;
          // the gap between the two is what expect_second_blocked looks at.
          signal_event(u"second starts");
          const bool found = application.show_running_instance_open_bracket(command_line, u"Halvane");
          signal_event(u"second done");
          // Waiting here keeps the Application object alive, and with it the mutex it may hold.
          if (linger && !await_event(u"looked")) return 21;
          return found ? 0 : 20;
        },
        kChildLimit);
  }
  // The second start is under way and stays blocked while the first holds the mutex.
  static void expect_second_blocked() {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(await_event(u"second starts"));
    // Here the time-out is the expected result, so each successful call takes the full 300 ms.
    EXPECT_FALSE(await_event(u"second done", 300)) << "the second start did not wait for the first";
  }

  std::vector<HANDLE> events_;
};

TEST_F(ApplicationTest, OneObjectOwnsTheSchedulerAndNamesTheFormClass) {
  // Taken before any Application exists, to check later that its destructor puts the old class
  // name back.
  const std::u16string default_class = FormImpl::window_class_name();
  EXPECT_EQ(Application::get_instance(), nullptr);
  {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    Application application(module);
    EXPECT_EQ(Application::get_instance(), &application);
    EXPECT_EQ(application.get_instance_handle(), module);
    ASSERT_NE(application.get_scheduler(), nullptr);
    EXPECT_EQ(application.get_scheduler(), CActiveScheduler::current());
    // No application name has been given yet, so the class name is the bare prefix.
    EXPECT_EQ(FormImpl::window_class_name(), u"RuvelkClass_");
  }
  EXPECT_EQ(Application::get_instance(), nullptr);
  EXPECT_EQ(CActiveScheduler::current(), nullptr);
  EXPECT_EQ(FormImpl::window_class_name(), default_class);
  const std::string text = log();
  size_t at = 0;
  for (const char16_t* step : {u" Application::~Application 1\n", u" Application::~Application 2\n",
                               u" Application::~Application 3\n", u" Application::~Application 4\n"}) {
    // Each search starts where the previous step was found, so the four destructor lines must
    // stand in the log in this order.
    const size_t next = text.find(skin_test::utf16_file(step).substr(2), at);
    ASSERT_NE(next, std::string::npos) << narrow(step);
    at = next;
  }
}

TEST_F(ApplicationTest, ASecondObjectOrAnOverlongNameEndsTheProcess) {
  // The failed check ends the whole process, so it has to happen in a child; exit code 0 would
  // mean that the second object was accepted.
  auto twice = run_in_child(
      [] {
        Application first(nullptr);
        Application second(nullptr);
        return 0;
      },
      kChildLimit);
  EXPECT_EQ(twice.exit_code, 3) << twice.output;
  EXPECT_TRUE(logged(u"Gluck: instance != 0 @ Application::Application\n"));

  // "RuvelkClass_" and the name fill the 38 units that a class name may have, or one more.
  const std::u16string longest(26, u'n');
  // The prefix has 12 units, and 12 + 26 = 38 just fits. Each failed check returns its own code,
  // so the exit code tells which one it was.
  auto fits = run_in_child(
      [&] {
        Application application(nullptr);
        if (application.show_running_instance_open_bracket(u"", longest)) return 10;
        if (FormImpl::window_class_name() != u"RuvelkClass_" + longest) return 11;
        return application.get_class_name().size() == 38 ? 0 : 12;
      },
      kChildLimit);
  EXPECT_EQ(fits.exit_code, 0) << fits.output;
  auto too_long = run_in_child(
      [&] {
        Application application(nullptr);
        // One more unit makes 39; the call must not return, or the child would end with 0.
        application.show_running_instance_open_bracket(u"", longest + u"n");
        return 0;
      },
      kChildLimit);
  EXPECT_EQ(too_long.exit_code, 3) << too_long.output;
  EXPECT_TRUE(logged(u"Gluck: Application name is too long. Sorry. @ Application::Application\n"));
}

TEST_F(ApplicationTest, WaitCursorShowsTheWaitCursorForItsLifetime) {
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  // Sets a known cursor for WaitCursor to put back.
  SetCursor(arrow);
  {
    WaitCursor wait;
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    // Makes sure that the two cursors differ, without which the other checks would prove nothing.
    EXPECT_NE(GetCursor(), arrow);
  }
  EXPECT_EQ(GetCursor(), arrow);
}

// The first start holds the mutex while it loads; a second start waits for it, then hands its
// command line to the first's main form (never to a form owned by it) and ends.
TEST_F(ApplicationTest, ASecondStartHandsItsCommandLineToTheRunningMainForm) {
  struct Case {
    std::u16string command_line;
    std::string arrives;
  };
  // An empty command line arrives as a marker text, so the main form is told of that start too;
  // the last case carries blanks, backslashes and a letter outside ASCII.
  for (const Case& c : {Case{u"x", "x"}, Case{u"", "%CommandLineEmpty%"},
                        Case{u"\\My Documents\\n\u00e4me.txt /open", "\\My Documents\\n\xe4me.txt /open"}}) {
    SCOPED_TRACE(c.arrives);
    // The events are still set from the previous case and would let both processes run ahead.
    for (HANDLE event : events_) ResetEvent(event);
    // run_in_child returns only with the child's result, so it runs on a thread of its own while
    // the test directs both processes.
    auto first = std::async(std::launch::async, [&] {
      return run_in_child(
          [&]() -> int {
            Application application(GetModuleHandleW(nullptr));
            // With no other instance this returns false and leaves the mutex held, which is what
            // the second start then waits for.
            if (application.show_running_instance_open_bracket(u"", u"Halvane")) return 10;
            if (FormImpl::window_class_name() != u"RuvelkClass_Halvane") return 11;
            signal_event(u"first holds");
            if (!await_event(u"first go")) return 12;  // still loading
            Journal main_journal, child_journal;
            MainForm main(nullptr, properties_, &main_journal);
            // Has the same form name but an owner and its own journal, so a command line given to
            // the wrong window shows up as exit code 15.
            MainForm child(&main, properties_, &child_journal);
            // Released only once the main form exists; the second start searches as soon as it
            // gets the mutex and must find that window.
            application.release_instance_mutex();
            if (!pump_until([&] { return !main_journal.empty(); })) return 13;
            pump_until([] { return false; }, 100);  // anything more would come now
            if (main_journal != Journal{c.arrives}) return 14;
            if (!child_journal.empty()) return 15;
            if (GetForegroundWindow() != main.get_window()) return 16;
            return 0;
          },
          kChildLimit);
    });
    // If this fails and the test returns, the destructor of the future still waits for the child
    // to end.
    ASSERT_TRUE(await_event(u"first holds"));
    auto second = std::async(std::launch::async, [&] { return second_start(c.command_line); });
    expect_second_blocked();
    SetEvent(events_[1]);
    const ChildResult second_result = second.get();
    const ChildResult first_result = first.get();
    EXPECT_EQ(second_result.exit_code, 0) << second_result.output;
    EXPECT_EQ(first_result.exit_code, 0) << first_result.output;
    // The log has the command line as it was passed, so for the empty one nothing follows the
    // equals sign, not the marker.
    EXPECT_TRUE(logged(u"Application::show_running_instance_open_bracket cmd_line=" + c.command_line + u"\n"));
    EXPECT_TRUE(logged(u"Application::EnumProc window found hwnd="));
    EXPECT_TRUE(logged(u"Application::EnumProc window found 2\n"));
  }
}

TEST_F(ApplicationTest, AFirstStartKilledWhileHoldingTheMutexDoesNotBlockTheSecond) {
  auto first = std::async(std::launch::async, [] {
    return run_in_child(
        []() -> int {
          Application application(GetModuleHandleW(nullptr));
          if (application.show_running_instance_open_bracket(u"", u"Halvane")) return 10;
          signal_event(u"first holds");
          if (!await_event(u"first go")) return 12;
          // SIGKILL runs no destructors, so the mutex is left without having been released.
          std::raise(SIGKILL);
          return 13;
        },
        kChildLimit);
  });
  ASSERT_TRUE(await_event(u"first holds"));
  // Lingers, so that the test can examine the mutex while the second process still holds it.
  auto second = std::async(std::launch::async, [] { return second_start(u"x", true); });
  expect_second_blocked();
  SetEvent(events_[1]);
  // The abandoned mutex went to the second start, which holds it as the running instance now.
  ASSERT_TRUE(await_event(u"second done"));
  // Opens the existing mutex, which bears the same name as the window class, without asking to own
  // it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"RuvelkClass_Halvane");
  ASSERT_NE(mutex, nullptr);
  // A wait of 0 ms only asks: the time-out shows that somebody else owns the mutex.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(events_[4]);
  const ChildResult second_result = second.get();
  // The second process has ended by now. WAIT_OBJECT_0 rather than WAIT_ABANDONED shows that it
  // released the mutex before it went.
  EXPECT_EQ(WaitForSingleObject(mutex, kPatience), static_cast<DWORD>(WAIT_OBJECT_0));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  EXPECT_EQ(first.get().signal, SIGKILL);
  // Nothing to hand over to: the second start goes on as the only instance.
  EXPECT_EQ(second_result.exit_code, 20) << second_result.output;
  EXPECT_FALSE(second_result.timed_out);
}

// While the running instance shows a message box, that box comes to the front instead.
TEST_F(ApplicationTest, ASecondStartBringsTheRunningInstancesMessageBoxToTheFront) {
  auto first = std::async(std::launch::async, [&] {
    return run_in_child(
        [&]() -> int {
          Application application(GetModuleHandleW(nullptr));
          if (application.show_running_instance_open_bracket(u"", u"Halvane")) return 10;
          // Both windows have the message box class and differ in their titles, so only the one
          // titled with the application's name may be picked.
          const HWND box = CreateWindowExW(0, u"#32770", u"Halvane", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr,
                                           nullptr, nullptr, nullptr);
          const HWND other = CreateWindowExW(0, u"#32770", u"Other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr,
                                             nullptr, nullptr, nullptr);
          if (box == nullptr || other == nullptr) return 11;
          // Puts the wrong box in front, so that the right one can only get there through the
          // second start.
          SetForegroundWindow(other);
          // Released before the signal, so this second start need not wait and can run directly on
          // the test's thread.
          application.release_instance_mutex();
          signal_event(u"first holds");
          if (!pump_until([&] { return GetForegroundWindow() == box; })) return 12;
          // Keeps this process and its windows alive until the second start has finished its
          // search.
          await_event(u"second done");
          return 0;
        },
        kChildLimit);
  });
  ASSERT_TRUE(await_event(u"first holds"));
  const ChildResult second_result = second_start(u"x");
  const ChildResult first_result = first.get();
  EXPECT_EQ(second_result.exit_code, 0) << second_result.output;
  EXPECT_EQ(first_result.exit_code, 0) << first_result.output;
}

}  // namespace
