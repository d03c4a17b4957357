// The shell's task bar ("tray"): the title it shows, its WM_USER message, the title-bar OK
// button, and the back-key services.
#include <platform/shell.h>

#include "shell/menubar.h"
#include "window_test_util.h"

using namespace wtest;

namespace {

class Tray : public ::testing::Test {
 protected:
  void SetUp() override { drain(); }
  void TearDown() override { shell::destroy_tray(); }
  halvane_testing::TempDevice device_{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n"};
  Windows windows_;
};

TEST_F(Tray, IsFoundByNameAndShowsTheTitleAgainWhenAsked) {
  HWND form = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  SetWindowTextW(form, u"First");
  SetForegroundWindow(form);
  HWND tray = shell::ensure_tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(FindWindowW(u"tray", u"tray"), tray);
  EXPECT_EQ(GetActiveWindow(), form);
  RECT r{};
  GetWindowRect(tray, &r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 26);
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(shell::tray_title(), u"First");

  // A new title shows only once the tray is told, as a program does after SetWindowText.
  SetWindowTextW(form, u"Second");
  halvane_testing::run_until_idle();
  EXPECT_EQ(shell::tray_title(), u"First");
  PostMessageW(FindWindowW(u"tray", u"tray"), WM_USER, 4, 0);
  halvane_testing::run_until_idle();
  EXPECT_EQ(shell::tray_title(), u"Second");
  auto shot = halvane_testing::capture_screen();
  EXPECT_EQ(shot.at(1, 1), 0x000080u);  // the bar's colour
  int white = 0;
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 120; ++x) white += shot.at(x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 10) << "no title text";
}

// Over the Today screen the bar shows the clock at its right, as the device does; over a program
// only its title.
TEST_F(Tray, ShowsTheClockOverTheTodayScreen) {
  WNDCLASSW today_class{};
  today_class.lpfnWndProc = DefWindowProcW;
  today_class.lpszClassName = u"DesktopExplorerWindow";
  RegisterClassW(&today_class);
  HWND today = CreateWindowExW(0, u"DesktopExplorerWindow", u"Today", WS_POPUP | WS_VISIBLE, 0, 26, 240, 294, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(today, nullptr);
  HWND form = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  SetWindowTextW(form, u"Form");
  auto right_ink = [] {
    auto shot = halvane_testing::capture_screen();
    int white = 0;
    for (int y = 0; y < 26; ++y)
      for (int x = 160; x < 240; ++x) white += shot.at(x, y) == 0xFFFFFFu;
    return white;
  };
  ASSERT_NE(shell::ensure_tray(), nullptr);
  SetForegroundWindow(today);
  halvane_testing::run_until_idle();
  EXPECT_EQ(shell::tray_title(), u"Today");
  EXPECT_GT(right_ink(), 10) << "no clock";
  SetForegroundWindow(form);
  halvane_testing::run_until_idle();
  EXPECT_EQ(shell::tray_title(), u"Form");
  EXPECT_EQ(right_ink(), 0);
  DestroyWindow(today);
  UnregisterClassW(u"DesktopExplorerWindow", nullptr);
}

// The tray is the shell of one device: when a test moves to another device (or its temporary
// one goes), the tray goes with it, and no longer lies over the top of the next one's screen.
TEST_F(Tray, GoesWithItsDevice) {
  HWND form = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  ASSERT_TRUE(SHDoneButton(form, SHDB_SHOW));
  ASSERT_NE(FindWindowW(u"tray", u"tray"), nullptr);
  halvane_testing::TempDevice other;
  EXPECT_EQ(FindWindowW(u"tray", u"tray"), nullptr);
  EXPECT_EQ(shell::tray_title(), u"");
}

TEST_F(Tray, ShowsTheTitleOfEachWindowThatComesToTheFront) {
  HWND first = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  HWND second = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  // A drop-down list: a tool window, whose title the bar does not show.
  HWND list = windows_.make({}, WS_VISIBLE | WS_POPUP, second, RECT{10, 60, 120, 120});
  SetWindowLongW(list, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  SetWindowTextW(first, u"First");
  SetWindowTextW(second, u"Second");
  SetWindowTextW(list, u"List");
  SetForegroundWindow(first);
  ASSERT_NE(shell::ensure_tray(), nullptr);
  ASSERT_EQ(shell::tray_title(), u"First");
  const struct {
    HWND window;
    bool by_activation;  // SetActiveWindow rather than SetForegroundWindow
    const char16_t* title;
  } steps[] = {{second, false, u"Second"}, {list, false, u"Second"},  {first, true, u"First"},
               {list, true, u"First"},     {second, true, u"Second"}, {first, false, u"First"}};
  for (const auto& step : steps) {
    if (step.by_activation)
      SetActiveWindow(step.window);
    else
      SetForegroundWindow(step.window);
    halvane_testing::run_until_idle();
    EXPECT_EQ(shell::tray_title(), step.title);
  }
}

TEST_F(Tray, TheDoneButtonSendsIdOkToItsWindow) {
  Watchdog watchdog;
  std::vector<WPARAM> commands;
  HWND form = windows_.make(
      [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_COMMAND) commands.push_back(w);
        return std::nullopt;
      },
      WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  SetForegroundWindow(form);
  RECT before = shell::tray_ok_rect();
  EXPECT_EQ(before.right, before.left);
  ASSERT_TRUE(SHDoneButton(form, SHDB_SHOW));
  RECT ok = shell::tray_ok_rect();
  ASSERT_GT(ok.right, ok.left);
  EXPECT_EQ(ok.right, 240);  // at the right of the title bar
  halvane_testing::tap((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  halvane_testing::tap(5, 5);  // the title is no button
  halvane_testing::run_until_idle();
  EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(IDOK, 0)}));
  EXPECT_EQ(GetActiveWindow(), form);

  ASSERT_TRUE(SHDoneButton(form, SHDB_HIDE));
  RECT none = shell::tray_ok_rect();
  EXPECT_EQ(none.right, none.left);
  halvane_testing::tap((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  halvane_testing::run_until_idle();
  EXPECT_EQ(commands.size(), 1u);
  EXPECT_FALSE(SHDoneButton(form, 3));
  EXPECT_FALSE(SHDoneButton(reinterpret_cast<HWND>(0x7777777), SHDB_SHOW));
}

TEST_F(Tray, BackGoesToTheFocusAsTheDeleteKeyAndNavigatingBackFrontsThePreviousWindow) {
  std::vector<std::pair<UINT, WPARAM>> heard;
  HWND behind = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  HWND form = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  HWND edit = windows_.make(
      [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR) heard.push_back({m, w});
        return std::nullopt;
      },
      WS_VISIBLE | WS_CHILD, form, RECT{0, 0, 100, 20});
  SetForegroundWindow(form);
  SetFocus(edit);
  SHSendBackToFocusWindow(WM_HOTKEY, VK_TBACK, MAKELPARAM(0, VK_TBACK));
  SHSendBackToFocusWindow(WM_HOTKEY, VK_TBACK, MAKELPARAM(MOD_KEYUP, VK_TBACK));
  EXPECT_EQ(heard,
            (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_BACK}, {WM_CHAR, u'\b'}, {WM_KEYUP, VK_BACK}}));

  EXPECT_TRUE(SHNavigateBack());
  EXPECT_EQ(GetForegroundWindow(), behind);
}

}  // namespace
