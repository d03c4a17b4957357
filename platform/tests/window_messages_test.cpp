/*
 * Drives the window system's message queue from inside the test process. Windows are made with
 * small handlers that log or answer what reaches them; the tests then send, post, inject input or
 * move the clock, pump the queue, and compare what arrived, often down to its exact order. Where
 * creating a window leaves messages behind that would disturb such a comparison, they are pumped
 * away first. Tests with a second thread pass handles and signals through promises and start a
 * Watchdog, since a broken wake-up would otherwise hang them. The manual clock and the foreign
 * window hooks outlive a single call, so a test that sets them puts them back at its end.
 */
#include <atomic>
#include <future>

#include "window_test_util.h"
#include "windows/window_internal.h"

using namespace wtest;
using halvane_testing::MessageRecorder;

namespace {

class WindowMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    drain();
    register_classes();
  }
  // Declared before the windows, so it is destroyed after them: the windows go while their device
  // still exists.
  halvane_testing::TempDevice device_;
  Windows windows_;
};

// Pumps the queue and returns the message ids in the order they came. The limit stops a loop that
// would not end by itself, as with a window that never validates its paint area. Nothing is
// translated, so key messages yield no WM_CHAR here.
std::vector<UINT> loop_ids(int limit = 100) {
  std::vector<UINT> out;
  MSG m;
  while (limit-- > 0 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    out.push_back(m.message);
    DispatchMessageW(&m);
  }
  return out;
}

TEST_F(WindowMessages, SentMessagesRunAtOncePostedOnesInOrder) {
  Log log;
  HWND w = windows_.make([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m >= WM_USER) {
      log.add(std::to_string(m - WM_USER) + ":" + std::to_string(wp));
      return static_cast<LRESULT>(wp * 2);
    }
    return std::nullopt;
  });
  // Removes the pending paint of the new window, which would otherwise turn up as an extra
  // WM_PAINT in the exact list below.
  ValidateRect(w, nullptr);
  PostMessageW(w, WM_USER + 1, 10, 0);
  PostMessageW(nullptr, WM_USER + 2, 20, 0);  // a thread message keeps its place
  PostMessageW(w, WM_USER + 3, 30, 0);
  EXPECT_EQ(SendMessageW(w, WM_USER + 4, 40, 0), 80);
  // Three messages were posted before the send, yet only the sent one has reached the handler; the
  // others wait for the loop.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"4:40"}));
  MSG m;
  std::vector<std::pair<HWND, UINT>> got;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    got.emplace_back(m.hwnd, m.message);
    DispatchMessageW(&m);
  }
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{{w, WM_USER + 1}, {nullptr, WM_USER + 2}, {w, WM_USER + 3}}));
  // The thread message came out of the queue in its place but has no window to be dispatched to,
  // so the log has no "2:20".
  EXPECT_EQ(log.take(), (std::vector<std::string>{"1:10", "3:30"}));
}

TEST_F(WindowMessages, PeekFiltersByWindowAndRange) {
  HWND a = windows_.make();
  HWND child = windows_.make({}, WS_CHILD | WS_VISIBLE, a, RECT{0, 0, 10, 10});
  HWND b = windows_.make();
  // Leaves only the four messages posted below in the queue.
  halvane_testing::run_until_idle();
  PostMessageW(b, WM_USER + 1, 0, 0);
  PostMessageW(child, WM_USER + 2, 0, 0);
  PostMessageW(nullptr, WM_USER + 3, 0, 0);
  PostMessageW(a, WM_APP, 0, 0);
  // A range of 0 to 0 means no limit on the id. The rows look without removing, so each of them
  // sees the same queue: for window a the child's WM_USER + 2 is found ahead of a's own WM_APP,
  // because it was posted earlier.
  struct Case {
    HWND filter;
    UINT min, max;
    UINT expected;  // 0: nothing
  } cases[] = {
      {a, 0, 0, WM_USER + 2},  // the window's children count
      {b, 0, 0, WM_USER + 1},
      {reinterpret_cast<HWND>(-1), 0, 0, WM_USER + 3},  // thread messages only
      {nullptr, WM_APP, WM_APP + 10, WM_APP},
      {b, WM_APP, WM_APP, 0},
  };
  for (auto& c : cases) {
    MSG m{};
    BOOL found = PeekMessageW(&m, c.filter, c.min, c.max, PM_NOREMOVE);
    EXPECT_EQ(found != 0, c.expected != 0);
    if (found) {
      EXPECT_EQ(m.message, c.expected);
    }
  }
  MSG m;
  // Takes b's only message. The rest must still be there in posting order, which shows that
  // filtered peeks neither remove nor reorder what they pass over.
  ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(loop_ids(), (std::vector<UINT>{WM_USER + 2, WM_USER + 3, WM_APP}));
}

