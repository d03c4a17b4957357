// The predefined window classes as the system uses them: a "STATIC" child turned into a
// top-level drop-down that holds the capture, and "#32770" windows found by class and title.
#include "window_test_util.h"

using namespace wtest;
using halvane_testing::MessageRecorder;

namespace {

class PredefinedClasses : public ::testing::Test {
 protected:
  void SetUp() override { drain(); }
  halvane_testing::TempDevice device_;
  Windows windows_;
};

TEST_F(PredefinedClasses, AStaticChildBecomesATopLevelDropDownHoldingTheCapture) {
  Watchdog watchdog;
  HWND owner = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 0, 240, 320});
  POINT at{20, 200};
  ClientToScreen(owner, &at);
  HWND drop = windows_.add(CreateWindowExW(WS_EX_TOOLWINDOW, u"STATIC", nullptr, WS_CHILD, at.x, at.y, 100, 50, owner,
                                           nullptr, GetModuleHandleW(nullptr), nullptr));
  ASSERT_NE(drop, nullptr);
  WCHAR cls[16] = {};
  GetClassNameW(drop, cls, 16);
  EXPECT_EQ(std::u16string(cls), u"STATIC");
  MessageRecorder recorder(drop);
  SetFocus(drop);
  SetParent(drop, nullptr);
  SetCapture(drop);
  ShowWindow(drop, SW_SHOWNORMAL);
  EXPECT_EQ(GetParent(drop), nullptr);
  RECT r{};
  GetWindowRect(drop, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.right, 120);
  EXPECT_EQ(r.bottom, 250);
  // A tap outside still reaches it through the capture, in its own client coordinates.
  halvane_testing::tap(5, 5);
  halvane_testing::run_until_idle();  // its painting ends too
  auto messages = recorder.messages();
  auto down = std::find_if(messages.begin(), messages.end(), [](auto& m) { return m.message == WM_LBUTTONDOWN; });
  ASSERT_NE(down, messages.end());
  EXPECT_EQ(GET_X_LPARAM(down->lparam), -15);
  EXPECT_EQ(GET_Y_LPARAM(down->lparam), -195);
  ReleaseCapture();
  EXPECT_EQ(recorder.count(WM_CAPTURECHANGED), 1u);
  EXPECT_EQ(halvane_testing::run_until_idle(), 0);
}

TEST_F(PredefinedClasses, DialogWindowsAreFoundByClassAndTitle) {
  HWND dialog = windows_.add(CreateWindowExW(0, u"#32770", u"Halvane", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                             nullptr, nullptr, nullptr));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(FindWindowW(u"#32770", u"Halvane"), dialog);
  struct Found {
    HWND dialog;
    bool seen = false;
  } found{dialog};
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Found*>(p);
        WCHAR cls[39] = {}, title[260] = {};
        GetClassNameW(h, cls, 39);
        GetWindowTextW(h, title, 260);
        if (h == f->dialog) f->seen = std::u16string(cls) == u"#32770" && std::u16string(title) == u"Halvane";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  EXPECT_TRUE(found.seen);
  // Outside a message box it is a plain window: closing destroys it.
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
