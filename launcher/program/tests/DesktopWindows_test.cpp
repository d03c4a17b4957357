// The device's programs in desktop windows on an X server of the test's own (Xvfb), driven with
// real X input events as a person at the desktop drives them: the mouse and the keyboard reach
// the window on top, and the display turns them into the device's stylus and keys. At each zoom:
// on a Pocket PC a tap lands on what is drawn under the pointer, a drag moves an icon and a tap
// and hold opens its menu; on a Smartphone every key of the device acts, the context key
// included. After every start and close the window of the device's foreground program is on
// top and holds the keyboard focus, with no window manager to put it there.
#include "ItemPaths.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The tests' X input driver (platform/tests/fixtures/xdrive.cpp), built where the X libraries are.
#ifndef HALVANE_XDRIVE
#define HALVANE_XDRIVE ""
#endif

namespace {

using halvane_testing::ScreenShot;
using halvane_testing::TempDevice;
using halvane_testing::XDesktop;
using halvane_testing::XServer;
using halvane_testing::XWindow;

constexpr char kProgram[] = "\\Program Files\\Halvane\\Halvane.exe";
constexpr char kLaunchIni[] = "\\Program Files\\Halvane\\launch.ini";
// Generous: the machine may be loaded and the sanitizers slow every process down.
constexpr int kPatience = 20000;

bool wait_until(const std::function<bool()>& done, int timeout_ms = kPatience) {
  return halvane_testing::wait_until(done, timeout_ms);
}

// Three programs in the start menu, none of them on this host (a start is seen in the journal
// only), and a text document, which opens in the device's text viewer.
constexpr char kItems[] =
    "<Launch><Properties background=\"\" indent=\"2\" largeicon=\"false\"/><Items>"
    "<Item type=\"app_pgm\" path=\"%programs%\\Sketch.lnk\"/>"
    "<Item type=\"app_pgm\" path=\"%programs%\\Notes.lnk\"/>"
    "<Item type=\"app_pgm\" path=\"%programs%\\Tasks.lnk\"/>"
    "<Item type=\"app_doc\" path=\"\\My Documents\\Note.txt\"/></Items></Launch>";

// The main form of the shipped skin on a Pocket PC 240 x 320: the grid's cells begin 5 pixels
// into the work area below the 26 rows of the task bar, 16 + 2 pixels square with the gap of 2.
constexpr int kCellLeft = 5, kCellTop = 26 + 5, kCell = 16 + 2;
int cell_x(int index) { return kCellLeft + index * kCell + kCell / 2; }
// Low in the cell: the item's menu opens above the point held, clear of the screen's top edge.
constexpr int kCellY = kCellTop + kCell - 4;

// Sets a variable of this process (which the device tool and the programs it starts inherit)
// for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const std::string& name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name.c_str())) before_ = old;
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (before_)
      ::setenv(name_.c_str(), before_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> before_;
};

class DesktopWindows : public ::testing::TestWithParam<int> {
 protected:
  DesktopWindows(const char* conf) : device_(conf) {}

  void SetUp() override {
    if (std::string(HALVANE_XDRIVE).empty())
      GTEST_SKIP() << "built without the X libraries (libx11-dev, libxtst-dev: scripts/setup installs them)";
    if (x_.display().empty()) GTEST_SKIP() << "no X server could be started: " << x_.failure();
    // The programs the device tool starts take it from this process.
    std::vector<std::string> environment = x_.program_environment();
    environment.push_back("HALVANE_ZOOM=" + std::to_string(zoom()));
    for (const std::string& setting : environment)
      variables_.push_back(std::make_unique<ScopedVariable>(setting.substr(0, setting.find('=')),
                                                            setting.substr(setting.find('=') + 1)));
    ASSERT_TRUE(device_tool({"install", HALVANE_PACKAGE_DIR}));
    for (const char* name : {"Notes", "Sketch", "Tasks"}) {
      device_.write_file(std::string("\\Windows\\Start Menu\\Programs\\") + name + ".lnk",
                         std::string("22#\"\\Program Files\\Tools\\") + name + ".exe\"");
    }
    device_.write_file("\\My Documents\\Note.txt", "A note.\r\n");
    device_.write_file(kLaunchIni, kItems);
  }

  void TearDown() override {
    // Every program closed while the server is still there; the device ends what is left.
    if (!x_.display().empty()) device_tool({"stop", "5"});
    today_.reset();
  }

  int zoom() const { return GetParam(); }

  bool device_tool(const std::vector<std::string>& arguments) {
    return halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, arguments, kPatience);
  }

