// Tap-and-hold: SHRecognizeGesture watches the stylus after it went down, on the manual clock.
#include <platform/shell.h>

#include <chrono>

#include "window_test_util.h"

using namespace wtest;

namespace {

struct Step {
  enum Kind { move, hold, up } kind;
  int a = 0;  // the move's offset from the down point on both axes, or the hold's ms
};

struct Outcome {
  DWORD result = 12345;
  std::vector<UINT> after;  // stylus messages the window got after the gesture loop returned
};

// Puts the stylus down at (20, 30) of a window at (10, 10), runs the steps and reports what the
// gesture loop called from WM_LBUTTONDOWN answered.
Outcome run_gesture(const std::vector<Step>& steps, DWORD flags = SHRG_RETURNCMD) {
  Windows windows;
  Outcome out;
  bool in_gesture = false;
  windows.make(
      [&](HWND h, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (m == WM_LBUTTONDOWN && !in_gesture) {
          in_gesture = true;
          SHRGINFO info{20, h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, flags};
          out.result = SHRecognizeGesture(&info);
          return 0;
        }
        if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && in_gesture) out.after.push_back(m);
        return std::nullopt;
      },
      WS_VISIBLE, nullptr, RECT{10, 10, 110, 110});
  halvane_testing::run_until_idle();
  halvane_testing::stylus_down(30, 40);
  POINT last{30, 40};
  for (const Step& s : steps) {
    if (s.kind == Step::move) {
      last = POINT{30 + s.a, 40 + s.a};
      halvane_testing::stylus_move(last.x, last.y);
    } else if (s.kind == Step::hold) {
      halvane_testing::hold(static_cast<uint32_t>(s.a));
    } else {
      halvane_testing::stylus_up(last.x, last.y);
    }
  }
  halvane_testing::run_until_idle();
  return out;
}

class Gesture : public ::testing::Test {
 protected:
  void SetUp() override {
    drain();
    halvane_testing::use_manual_clock(1000);
  }
  void TearDown() override { halvane_testing::use_real_clock(); }
  halvane_testing::TempDevice device_;
};

TEST_F(Gesture, HoldingStillForTheLongPressTimeIsAContextMenu) {
  Watchdog watchdog(20000);
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    DWORD result;
    std::vector<UINT> after;
  } cases[] = {
      {"held", {{S::hold, 500}, {S::up}}, GN_CONTEXTMENU, {WM_LBUTTONUP}},
      {"held in two parts", {{S::hold, 300}, {S::hold, 200}, {S::up}}, GN_CONTEXTMENU, {WM_LBUTTONUP}},
      {"trembling a little",
       {{S::move, 3}, {S::hold, 500}, {S::move, -5}, {S::up}},
       GN_CONTEXTMENU,
       {WM_MOUSEMOVE, WM_LBUTTONUP}},
      {"lifted early", {{S::hold, 499}, {S::up}, {S::hold, 1000}}, 0, {WM_LBUTTONUP}},
      {"a plain tap", {{S::up}}, 0, {WM_LBUTTONUP}},
      {"moved away", {{S::move, 6}, {S::hold, 1000}, {S::up}}, 0, {WM_MOUSEMOVE, WM_LBUTTONUP}},
  };
  for (auto& c : cases) {
    Outcome got = run_gesture(c.steps);
    EXPECT_EQ(got.result, c.result) << c.name;
    EXPECT_EQ(got.after, c.after) << c.name;
  }
  // Without SHRG_RETURNCMD the hold is seen but not answered; SHRG_LONGDELAY waits longer.
  EXPECT_EQ(run_gesture({{S::hold, 500}, {S::up}}, 0).result, 0u);
  EXPECT_EQ(run_gesture({{S::hold, 500}, {S::up}}, SHRG_RETURNCMD | SHRG_LONGDELAY).result, 0u);
  EXPECT_EQ(run_gesture({{S::hold, 1000}, {S::up}}, SHRG_RETURNCMD | SHRG_LONGDELAY).result,
            static_cast<DWORD>(GN_CONTEXTMENU));
}

TEST_F(Gesture, TheLongPressTimeIsTheDevicesAndNothingWaitsForEver) {
  Watchdog watchdog(20000);
  halvane_testing::TempDevice slow("platform=PocketPC\nscreen=240x320\nlong_press_ms=900\n");
  EXPECT_EQ(run_gesture({{Step::hold, 800}, {Step::up}}).result, 0u);
  EXPECT_EQ(run_gesture({{Step::hold, 900}, {Step::up}}).result, static_cast<DWORD>(GN_CONTEXTMENU));
  // A stylus that stays down on a clock that nobody moves ends the loop after a while.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_gesture({}).result, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The stylus is up already, or the record is wrong: nothing to watch.
  halvane_testing::stylus_up(30, 40);
  halvane_testing::run_until_idle();
  Windows windows;
  HWND w = windows.make();
  SHRGINFO info{20, w, POINT{1, 1}, SHRG_RETURNCMD};
  EXPECT_EQ(SHRecognizeGesture(&info), 0u);
  info.cbSize = 12;
  EXPECT_EQ(SHRecognizeGesture(&info), 0u);
  EXPECT_EQ(SHRecognizeGesture(nullptr), 0u);
}

}  // namespace