TEST_F(WindowMessages, QuitEndsGetMessageWhateverTheFilter) {
  Watchdog dog;
  HWND w = windows_.make();
  halvane_testing::run_until_idle();
  PostMessageW(w, WM_USER, 0, 0);
  PostQuitMessage(7);
  MSG m;
  // The waiting WM_USER matches neither end of the filter, so only the quit can end this call;
  // without it the call would block until the watchdog steps in.
  EXPECT_EQ(GetMessageW(&m, w, WM_TIMER, WM_TIMER), FALSE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  // Unfiltered, posted messages come before the quit.
  PostQuitMessage(8);
  // This is the WM_USER posted at the start, which the filtered call above left in the queue.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 8u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  // An invalid window gives -1, which is neither FALSE nor a message. That is why the loops in
  // these tests compare the result with > 0.
  EXPECT_EQ(GetMessageW(&m, reinterpret_cast<HWND>(0x4), 0, 0), -1);
}

TEST_F(WindowMessages, NestedSendsOnOneThread) {
  Log log;
  // Declared ahead of a, whose handler captures it by reference; it gets its window before the
  // first message is sent.
  HWND b = nullptr;
  HWND a = windows_.make([&](HWND self, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) {
      log.add("a begin");
      // The window passes its own handle along, so that b can send back to it while this handler
      // is still running.
      LRESULT r = SendMessageW(b, WM_USER + 1, reinterpret_cast<WPARAM>(self), 0);
      log.add("a end");
      return r + 1;
    }
    if (m == WM_USER + 2) {
      log.add("a inner");
      return static_cast<LRESULT>(wp) * 10;
    }
    return std::nullopt;
  });
  b = windows_.make([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER + 1) return std::nullopt;
    log.add("b begin");
    LRESULT r = SendMessageW(reinterpret_cast<HWND>(wp), WM_USER + 2, 4, 0);
    log.add("b end");
    return r + 2;
  });
  // The result passes back through every level: 4 * 10 = 40 from the inner call, 42 from b, 43
  // from a.
  EXPECT_EQ(SendMessageW(a, WM_USER, 0, 0), 43);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a begin", "b begin", "a inner", "b end", "a end"}));
}