  // The foreground program's screen; empty when it could not be taken.
  ScreenShot shot() { return halvane_testing::device_shot(HALVANE_DEVICE_TOOL, device_); }
  // The screen once it stays the same for a moment (empty when it did not settle).
  ScreenShot settled() { return halvane_testing::settled_device_shot(HALVANE_DEVICE_TOOL, device_, kPatience); }
  // The screen once it has settled into something other than `before`.
  ScreenShot changed_from(const ScreenShot& before) {
    return halvane_testing::changed_device_shot(HALVANE_DEVICE_TOOL, device_, before, kPatience);
  }
  // Whether the screen settles back into `before`.
  bool back_to(const ScreenShot& before) {
    return wait_until([&] { return settled() == before; });
  }

  XDesktop desktop() { return x_.desktop(HALVANE_XDRIVE); }
  // Waits until the program's window is on top with the focus (and the window of `gone` has
  // gone with its program); the desktop as then seen.
  XDesktop wait_in_front(const std::string& program, const std::string& gone = "") {
    XDesktop seen;
    wait_until([&] {
      seen = desktop();
      return seen.in_front(program) && (gone.empty() || !seen.find(gone));
    });
    return seen;
  }

  void drive(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(x_.run(HALVANE_XDRIVE, arguments)) << arguments[0];
  }
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> arguments{"key"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    drive(arguments);
  }
  // The middle of the screen pixel (x, y) of a window showing it at the zoom, on the desktop.
  std::pair<int, int> at(const XWindow& window, int x, int y) const {
    return {window.x + x * zoom() + zoom() / 2, window.y + y * zoom() + zoom() / 2};
  }
  // The pointer there: "click", "press" or "release".
  void pointer(const char* what, const XWindow& window, int x, int y) {
    const auto [desktop_x, desktop_y] = at(window, x, y);
    drive({what, std::to_string(desktop_x), std::to_string(desktop_y)});
  }

  void start_today() {
    today_ = std::make_unique<halvane_testing::BackgroundProgram>(
        HALVANE_DEVICE_TOOL, std::vector<std::string>{"today"}, device_.root() + "/temp/today.log",
        std::vector<std::string>{"HALVANE_DISPLAY=sdl"});
    ASSERT_TRUE(today_->wait_for_output("first frame after")) << today_->output();
  }

  // The Today screen, then Halvane started in front of it: the Today screen as it was shown, and
  // the desktop once Halvane's window is on top with the keys.
  void start_both(ScreenShot& today_screen, XDesktop& seen) {
    start_today();
    ASSERT_TRUE(wait_in_front("Today").in_front("Today")) << desktop().describe();
    today_screen = settled();
    ASSERT_TRUE(device_tool({"start", kProgram}));
    seen = wait_in_front("Halvane");
    ASSERT_TRUE(seen.in_front("Halvane")) << "the first start: " << seen.describe();
  }

  std::vector<std::string> launch_ini_paths() { return item_paths(device_.read_file(kLaunchIni)); }

  // The server goes last, after the programs on it.
  XServer x_{1600, 1200};
  TempDevice device_;
  std::vector<std::unique_ptr<ScopedVariable>> variables_;
  std::unique_ptr<halvane_testing::BackgroundProgram> today_;
};

class PocketPcWindows : public DesktopWindows {
 protected:
  PocketPcWindows() : DesktopWindows("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n") {}
};

class SmartphoneWindows : public DesktopWindows {
 protected:
  SmartphoneWindows() : DesktopWindows("platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=4\n") {}
};

