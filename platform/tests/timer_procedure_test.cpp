// Timer procedures: DispatchMessage calls a WM_TIMER's lParam only when SetTimer registered
// it for that timer, since any thread or process may post a WM_TIMER with any lParam.
#include <gtest/gtest.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <string>

namespace {

using halvane_testing::run_in_child;
using halvane_testing::TempDevice;

int g_calls = 0;
void CALLBACK counting_proc(HWND, UINT, UINT_PTR, DWORD) { ++g_calls; }
void CALLBACK other_proc(HWND, UINT, UINT_PTR, DWORD) { g_calls += 100; }

const LPARAM kNowhere = static_cast<LPARAM>(0x4141414141);
LPARAM as_lparam(TIMERPROC proc) { return reinterpret_cast<LPARAM>(proc); }

// Run in a child: a jump to a forged address ends the process, not the test program.
TEST(TimerProcedures, AForgedWmTimerCallsNothingAndRegisteredOnesStillRun) {
  auto result = run_in_child([] {
    TempDevice device;
    halvane_testing::use_manual_clock(1000);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TimerProcWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"TimerProcWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!window || SetTimer(window, 1, 500, counting_proc) != 1) return 90;
    UINT_PTR thread_timer = SetTimer(nullptr, 0, 500, counting_proc);
    if (!thread_timer) return 91;

    struct Case {
      HWND hwnd;
      UINT_PTR id;
      LPARAM proc;
      int calls;
    };
    const Case cases[] = {
        {window, 1, kNowhere, 0},
        {window, 1, as_lparam(other_proc), 0},     // a real procedure, not this timer's
        {window, 2, as_lparam(counting_proc), 0},  // this window has no timer 2
        {window, 1, as_lparam(counting_proc), 1},  // the timer's own procedure
        {nullptr, thread_timer, kNowhere, 0},
        {nullptr, thread_timer + 7, as_lparam(counting_proc), 0},
        {nullptr, thread_timer, as_lparam(counting_proc), 1},
        {HWND_BROADCAST, 1, kNowhere, 0},
    };
    int code = 0;
    for (const Case& c : cases) {
      ++code;
      g_calls = 0;
      PostMessageW(c.hwnd, WM_TIMER, c.id, c.proc);
      halvane_testing::run_until_idle();
      if (g_calls != c.calls) return code;
    }
    // Real expiries still reach their procedures.
    g_calls = 0;
    halvane_testing::advance_clock(500);
    halvane_testing::run_until_idle();
    if (g_calls != 2) return 50;
    // A killed timer's procedure is no longer anybody's.
    KillTimer(window, 1);
    g_calls = 0;
    PostMessageW(window, WM_TIMER, 1, as_lparam(counting_proc));
    halvane_testing::run_until_idle();
    if (g_calls != 0) return 51;
    DestroyWindow(window);
    return 0;
  });
  EXPECT_EQ(result.signal, 0) << result.output;
  EXPECT_EQ(result.exit_code, 0) << result.output;
}

}  // namespace