// The other thread's window sends back to ours while we wait for it, and posts to us.
TEST_F(WindowMessages, NestedSendsAcrossThreads) {
  Watchdog dog;
  Log log;
  HWND mine = windows_.make([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 2) {
      log.add("mine " + std::to_string(wp));
      return static_cast<LRESULT>(wp + 100);
    }
    return std::nullopt;
  });
  std::promise<HWND> theirs_ready;
  std::atomic<DWORD> their_thread{0};
  std::thread other([&] {
    their_thread = GetCurrentThreadId();
    HWND theirs = make_window([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_USER + 1) {
        log.add("theirs " + std::to_string(wp));
        LRESULT back = SendMessageW(mine, WM_USER + 2, wp + 1, 0);
        return back * 2;
      }
      return std::nullopt;
    });
    theirs_ready.set_value(theirs);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(theirs);
  });
  // Blocks until the other thread has made its window, after which that thread sits in its message
  // loop.
  HWND theirs = theirs_ready.get_future().get();
  // This thread must run its own window's handler while it waits for the reply, or both threads
  // would wait for each other. 5 goes out, 6 comes back in, the answer to that is 106, and the
  // reply is 212.
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 1, 5, 0), (6 + 100) * 2);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"theirs 5", "mine 6"}));
  // A send from there while this thread sits in its message loop.
  EXPECT_TRUE(PostMessageW(theirs, WM_USER + 1, 1, 0));
  std::vector<std::string> lines;
  MSG m;
  while (lines.size() < 2) {
    // The peek gives a send from the other thread the chance to run its handler here. Such a send
    // never appears as a message in the queue, so the log is what tells that it came.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    for (auto& l : log.take()) lines.push_back(l);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"theirs 1", "mine 2"}));
  // The quit ends the other thread's loop, and that thread destroys its window itself before the
  // join returns.
  EXPECT_TRUE(PostThreadMessageW(their_thread, WM_QUIT, 0, 0));
  other.join();
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_FALSE(PostThreadMessageW(their_thread, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// A thread that ends takes its windows along, and a sender waiting on it is let go.
TEST_F(WindowMessages, ThreadEndFreesWindowsAndWaitingSenders) {
  Watchdog dog;
  std::promise<HWND> ready;
  std::promise<void> go;
  std::atomic<int> late_destroy{-1};
  std::thread other([&] {
    // Destroyed after the thread's queue, like a static object at process end.
    struct Late {
      std::atomic<int>* result;
      HWND window = nullptr;
      ~Late() { *result = DestroyWindow(window); }
    };
    // Set up before make_window because thread-local objects are destroyed in the reverse order of
    // their construction.
    thread_local Late late{&late_destroy};
    HWND w = make_window();
    late.window = w;
    ready.set_value(w);
    // The thread waits here without pumping messages, so the send below cannot be answered by its
    // window.
    go.get_future().wait();
  });
  HWND w = ready.get_future().get();
  EXPECT_TRUE(IsWindow(w));
  auto pending = std::async(std::launch::async, [w] { return SendMessageW(w, WM_USER, 0, 0); });
  // Gives the sender time to be waiting before the thread is allowed to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  go.set_value();
  other.join();
  EXPECT_EQ(pending.get(), 0);
  EXPECT_FALSE(IsWindow(w));
  // The value started at -1, so FALSE shows both that the late destructor ran and that
  // DestroyWindow refused a window that had already gone with its thread.
  EXPECT_EQ(late_destroy, FALSE);
}

TEST_F(WindowMessages, TimersRunOnTheManualClock) {
  halvane_testing::use_manual_clock(1000);
  HWND w = windows_.make();
  halvane_testing::run_until_idle();
  MessageRecorder rec(w);
  ASSERT_EQ(SetTimer(w, 5, 100, nullptr), 5u);
  ASSERT_EQ(SetTimer(w, 6, 250, nullptr), 6u);
  // From 1000 the timers fall due at 1100 and 1250. The steps reach 1099, 1100, 1100, 1200, 1250,
  // 1350 and 2350. The last one passes several periods of both timers, yet each fires only once:
  // missed periods are not made up.
  struct Step {
    uint32_t advance;
    std::vector<WPARAM> fired;
  } steps[] = {{99, {}}, {1, {5}}, {0, {}}, {100, {5}}, {50, {6}}, {100, {5}}, {1000, {5, 6}}};
  for (auto& step : steps) {
    halvane_testing::advance_clock(step.advance);
    rec.clear();
    halvane_testing::run_until_idle();
    std::vector<WPARAM> fired;
    for (auto& m : rec.messages())
      if (m.message == WM_TIMER) fired.push_back(m.wparam);
    EXPECT_EQ(fired, step.fired) << "after +" << step.advance;
  }
  EXPECT_TRUE(KillTimer(w, 5));
  // The first call removed the timer, so a second one finds nothing to kill.
  EXPECT_FALSE(KillTimer(w, 5));
  halvane_testing::advance_clock(1000);
  rec.clear();
  halvane_testing::run_until_idle();
  // Only timer 6 is left, and again it gives a single message although 1000 ms hold four of its
  // periods.
  EXPECT_EQ(rec.count(WM_TIMER), 1u);
  halvane_testing::use_real_clock();
}

// A loop blocked in GetMessage sees a timer fall due when the manual clock moves.
TEST_F(WindowMessages, WaitingLoopWakesWhenTheClockAdvances) {
  Watchdog dog;
  halvane_testing::use_manual_clock(0);
  std::promise<void> armed;
  std::atomic<bool> fired{false};
  std::thread other([&] {
    HWND w = make_window([&](HWND self, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_TIMER) {
        fired = true;
        KillTimer(self, 1);
        PostQuitMessage(0);
      }
      return std::nullopt;
    });
    SetTimer(w, 1, 500, nullptr);
    // The messages from creating the window are handled before the signal, so that the loop below
    // has nothing to do but wait.
    halvane_testing::run_until_idle();
    armed.set_value();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(w);
  });
  armed.get_future().wait();
  // Time for the other thread to go from its signal into GetMessage, so that the clock moves while
  // the loop is really blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fired);
  halvane_testing::advance_clock(500);
  other.join();
  EXPECT_TRUE(fired);
  halvane_testing::use_real_clock();
}

// All the key events of a case are queued before any is taken out. Shift is thus already released
// when the pump starts, and the log is right only if GetKeyState follows the messages as they are
// taken from the queue.
TEST_F(WindowMessages, KeysTranslateToCharactersWithKeyState) {
  Log log;
  HWND w = windows_.make([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_KEYUP) {
      std::string kind = m == WM_KEYDOWN ? "down" : m == WM_CHAR ? "char" : "up";
      // A negative value has the high bit set, which means the key is down.
      bool shift = GetKeyState(VK_SHIFT) < 0;
      log.add(kind + " " + std::to_string(wp) + (shift ? " shift" : ""));
    }
    return std::nullopt;
  });
  SetFocus(w);
  // TranslateMessage must come before the dispatch: the character it makes is expected between the
  // key's down and up messages, even though the up message is already waiting.
  auto pump = [] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  };
  pump();
  log.take();
  struct Case {
    UINT vk;
    bool shift;
    int character;  // 0: none
  } cases[] = {{'A', false, 'a'},   {'A', true, 'A'},       {'7', false, '7'},   {VK_RETURN, false, 13},
               {VK_BACK, false, 8}, {VK_SPACE, false, ' '}, {VK_LEFT, false, 0}, {VK_F1, false, 0}};
  for (auto& c : cases) {
    if (c.shift) halvane_testing::key_down(nullptr, VK_SHIFT);
    halvane_testing::press_key(nullptr, c.vk);  // to the focus window
    if (c.shift) halvane_testing::key_up(nullptr, VK_SHIFT);
    pump();
    std::string s = c.shift ? " shift" : "";
    std::vector<std::string> expected;
    // For a shifted A the whole log is "down 16 shift", "down 65 shift", "char 65 shift", "up 65
    // shift", "up 16". The last has no shift because the key counts as released once its own up
    // message is taken.
    if (c.shift) expected.push_back("down 16 shift");
    expected.push_back("down " + std::to_string(c.vk) + s);
    if (c.character) expected.push_back("char " + std::to_string(c.character) + s);
    expected.push_back("up " + std::to_string(c.vk) + s);
    if (c.shift) expected.push_back("up 16");
    EXPECT_EQ(log.take(), expected) << "vk " << c.vk;
  }
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(WindowMessages, TapsReachTheWindowUnderThePointAndDoubleTapsNeedTheClassStyle) {
  // With the clock standing still, the taps below are no time apart, so only their place and the
  // window's class decide whether two make a double tap.
  halvane_testing::use_manual_clock(0);
  HWND top = windows_.make({}, WS_VISIBLE, nullptr, RECT{10, 20, 110, 120}, kDoubleClass);
  HWND child = windows_.make({}, WS_CHILD | WS_VISIBLE, top, RECT{50, 50, 100, 100});
  HWND plain = windows_.make({}, WS_VISIBLE, nullptr, RECT{150, 20, 200, 120});
  halvane_testing::run_until_idle();
  MessageRecorder rtop(top), rchild(child), rplain(plain);
  // Taps are given in screen coordinates and arrive relative to the window: (15, 25) less the
  // window's corner (10, 20) is (5, 5). The child's corner lies at (60, 70) on the screen, so (70,
  // 80) reaches it as (10, 10).
  halvane_testing::tap(15, 25);
  halvane_testing::tap(16, 26);  // close in time and place: a double tap
  halvane_testing::tap(70, 80);  // inside the child (which is of the plain class)
  halvane_testing::tap(160, 30);
  halvane_testing::tap(160, 30);
  halvane_testing::run_until_idle();
  // Keeps the mouse messages alone, since the recorders may also hold others, such as paints.
  auto mouse = [](const MessageRecorder& r) {
    std::vector<std::tuple<UINT, int, int>> out;
    for (auto& m : r.messages())
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
        out.emplace_back(m.message, GET_X_LPARAM(m.lparam), GET_Y_LPARAM(m.lparam));
    return out;
  };
  using T = std::vector<std::tuple<UINT, int, int>>;
  EXPECT_EQ(mouse(rtop),
            (T{{WM_LBUTTONDOWN, 5, 5}, {WM_LBUTTONUP, 5, 5}, {WM_LBUTTONDBLCLK, 6, 6}, {WM_LBUTTONUP, 6, 6}}));
  EXPECT_EQ(mouse(rchild), (T{{WM_LBUTTONDOWN, 10, 10}, {WM_LBUTTONUP, 10, 10}}));
  // Two taps at one point would count as a double tap, but this window's class does not ask for
  // them, so it gets a second plain button-down.
  EXPECT_EQ(mouse(rplain),
            (T{{WM_LBUTTONDOWN, 10, 10}, {WM_LBUTTONUP, 10, 10}, {WM_LBUTTONDOWN, 10, 10}, {WM_LBUTTONUP, 10, 10}}));
  // Too late for a double tap.
  rtop.clear();
  halvane_testing::tap(15, 25);
  halvane_testing::advance_clock(600);
  halvane_testing::tap(15, 25);
  halvane_testing::run_until_idle();
  EXPECT_EQ(rtop.count(WM_LBUTTONDBLCLK), 0u);
  EXPECT_EQ(rtop.count(WM_LBUTTONDOWN), 2u);
  halvane_testing::use_real_clock();
}

TEST_F(WindowMessages, PaintComesWhenTheQueueIsOtherwiseEmpty) {
  Log log;
  HWND w = windows_.make([&](HWND self, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      // BeginPaint validates the window's update area; without it the paint message would keep
      // coming back and the queue would never run empty.
      BeginPaint(self, &ps);
      log.add("paint " + std::to_string(ps.rcPaint.left) + "," + std::to_string(ps.rcPaint.top) + "," +
              std::to_string(ps.rcPaint.right) + "," + std::to_string(ps.rcPaint.bottom));
      EndPaint(self, &ps);
      return 0;
    }
    if (m == WM_USER) log.add("user");
    return std::nullopt;
  });
  HWND hidden = windows_.make({}, 0);
  halvane_testing::run_until_idle();
  log.take();
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15}, outside{90, 90, 300, 300};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  InvalidateRect(w, &outside, FALSE);
  InvalidateRect(hidden, nullptr, TRUE);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  // The update area is kept as one rectangle around all the invalid parts, cut to the window's 100
  // by 100: left 10 from a, top 5 from b, and right and bottom 100 from the third rectangle, which
  // reaches beyond the window.
  EXPECT_EQ((std::vector<LONG>{u.left, u.top, u.right, u.bottom}), (std::vector<LONG>{10, 5, 100, 100}));
  PostMessageW(w, WM_USER, 0, 0);
  // Two messages are handled: the posted one and a single paint that covers all three invalidated
  // rectangles.
  EXPECT_EQ(halvane_testing::run_until_idle(), 2);  // the hidden window is not painted
  EXPECT_EQ(log.take(), (std::vector<std::string>{"user", "paint 10,5,100,100"}));
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  // The hidden window is still invalid; its paint is held back, not dropped.
  EXPECT_TRUE(GetUpdateRect(hidden, &u, FALSE));
  // Validating a band off one side shrinks the rectangle; validating the rest empties it.
  InvalidateRect(w, nullptr, FALSE);
  RECT top_band{0, 0, 100, 30};
  ValidateRect(w, &top_band);
  GetUpdateRect(w, &u, FALSE);
  EXPECT_EQ((std::vector<LONG>{u.left, u.top, u.right, u.bottom}), (std::vector<LONG>{0, 30, 100, 100}));
  RECT rest{0, 30, 100, 100};
  ValidateRect(w, &rest);
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  // UpdateWindow paints at once.
  InvalidateRect(w, &a, FALSE);
  UpdateWindow(w);
  // The log is read without pumping in between, so the paint can only have come from within
  // UpdateWindow.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"paint 10,10,20,20"}));
}