TEST_P(PocketPcWindows, TheStylusLandsWhereDrawnAndTheForegroundProgramsWindowIsOnTopWithTheKeys) {
  ScreenShot today_screen;
  XDesktop seen;
  ASSERT_NO_FATAL_FAILURE(start_both(today_screen, seen));
  const XWindow halvane = *seen.find("Halvane"), today = *seen.find("Today");
  EXPECT_EQ(halvane.width, 240 * zoom());
  EXPECT_EQ(halvane.height, 320 * zoom());
  EXPECT_GT(halvane.x, today.x) << "a step to the right of the window before: " << seen.describe();
  EXPECT_GT(halvane.y, today.y) << "a step down: " << seen.describe();
  // The title names the keys a Pocket PC has: no soft keys.
  EXPECT_NE(halvane.title.find("Enter (action)"), std::string::npos) << halvane.title;
  EXPECT_NE(halvane.title.find("Menu or Shift+F10 (context)"), std::string::npos) << halvane.title;
  EXPECT_NE(halvane.title.find("the mouse is the stylus"), std::string::npos) << halvane.title;
  EXPECT_EQ(halvane.title.find("F1/F2"), std::string::npos) << halvane.title;
  const ScreenShot main_form = changed_from(today_screen);
  ASSERT_GT(main_form.width, 0) << "Halvane's main form";

  // A tap on the third icon selects it, as the device's own tap there does (the second differs).
  pointer("click", halvane, cell_x(2), kCellY);
  const ScreenShot tapped = changed_from(main_form);
  ASSERT_GT(tapped.width, 0) << "the tap selected an icon";
  ASSERT_TRUE(device_tool({"tap", std::to_string(cell_x(1)), std::to_string(kCellY)}));
  EXPECT_NE(shot(), tapped);
  ASSERT_TRUE(device_tool({"tap", std::to_string(cell_x(2)), std::to_string(kCellY)}));
  EXPECT_EQ(shot(), tapped) << "the tap selected the icon drawn where it landed";

  // The menu bar's first button, at the bottom of the screen, opens the add-items form: the
  // same form as the device's own tap there opens. Its OK closes it.
  pointer("click", halvane, 20, 306);
  const ScreenShot form = changed_from(tapped);
  ASSERT_GT(form.width, 0) << "the menu bar's button opened a form";
  ASSERT_TRUE(device_tool({"tap", "42", "280"}));
  const ScreenShot main_again = changed_from(form);
  ASSERT_GT(main_again.width, 0) << "OK closed the form";
  ASSERT_TRUE(device_tool({"tap", "20", "306"}));
  EXPECT_EQ(shot(), form) << "the tap opened the form of the button drawn where it landed";
  ASSERT_TRUE(device_tool({"tap", "42", "280"}));
  ASSERT_TRUE(back_to(main_again));

  // The note (whose icon differs from the programs', which look alike) dragged onto the first
  // cell goes first: Note.txt, Sketch, Notes, Tasks.
  const auto [from_x, from_y] = at(halvane, cell_x(3), kCellY);
  const auto [to_x, to_y] = at(halvane, cell_x(0), kCellY);
  drive({"drag", std::to_string(from_x), std::to_string(from_y), std::to_string(to_x), std::to_string(to_y)});
  ASSERT_GT(changed_from(main_again).width, 0) << "the drag moved an icon";
  // The device's own tap on the icon where the drag ended, which changes nothing, returns once
  // the program has handled the drag.
  ASSERT_TRUE(device_tool({"tap", std::to_string(cell_x(0)), std::to_string(kCellY)}));
  const ScreenShot moved = shot();
  // Held past the device's long press (and the long one some programs ask for), the second
  // cell's menu opens; its last entry, Remove, ends just above the point held.
  pointer("press", halvane, cell_x(1), kCellY);
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * 500 + 300));
  pointer("release", halvane, cell_x(1), kCellY);
  const ScreenShot menu = changed_from(moved);
  ASSERT_GT(menu.width, 0) << "the hold opened the item's menu";
  pointer("click", halvane, cell_x(1), kCellY - 10);
  ASSERT_GT(changed_from(menu).width, 0) << "Remove was chosen";

  // The window's close box: the program writes its list and ends, and the Today screen's window
  // is on top with the keys.
  drive({"close", halvane.id});
  seen = wait_in_front("Today", "Halvane");
  EXPECT_TRUE(seen.in_front("Today") && !seen.find("Halvane")) << "after the close: " << seen.describe();
  ASSERT_TRUE(wait_until([&] { return launch_ini_paths().size() == 3; })) << device_.read_file(kLaunchIni);
  EXPECT_EQ(launch_ini_paths(),
            (std::vector<std::string>{"\\My Documents\\Note.txt", "%programs%\\Notes.lnk", "%programs%\\Tasks.lnk"}));

  // The next keys reach the Today screen: down to the item's first icon, left to its own button,
  // which starts the program again.
  keys({"Down", "Left", "Return"});
  seen = wait_in_front("Halvane");
  ASSERT_TRUE(seen.in_front("Halvane")) << "started from the Today item: " << seen.describe();
  const XWindow today_now = *seen.find("Today");
  EXPECT_TRUE(seen.find("Halvane")->x > today_now.x && seen.find("Halvane")->y > today_now.y)
      << "a step down and right of the Today screen's window, which started it: " << seen.describe();
  // A click on what shows of the Today screen's window brings it to the front, and the program
  // started from it again while it runs comes back in front, with its one window.
  pointer("click", today_now, 2, 2);
  seen = wait_in_front("Today");
  ASSERT_TRUE(seen.in_front("Today")) << "clicked: " << seen.describe();
  keys({"Return"});
  seen = wait_in_front("Halvane");
  EXPECT_TRUE(seen.in_front("Halvane")) << "the second start: " << seen.describe();
  EXPECT_EQ(seen.count("Halvane"), 1u) << seen.describe();
}

