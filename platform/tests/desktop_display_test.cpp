// The desktop display on an X server of the test's own (Xvfb), driven by real X input events: a
// program of the device in its desktop window gets the keys of the desktop's keyboard as the
// keys its kind of device has, and on a Pocket PC the mouse as the stylus on the device pixel
// drawn under the pointer, at each zoom.
#include <platform/shell.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// The tests' X input driver (tests/fixtures/xdrive.cpp), built where the X libraries are.
#ifndef HALVANE_XDRIVE
#define HALVANE_XDRIVE ""
#endif

namespace {

using halvane_testing::BackgroundProgram;
using halvane_testing::XDesktop;
using halvane_testing::XServer;

struct Case {
  const char* name;
  const char* conf;
  int zoom;
};

class DesktopDisplay : public ::testing::TestWithParam<Case> {
 protected:
  DesktopDisplay() : device_(GetParam().conf) {}

  void SetUp() override {
    if (std::string(HALVANE_XDRIVE).empty())
      GTEST_SKIP() << "built without the X libraries (libx11-dev, libxtst-dev: scripts/setup installs them)";
    if (x_.display().empty()) GTEST_SKIP() << "no X server could be started: " << x_.failure();
    // A program that covers the screen with a window and reports its input.
    std::vector<std::string> environment = x_.program_environment();
    environment.push_back("HALVANE_ZOOM=" + std::to_string(GetParam().zoom));
    child_ = std::make_unique<BackgroundProgram>(HALVANE_TEST_CHILD, std::vector<std::string>{"input"},
                                                 device_.root() + "/temp/input.txt", environment);
    ASSERT_TRUE(halvane_testing::wait_until(
        [&] {
          seen_ = x_.desktop(HALVANE_XDRIVE);
          return seen_.in_front("test_child");
        },
        20000))
        << seen_.describe();
  }

  void TearDown() override { child_.reset(); }

  void drive(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(x_.run(HALVANE_XDRIVE, arguments)) << arguments[0];
  }

  // What the program reported, once it has reported `count` things (or the time is up).
  std::vector<std::string> reported(size_t count) {
    std::vector<std::string> lines;
    halvane_testing::wait_until(
        [&] {
          lines.clear();
          std::istringstream said(child_->output());
          for (std::string line; std::getline(said, line);)
            if (line.rfind("key ", 0) == 0 || line.rfind("down ", 0) == 0 || line.rfind("up ", 0) == 0)
              lines.push_back(line);
          return lines.size() >= count;
        },
        20000);
    return lines;
  }

  XServer x_{1600, 1200};
  halvane_testing::TempDevice device_;
  std::unique_ptr<BackgroundProgram> child_;
  XDesktop seen_;
};

std::string key(unsigned vk) { return "key " + std::to_string(vk); }

TEST_P(DesktopDisplay, KeysArriveAsTheDevicesKeysAndTheMouseOnThePixelDrawnUnderIt) {
  const bool smartphone = std::string(GetParam().name).rfind("smartphone", 0) == 0;
  // Each desktop key and what the program gets: nothing for a key the device does not have.
  const struct {
    const char* pressed;
    std::vector<unsigned> got;
  } keys[] = {
      {"Left", {VK_LEFT}},
      {"Right", {VK_RIGHT}},
      {"Up", {VK_UP}},
      {"Down", {VK_DOWN}},
      {"Return", {VK_RETURN}},
      {"KP_Enter", {VK_RETURN}},
      {"Escape", {VK_TBACK}},
      // A Smartphone's back key deletes what was typed, where the desktop's Backspace is.
      {"BackSpace", {smartphone ? static_cast<unsigned>(VK_TBACK) : static_cast<unsigned>(VK_BACK)}},
      // The soft keys are a Smartphone's; this Pocket PC has none.
      {"F1", smartphone ? std::vector<unsigned>{VK_TSOFT1} : std::vector<unsigned>{}},
      {"F2", smartphone ? std::vector<unsigned>{VK_TSOFT2} : std::vector<unsigned>{}},
      {"Menu", {VK_APPS}},
      {"Shift_L+F10", {VK_APPS}},
      {"F10", {}},
      {"a", {'A'}},
      {"7", {'7'}},
  };
  std::vector<std::string> pressed{"key"}, expected;
  for (const auto& k : keys) {
    pressed.push_back(k.pressed);
    for (unsigned vk : k.got) expected.push_back(key(vk));
  }
  drive(pressed);
  // What the last key brings shows that everything before it was handled.
  drive({"key", "z"});
  expected.push_back(key('Z'));
  EXPECT_EQ(reported(expected.size()), expected);

  // The first and the last desktop pixel of a device pixel both land on it, at every zoom.
  const halvane_testing::XWindow window = *seen_.find("test_child");
  const int zoom = GetParam().zoom;
  EXPECT_EQ(window.width, GetSystemMetrics(SM_CXSCREEN) * zoom);
  EXPECT_EQ(window.height, GetSystemMetrics(SM_CYSCREEN) * zoom);
  const int right = GetSystemMetrics(SM_CXSCREEN) - 1, bottom = GetSystemMetrics(SM_CYSCREEN) - 1;
  const struct {
    int x, y, within;
  } points[] = {{0, 0, 0}, {right, bottom, zoom - 1}, {118, 44, zoom - 1}, {right / 2 + 1, bottom / 3, 0}};
  for (const auto& p : points) {
    drive(
        {"click", std::to_string(window.x + p.x * zoom + p.within), std::to_string(window.y + p.y * zoom + p.within)});
    // A Smartphone has no stylus.
    if (smartphone) continue;
    const std::string at = " " + std::to_string(p.x) + " " + std::to_string(p.y);
    expected.push_back("down" + at);
    expected.push_back("up" + at);
  }
  drive({"key", "z"});
  expected.push_back(key('Z'));
  EXPECT_EQ(reported(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DesktopDisplay,
    ::testing::Values(Case{"pocketpc_x1", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n", 1},
                      Case{"pocketpc_x2", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n", 2},
                      Case{"pocketpc_x3", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n", 3},
                      Case{"smartphone_x2", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=4\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