TEST_F(WindowMessages, BroadcastPostReachesEveryTopLevelWindow) {
  HWND a = windows_.make();
  // Made without WS_VISIBLE: being hidden does not exempt a top-level window from a broadcast,
  // while being a child does.
  HWND b = windows_.make({}, 0);
  HWND child = windows_.make({}, WS_CHILD, a, RECT{0, 0, 5, 5});
  halvane_testing::run_until_idle();
  MessageRecorder ra(a), rb(b), rc(child);
  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, WM_USER + 9, 1, 2));
  halvane_testing::run_until_idle();
  EXPECT_EQ(ra.count(WM_USER + 9), 1u);
  EXPECT_EQ(rb.count(WM_USER + 9), 1u);
  EXPECT_EQ(rc.count(WM_USER + 9), 0u);
}

}  // namespace

namespace {

// Claims a single made-up handle and answers with the message number plus one. Returning false
// means that the window is not its own, and the result is then left untouched.
bool foreign_send(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
  if (hwnd != reinterpret_cast<HWND>(0xF000)) return false;
  *result = message + 1;
  return true;
}

// What another message source (a socket reader, say) does: work and messages injected from
// its own thread reach a loop that waits in GetMessage.
TEST_F(WindowMessages, OtherSourcesInjectIntoAWaitingLoop) {
  Watchdog dog;
  // Taken here because inside the source thread the same call would give that thread's own id.
  DWORD me = GetCurrentThreadId();
  halvane_testing::run_until_idle();
  std::atomic<DWORD> ran_on{0};
  std::thread source([&] {
    EXPECT_TRUE(user::run_on_thread(
        me, [&] { ran_on = GetCurrentThreadId(); }, true));
    EXPECT_TRUE(user::post_to_thread(me, MSG{nullptr, WM_USER + 5, 1, 2, 0, {}}));
  });
  MSG m;
  // The injected work has to run inside this call, on this thread, as nothing else pumps before
  // ran_on is checked. The call itself returns only with the posted message.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  source.join();
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
  EXPECT_EQ(ran_on, me);

  // The hooks are shared beyond this test, so the present ones are kept and put back at the end.
  const user::ForeignWindowHooks previous = user::foreign_window_hooks();
  user::set_foreign_window_hooks(user::ForeignWindowHooks{foreign_send, nullptr});
  EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0xF000), WM_USER, 0, 0), WM_USER + 1);
  // The hook turns this handle down and no window has it, so the send gives 0.
  EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0xF004), WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0xF000), WM_USER, 0, 0));
  user::set_foreign_window_hooks(previous);
}

}  // namespace