TEST_P(SmartphoneWindows, EveryKeyOfTheDeviceActsAndTheForegroundProgramsWindowIsOnTopWithTheKeys) {
  ScreenShot today_screen;
  XDesktop seen;
  ASSERT_NO_FATAL_FAILURE(start_both(today_screen, seen));
  const std::string title = seen.find("Halvane")->title;
  for (const char* named :
       {"Enter (action)", "F1/F2 (soft keys)", "Esc or Backspace (back)", "Menu or Shift+F10 (context)"})
    EXPECT_NE(title.find(named), std::string::npos) << title;
  EXPECT_EQ(title.find("mouse"), std::string::npos) << "a Smartphone has no stylus: " << title;
  ScreenShot main_form = changed_from(today_screen);
  ASSERT_GT(main_form.width, 0) << "Halvane's main form";

  // The action key picks the current icon up and puts it down, the arrows carry it: Tasks,
  // Sketch, Notes. The context key opens the current item's menu, whose action is Remove. Each
  // key changes the screen, which is waited for before the next, as a person watches it.
  for (const char* key : {"Right", "Right", "Return", "Left", "Left", "Return", "Right", "Menu", "Return"}) {
    keys({key});
    main_form = changed_from(main_form);
    ASSERT_GT(main_form.width, 0) << key << " acted";
  }
  // Shift+F10 is the context key too; the back key closes the menu it opened.
  keys({"Shift_L+F10"});
  ASSERT_GT(changed_from(main_form).width, 0) << "Shift+F10 opened the item's menu";
  keys({"Escape"});
  ASSERT_TRUE(back_to(main_form)) << "Esc closed the menu";
  // The left soft key opens the add-items form, the right one leaves it.
  keys({"F1"});
  ASSERT_GT(changed_from(main_form).width, 0) << "F1 opened the add-items form";
  keys({"F2"});
  ASSERT_TRUE(back_to(main_form)) << "F2 left the form";
  // The right soft key's menu, its last entry: Exit. The Today screen is in front with the keys.
  // (The soft key's command is posted, and the keys typed before it is handled would reach the
  // form: the menu is waited for, as a person looks before choosing.)
  keys({"F2"});
  ASSERT_GT(changed_from(main_form).width, 0) << "F2 opened the menu";
  keys({"Up", "Return"});
  seen = wait_in_front("Today", "Halvane");
  EXPECT_TRUE(seen.in_front("Today") && !seen.find("Halvane")) << "after Exit: " << seen.describe();
  ASSERT_TRUE(wait_until([&] { return launch_ini_paths().size() == 3; })) << device_.read_file(kLaunchIni);
  EXPECT_EQ(launch_ini_paths(),
            (std::vector<std::string>{"%programs%\\Tasks.lnk", "%programs%\\Notes.lnk", "\\My Documents\\Note.txt"}));

  // The Today item shows the list Halvane left (at its next refresh) before its keys are typed, as
  // a person sees it: the rows below the date line change.
  const int band = halvane_testing::date_band(today_screen);
  ASSERT_TRUE(wait_until([&] {
    const ScreenShot now = settled();
    if (now.width != today_screen.width || now.height != today_screen.height) return false;
    const size_t below = static_cast<size_t>(band) * static_cast<size_t>(now.width);
    return !std::equal(now.pixels.begin() + static_cast<std::ptrdiff_t>(below), now.pixels.end(),
                       today_screen.pixels.begin() + static_cast<std::ptrdiff_t>(below));
  })) << "the Today item shows the list Halvane left";
  // The Today item's third icon opens the note in the text viewer, in front; Backspace, the back
  // key, closes it, and the next keys reach the Today screen: the note again, closed by Esc.
  const struct {
    std::vector<std::string> open;
    const char* back;
  } rounds[] = {{{"Down", "Right", "Right", "Return"}, "BackSpace"}, {{"Return"}, "Escape"}};
  for (const auto& round : rounds) {
    keys(round.open);
    seen = wait_in_front("pword");
    ASSERT_TRUE(seen.in_front("pword")) << "the viewer: " << seen.describe();
    EXPECT_TRUE(seen.find("pword")->x > seen.find("Today")->x && seen.find("pword")->y > seen.find("Today")->y)
        << "a step down and right of the Today screen's window: " << seen.describe();
    keys({round.back});
    seen = wait_in_front("Today", "pword");
    ASSERT_TRUE(seen.in_front("Today") && !seen.find("pword"))
        << round.back << " closed the viewer: " << seen.describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Zoom, PocketPcWindows, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "x" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Zoom, SmartphoneWindows, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

}  // namespace
