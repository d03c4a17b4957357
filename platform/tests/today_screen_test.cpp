// `device today`: the Today screen loads the registered items, stacks their windows, moves the
// selection and passes keys, refreshes, and goes on without the items that fail.
#include <gtest/gtest.h>
#include <platform/registry.h>
#include <platform/testing.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using halvane_testing::TempDevice;

// A file that is missing or cannot be opened gives an empty string instead of a failure, so a
// caller can poll a log before its writer has created it.
std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `device today` running in the background, its messages written to a file.
struct TodayScreen : halvane_testing::BackgroundProgram {
  explicit TodayScreen(const TempDevice& device)
      : BackgroundProgram(HALVANE_DEVICE_TOOL, {"today"}, device.root() + "/temp/today.log") {}
};

// Registers one item under the Today key, with its library path and any numbers the test wants it
// to find. The name is widened character by character, so it must be plain ASCII. The ASSERT
// leaves only this helper, not the calling test, so after a failure the test goes on without the
// item.
void write_item(const std::string& name, const std::vector<std::pair<std::u16string, DWORD>>& numbers,
                const std::u16string& library = u"\\Windows\\today_item.dll") {
  std::u16string path = u"Software\\Microsoft\\Today\\Items\\" + std::u16string(name.begin(), name.end());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminating null: the 17 characters of \Windows\none.dll
  // are stored as 18 * 2 = 36 bytes.
  RegSetValueExW(key, u"DLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                 static_cast<DWORD>((library.size() + 1) * sizeof(char16_t)));
  for (auto& [value, number] : numbers)
    RegSetValueExW(key, value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
}

// Changes a value of an item that is already registered. It opens the key rather than creating it,
// so a misspelt name fails here instead of adding a new item.
void set_number(const std::string& name, const std::u16string& value, DWORD number) {
  std::u16string path = u"Software\\Microsoft\\Today\\Items\\" + std::u16string(name.begin(), name.end());
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegSetValueExW(key, value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
}

bool device_tool(const std::vector<std::string>& arguments) {
  return halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, arguments);
}

halvane_testing::ScreenShot shot(const TempDevice& device) {
  halvane_testing::ScreenShot picture;
  std::string path = device.root() + "/temp/shot.png";
  // An earlier picture is deleted first, so that a capture that fails cannot pass off the old one
  // as the present screen.
  std::filesystem::remove(path);
  // EXPECT, not ASSERT, because an ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(device_tool({"shot", path}));
  EXPECT_TRUE(halvane_testing::load_png(path, &picture));
  return picture;
}

// The rows of one column, run-length coded: (colour, count) pairs from the top.
std::vector<std::pair<uint32_t, int>> column_runs(const halvane_testing::ScreenShot& picture, int x) {
  // Neighbouring runs differ in colour and the counts add up to the picture's height: two white
  // rows above three red ones give {white, 2}, {red, 3}.
  std::vector<std::pair<uint32_t, int>> runs;
  for (int y = 0; y < picture.height; ++y) {
    uint32_t c = picture.at(x, y);
    if (!runs.empty() && runs.back().first == c)
      ++runs.back().second;
    else
      runs.emplace_back(c, 1);
  }
  return runs;
}

// The height of the first run of `colour` in the column, 0 when there is none.
int band(const halvane_testing::ScreenShot& picture, int x, uint32_t colour) {
  for (auto& [c, n] : column_runs(picture, x))
    if (c == colour) return n;
  return 0;
}

// The same numbers serve as an item's Colour value and as the pixel value looked for in a shot.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

class TodayScreenTest : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so the device exists by the time the library is
  // copied in. A test can then register items that use the default library path at once.
  TodayScreenTest() { std::filesystem::copy_file(HALVANE_TODAY_ITEM, device_.host_path("\\Windows\\today_item.dll")); }
  std::string item_log() const { return read_all(device_.root() + "/temp/today_item.txt"); }
  // The items write their log from another process, so the file is read again every 20 ms for up
  // to 10 seconds. The whole log is searched each time, so a line written before the call matches
  // too.
  bool wait_item_log(const std::string& text) const {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (item_log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  TempDevice device_;
};

// Seven items are registered but only A and B may appear. The others fail or are left out in
// different ways, and they stand between and after the two so that a gap or a stray band would
// show.
TEST_F(TodayScreenTest, StacksTheItemsAtTheirHeightsAndGoesOnWithoutTheBrokenOnes) {
  write_item("A", {{u"Type", 4}, {u"Order", 1}, {u"Height", 40}, {u"Colour", kRed}});
  write_item("Missing", {{u"Type", 4}, {u"Order", 2}}, u"\\Windows\\none.dll");
  write_item("NoEntry", {{u"Type", 4}, {u"Order", 3}}, u"\\Windows\\setup.dll");
  write_item("NoWindow", {{u"Type", 4}, {u"Order", 4}, {u"Window", 0}});
  write_item("B", {{u"Type", 4}, {u"Order", 5}, {u"Height", 30}, {u"Colour", kGreen}});
  write_item("Off", {{u"Type", 4}, {u"Order", 6}, {u"Enabled", 0}, {u"Colour", 0x0000FF}});
  write_item("Builtin", {{u"Type", 0}, {u"Order", 7}, {u"Colour", 0x0000FF}});
  // This file exists but holds no library, while none.dll is not there at all; both must be
  // reported as "cannot load".
  device_.write_file("\\Windows\\setup.dll", "not a library");

  TodayScreen today(device_);
  ASSERT_TRUE(today.wait_for_output("first frame")) << today.output();
  std::string said = today.output();
  EXPECT_NE(said.find("A loaded"), std::string::npos) << said;
  EXPECT_NE(said.find("Missing: cannot load"), std::string::npos) << said;
  EXPECT_NE(said.find("NoEntry: cannot load"), std::string::npos) << said;
  EXPECT_NE(said.find("NoWindow gave no window"), std::string::npos) << said;
  EXPECT_NE(said.find("Off is disabled"), std::string::npos) << said;
  EXPECT_EQ(said.find("Builtin"), std::string::npos) << said;
  // A disabled item is not merely hidden: its library must not have been asked to initialize
  // either.
  EXPECT_EQ(item_log().find("Off initialize"), std::string::npos);

  auto picture = shot(device_);
  ASSERT_EQ(picture.width, 240);
  // The right half of each item shows its colour, A above B, nothing else coloured.
  auto runs = column_runs(picture, 200);
  // The index of the first red run. The assertion below keeps both runs[a] and the run after it
  // within the vector.
  size_t a = 0;
  while (a < runs.size() && runs[a].first != kRed) ++a;
  ASSERT_LT(a + 1, runs.size());
  EXPECT_EQ(runs[a].second, 40);
  // Green must be the very next run, which proves that B starts on the row directly below A.
  EXPECT_EQ(runs[a + 1], (std::pair<uint32_t, int>{kGreen, 30}));
  // Blue is the colour given to both the disabled item and the one of Type 0, so no blue means
  // that neither was drawn.
  EXPECT_EQ(band(picture, 200, 0x0000FF), 0);
  // The left half is the Today screen's watermark with the item's name in the text colour.
  bool ink = false;
  // The row where A starts is the sum of the runs above it: runs of 26 and 10 rows would put it at
  // row 36.
  int top = 0;
  for (size_t i = 0; i < a; ++i) top += runs[i].second;
  for (int y = top; y < top + 40; ++y)
    for (int x = 0; x < 120; ++x) ink = ink || picture.at(x, y) == 0x000000;
  EXPECT_TRUE(ink);
  // A white pixel on A's last row shows that the black found above is lettering and not a left
  // half filled with black.
  EXPECT_EQ(picture.at(100, top + 39), kWhite);
  EXPECT_TRUE(today.running());
}

// 40 and 38 in the log are the codes of the down and up keys and 13 that of the action key. B's
// Eats value 0x28 is 40, so B uses the down key itself and the selection stays on it.
TEST_F(TodayScreenTest, KeysMoveTheSelectionUnlessTheItemUsesThemAndTheActionKeyGoesToTheSelectedItem) {
  write_item("A", {{u"Type", 4}, {u"Order", 1}, {u"Height", 40}});
  write_item("B", {{u"Type", 4}, {u"Order", 2}, {u"Height", 30}, {u"Eats", 0x28}});
  TodayScreen today(device_);
  ASSERT_TRUE(today.wait_for_output("first frame")) << today.output();

  ASSERT_TRUE(device_tool({"key", "down"}));
  ASSERT_TRUE(wait_item_log("A selected"));
  ASSERT_TRUE(device_tool({"key", "down"}));
  ASSERT_TRUE(wait_item_log("B selected"));
  ASSERT_TRUE(device_tool({"key", "down"}));  // B keeps it: it uses the down key itself
  ASSERT_TRUE(device_tool({"key", "action"}));
  ASSERT_TRUE(wait_item_log("B action 13"));
  ASSERT_TRUE(device_tool({"key", "up"}));
  ASSERT_TRUE(wait_item_log("A selected\n"));
  std::string log = item_log();
  // Searches for the second text from the first occurrence of the first one, in the copy of the
  // log taken above. It is false when either is missing.
  auto after = [&](const std::string& first, const std::string& second) {
    auto f = log.find(first);
    return f != std::string::npos && log.find(second, f) != std::string::npos;
  };
  EXPECT_TRUE(after("A navigation 40 passed", "A lost\nB selected")) << log;
  // The two lines must be adjacent: nothing, such as a lost selection, may come between the key B
  // used and the action key.
  EXPECT_TRUE(after("B selected", "B navigation 40 used\nB action 13")) << log;
  EXPECT_TRUE(after("B navigation 38 passed", "B lost\nA selected")) << log;
}

TEST_F(TodayScreenTest, ItemsAreAskedAgainEveryTwoSecondsAndTheScreenFollowsTheirNewHeight) {
  write_item("A", {{u"Type", 4}, {u"Height", 40}, {u"Colour", kRed}});
  TodayScreen today(device_);
  ASSERT_TRUE(today.wait_for_output("first frame")) << today.output();
  EXPECT_EQ(band(shot(device_), 200, kRed), 40);
  set_number("A", u"Height", 64);
  ASSERT_TRUE(wait_item_log("A height 64"));
  // The log line shows only that the item has given its new height; the pause leaves the screen
  // time to lay out and paint again before the shot.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(band(shot(device_), 200, kRed), 64);
}

TEST_F(TodayScreenTest, FirstFrameModeEndsOnceTheScreenAndEveryItemHavePainted) {
  write_item("A", {{u"Type", 4}, {u"Order", 1}, {u"Height", 40}});
  write_item("B", {{u"Type", 4}, {u"Order", 2}, {u"Height", 30}});
  // Started through the base class because TodayScreen passes no argument but "today".
  halvane_testing::BackgroundProgram today(HALVANE_DEVICE_TOOL, {"today", "--first-frame"},
                                           device_.root() + "/temp/today.log");
  ASSERT_TRUE(today.wait_for_output("first frame complete")) << today.output();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (today.running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(today.running()) << "it ends by itself";
  const std::string said = today.output();
  // find gives npos, the largest value, for a text that is missing. Without "B loaded" this check
  // fails, and without "first frame after" the next one does, so the pair also proves that both
  // lines are there.
  EXPECT_LT(said.find("B loaded"), said.find("first frame after")) << said;
  EXPECT_LT(said.find("first frame after"), said.find("first frame complete")) << said;
  const std::string log = item_log();
  EXPECT_NE(log.find("A painted"), std::string::npos) << log;
  EXPECT_NE(log.find("B painted"), std::string::npos) << log;
}

}  // namespace
