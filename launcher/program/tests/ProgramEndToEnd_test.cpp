// The program in real processes beside the Today screen, from a fresh device: the staged package
// installed with `device install`, Halvane.exe started with `device start` in front of
// `device today`, driven from outside by stylus (Pocket PC) or by keys (Smartphone) as a person
// does, and left; then the Today screen shows the list the program wrote and starts its items.
// Also the one-instance rule between two real starts.
#include "ItemPaths.h"

#include <base/io/Registry.h>
#include <platform/kernel.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using halvane_testing::ScreenShot;
using halvane_testing::TempDevice;

constexpr char kProgram[] = "\\Program Files\\Halvane\\Halvane.exe";
constexpr char kLaunchIni[] = "\\Program Files\\Halvane\\launch.ini";
constexpr char kProgramLog[] = "\\Program Files\\Halvane\\Halvane.exe.txt";
constexpr char16_t kMainClass[] = u"RuvelkClass_Halvane";
// Generous: the machine may be loaded and the sanitizers slow every process down.
constexpr int kPatience = 15000;

bool device_tool(const std::vector<std::string>& arguments, int timeout_ms = 20000) {
  return halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, arguments, timeout_ms);
}

bool wait_until(const std::function<bool()>& done, int timeout_ms = kPatience) {
  return halvane_testing::wait_until(done, timeout_ms);
}

// The foreground program's screen (empty when it could not be taken). Input to the program
// returns once the program has handled it and painted, so this shows what the input did.
ScreenShot shot(const TempDevice& device) { return halvane_testing::device_shot(HALVANE_DEVICE_TOOL, device); }

// The foreground program's screen once it stays the same for a moment (empty when it did not
// settle): for what changes by itself, such as the Today screen's refresh or a program coming
// to the front.
ScreenShot settled(const TempDevice& device) {
  return halvane_testing::settled_device_shot(HALVANE_DEVICE_TOOL, device, kPatience);
}

// The foreground's screen once it has settled into something other than `before`.
ScreenShot changed_from(const TempDevice& device, const ScreenShot& before) {
  return halvane_testing::changed_device_shot(HALVANE_DEVICE_TOOL, device, before, kPatience);
}

using halvane_testing::date_band;

// What is drawn below the date line, as runs of columns with ink on the screen's paper (the
// colour of the bottom-right corner), left to right; with the rows they cover.
struct InkRun {
  int left, right, top, bottom;
};
std::vector<InkRun> ink_runs(const ScreenShot& picture) {
  std::vector<InkRun> runs;
  const int band = date_band(picture);
  const uint32_t paper = picture.at(picture.width - 1, picture.height - 1);
  for (int x = 0; x < picture.width; ++x) {
    int top = -1, bottom = -1;
    for (int y = band; y < picture.height; ++y) {
      if (picture.at(x, y) == paper) continue;
      if (top < 0) top = y;
      bottom = y + 1;
    }
    if (top < 0) continue;
    if (!runs.empty() && runs.back().right == x) {
      InkRun& run = runs.back();
      run.right = x + 1;
      run.top = std::min(run.top, top);
      run.bottom = std::max(run.bottom, bottom);
    } else {
      runs.push_back(InkRun{x, x + 1, top, bottom});
    }
  }
  return runs;
}

// The launch journal's lines from `from` on.
std::vector<std::string> journal_lines(const TempDevice& device, size_t from = 0) {
  std::vector<std::string> lines;
  const std::string text = halvane_testing::launch_journal(device);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (from >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + static_cast<long>(from), lines.end());
}

// The path of each item of launch.ini, in order.
std::vector<std::string> launch_ini_paths(const TempDevice& device) {
  return device.exists(kLaunchIni) ? item_paths(device.read_file(kLaunchIni)) : std::vector<std::string>{};
}

// The program's log (UTF-16 on the device), as narrow text.
std::string program_log(const TempDevice& device) {
  if (!device.exists(kProgramLog)) return "";
  const std::string bytes = device.read_file(kProgramLog);
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
  return text;
}

bool program_window_shown() { return FindWindowW(kMainClass, nullptr) != nullptr; }

// Ends a program the test started on `device` when the test did not get as far as leaving it; a
// process id taken over by another program is left alone.
class ProgramGuard {
 public:
  explicit ProgramGuard(const TempDevice& device) : device_(device) {}
  ~ProgramGuard() {
    for (int pid : pids_) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
      std::string command;
      std::getline(in, command, '\0');
      if (command.rfind(device_.root(), 0) != 0) continue;
      ::kill(pid, SIGKILL);
    }
  }
  void add(int pid) { pids_.push_back(pid); }

 private:
  const TempDevice& device_;
  std::vector<int> pids_;
};

struct Screen {
  const char* name;
  const char* conf;
  bool stylus;
};

// Three programs in the start menu, of which the list already holds Sketch; their programs are
// not on this host, so a start of one is seen in the journal only.
class ProgramEndToEnd : public ::testing::TestWithParam<Screen> {
 protected:
  ProgramEndToEnd() : device_(GetParam().conf) {}

  void install() {
    ASSERT_TRUE(device_tool({"install", HALVANE_PACKAGE_DIR}));
    ASSERT_TRUE(device_.exists(kProgram));
    for (const char* name : {"Notes", "Sketch", "Tasks"}) {
      device_.write_file(std::string("\\Windows\\Start Menu\\Programs\\") + name + ".lnk",
                         std::string("22#\"\\Program Files\\Tools\\") + name + ".exe\"");
    }
    // Small icons, 2 pixels apart: the Today item draws its frame for an icon it cannot find
    // only while frame and gap fit the icon's size.
    device_.write_file(kLaunchIni,
                       "<Launch><Properties background=\"\" indent=\"2\" largeicon=\"false\"/><Items>"
                       "<Item type=\"app_pgm\" path=\"%programs%\\Sketch.lnk\"/></Items></Launch>");
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1);
  }

  // `device start` of the program; the pid it printed.
  int start_program(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command{"start", kProgram};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string said = device_.root() + "/temp/start.txt";
    halvane_testing::BackgroundProgram start(HALVANE_DEVICE_TOOL, command, said);
    if (!wait_until([&] { return !start.running(); })) return 0;
    return std::atoi(start.output().c_str());
  }

  void key(const char* name) { ASSERT_TRUE(device_tool({"key", name})) << name; }
  void keys(std::initializer_list<const char*> names) {
    for (const char* name : names) key(name);
  }
  void tap(int x, int y) { ASSERT_TRUE(device_tool({"tap", std::to_string(x), std::to_string(y)})); }

  TempDevice device_;
};

// The main form of the shipped plain skin on a Pocket PC 240 x 320: the work area begins below the
// 26 rows of the task bar; the grid's cells begin 5 pixels into it (the panel's margin of 2, the
// grid's border of 2 and its scroll border of 1), 16 + 2 pixels square with the gap of 2.
constexpr int kCellLeft = 5, kCellTop = 26 + 5, kCell = 16 + 2;
int cell_x(int index) { return kCellLeft + index * kCell + kCell / 2; }
// Low in the cell: the grid's menu opens above the point it is held at, centred on it, and so
// stays clear of the screen's top edge.
constexpr int kHoldY = kCellTop + kCell - 4;

TEST_P(ProgramEndToEnd, ItemsAddedMovedAndRemovedInTheProgramAreShownAndStartedByTheTodayScreen) {
  install();
  halvane_testing::BackgroundProgram today(HALVANE_DEVICE_TOOL, {"today"}, device_.root() + "/temp/today.log");
  ASSERT_TRUE(today.wait_for_output("first frame after")) << today.output();
  // The item's logo and Sketch, once the item has its list.
  ScreenShot today_before;
  ASSERT_TRUE(wait_until([&] {
    today_before = settled(device_);
    return today_before.width > 0 && ink_runs(today_before).size() == 2;
  }));

  ProgramGuard guard(device_);
  const int program = start_program();
  ASSERT_GT(program, 0);
  guard.add(program);
  ASSERT_TRUE(wait_until(program_window_shown));
  const ScreenShot main_form = changed_from(device_, today_before);
  ASSERT_GT(main_form.width, 0) << "the program comes in front of the Today screen";

  if (GetParam().stylus) {
    // The menu bar's first button opens the add-items form.
    tap(20, 306);
    const ScreenShot add_form = shot(device_);
    ASSERT_GT(add_form.width, 0);
    ASSERT_NE(add_form, main_form) << "the add-items form is shown";
    // The programs group in name order, the device's own shortcuts among the test's (Browser,
    // File Explorer, Notes, Pictures, Settings, Sketch already ticked, Tasks); the ticks are in
    // the list's first column, a row each 20 pixels high from y 59; then OK.
    tap(11, 59 + 2 * 20 + 10);  // Notes
    tap(11, 59 + 6 * 20 + 10);  // Tasks
    tap(42, 280);
    ASSERT_NE(shot(device_), add_form) << "the main form is back";
    // Sketch, Notes, Tasks. Tasks dragged onto the first cell goes first (the three icons look
    // alike: launch.ini shows the order).
    ASSERT_TRUE(device_tool({"drag", std::to_string(cell_x(2)), std::to_string(kHoldY), std::to_string(cell_x(0)),
                             std::to_string(kHoldY)}));
    const ScreenShot moved = shot(device_);
    // Tasks, Sketch, Notes. Held, the second cell's menu removes Sketch: its last entry ends
    // just above the point held.
    ASSERT_TRUE(device_tool({"hold", std::to_string(cell_x(1)), std::to_string(kHoldY)}));
    ASSERT_NE(shot(device_), moved) << "the menu is shown";
    tap(cell_x(1), kHoldY - 10);
    ASSERT_TRUE(device_tool({"close"}));
  } else {
    key("softkey1");
    const ScreenShot add_form = shot(device_);
    ASSERT_GT(add_form.width, 0);
    ASSERT_NE(add_form, main_form) << "the add-items form is shown";
    // Down goes from the group's combo box straight into the list (Browser, the device's own
    // shortcuts first), twice more to Notes, Enter ticks; four times down to Tasks; the left
    // soft key is OK.
    keys({"down", "down", "down", "action", "down", "down", "down", "down", "action", "softkey1"});
    ASSERT_NE(shot(device_), add_form) << "the main form is back";
    // Sketch, Notes, Tasks: Enter picks up the current item, the arrows carry it, Enter puts
    // it down.
    keys({"right", "right", "action", "left", "left", "action"});
    // Tasks, Sketch, Notes: the context key opens the menu of the current item, whose only
    // entry that can be chosen is Remove.
    keys({"right", "context", "action"});
    // Leave by the menu's last entry.
    keys({"softkey2", "up", "action"});
  }

  ASSERT_TRUE(wait_until([] { return !program_window_shown(); })) << "the program ends";
  const auto left = Clock::now();
  EXPECT_EQ(launch_ini_paths(device_), (std::vector<std::string>{"%programs%\\Tasks.lnk", "%programs%\\Notes.lnk"}))
      << device_.read_file(kLaunchIni);

  // Within one refresh of the Today screen (two seconds): its logo and two icons.
  const std::string path = device_.root() + "/temp/today.png";
  ASSERT_TRUE(wait_until(
      [&] {
        ScreenShot now;
        std::filesystem::remove(path);
        return device_tool({"shot", path}) && halvane_testing::load_png(path, &now) && ink_runs(now).size() == 3;
      },
      6000));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - left).count();
  EXPECT_LT(took, 2000 + 1500) << "one refresh, plus the time a shot takes";
  const ScreenShot today_after = settled(device_);
  ASSERT_EQ(ink_runs(today_after).size(), 3u);
  std::cout << "[ " << GetParam().name << " ] the Today screen showed the new list " << took
            << " ms after the program ended\n";

  // The icons in the list's order start Tasks, then Notes.
  const size_t seen = journal_lines(device_).size();
  if (GetParam().stylus) {
    const std::vector<InkRun> runs = ink_runs(today_after);
    for (size_t i = 1; i < runs.size(); ++i)
      tap((runs[i].left + runs[i].right) / 2, (runs[i].top + runs[i].bottom) / 2);
  } else {
    keys({"down", "action", "right", "action"});
  }
  // Each start is journalled while the Today screen handles the input.
  const std::vector<std::string> started = journal_lines(device_, seen);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_NE(started[0].find("\topen\t\\Windows\\Start Menu\\Programs\\Tasks.lnk\t"), std::string::npos) << started[0];
  EXPECT_NE(started[1].find("\topen\t\\Windows\\Start Menu\\Programs\\Notes.lnk\t"), std::string::npos) << started[1];
  EXPECT_TRUE(today.running());
}

// Stopping the device as scripts/run does when it is stopped: a Halvane started from the Today
// item's own icon, with an item moved, is closed as its close box would close it and writes its
// list; the Today screen closes too, and nothing of the device runs afterwards.
TEST_P(ProgramEndToEnd, StoppingTheDeviceClosesAProgramTheTodayItemStartedAndKeepsItsChanges) {
  install();
  device_.write_file(kLaunchIni,
                     "<Launch><Properties background=\"\" indent=\"2\" largeicon=\"false\"/><Items>"
                     "<Item type=\"app_pgm\" path=\"%programs%\\Sketch.lnk\"/>"
                     "<Item type=\"app_pgm\" path=\"%programs%\\Notes.lnk\"/></Items></Launch>");
  halvane_testing::BackgroundProgram today(HALVANE_DEVICE_TOOL, {"today"}, device_.root() + "/temp/today.log");
  ASSERT_TRUE(today.wait_for_output("first frame after")) << today.output();
  // Down selects the item's first icon, left its own icon button, which starts the program.
  keys({"down", "left"});
  const ScreenShot button = shot(device_);
  key("action");
  ASSERT_TRUE(wait_until(program_window_shown)) << "the Today item starts the program";
  ASSERT_GT(changed_from(device_, button).width, 0) << "the program comes in front of the Today screen";
  // The first icon picked up, carried one to the right and put down: Notes, Sketch.
  keys({"action", "right", "action"});

  ASSERT_TRUE(device_tool({"stop"}));
  EXPECT_EQ(launch_ini_paths(device_), (std::vector<std::string>{"%programs%\\Notes.lnk", "%programs%\\Sketch.lnk"}))
      << device_.read_file(kLaunchIni);
  EXPECT_FALSE(program_window_shown());
  // The stop returns once the device's programs have left it; the process may take a moment
  // more to end on a loaded machine.
  EXPECT_TRUE(wait_until([&] { return !today.running(); })) << today.output();
}

// The device stopped while the program's list cannot be written (a read-only launch.ini, an item
// moved): the program tells of it, once, in a box before its form goes; `device stop` closes
// that box as it closes every window in front, so the program ends by itself well within the
// stop's wait, and the old list stays whole.
TEST_P(ProgramEndToEnd, StoppingTheDeviceClosesTheBoxThatTellsOfAListNotWritten) {
  install();
  const std::string list =
      "<Launch><Properties background=\"\" indent=\"2\" largeicon=\"false\"/><Items>"
      "<Item type=\"app_pgm\" path=\"%programs%\\Sketch.lnk\"/>"
      "<Item type=\"app_pgm\" path=\"%programs%\\Notes.lnk\"/></Items></Launch>";
  device_.write_file(kLaunchIni, list);
  const std::string host = device_.host_path(kLaunchIni);
  std::filesystem::permissions(host, std::filesystem::perms::owner_read);
  ProgramGuard guard(device_);
  const int program = start_program();
  ASSERT_GT(program, 0);
  guard.add(program);
  ASSERT_TRUE(wait_until(program_window_shown));
  // The first icon picked up, carried one to the right and put down.
  keys({"action", "right", "action"});

  const auto stop = Clock::now();
  EXPECT_TRUE(device_tool({"stop"})) << "every program ended by itself";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stop).count();
  EXPECT_LT(took, 5000);
  EXPECT_FALSE(program_window_shown());
  std::filesystem::permissions(host, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(device_.read_file(kLaunchIni), list);
  const std::string log = program_log(device_);
  const size_t told = log.find("FormMain: told {");
  ASSERT_NE(told, std::string::npos) << log;
  EXPECT_EQ(log.find("FormMain: told {", told + 1), std::string::npos) << log;
  EXPECT_NE(log.find("launch.ini: the file is read-only.}", told), std::string::npos) << log;
}

// A second start hands its command line to the running first and ends with 0; one made while
// the first is still starting up (holding the instance mutex) waits for it and then does the
// same. The first's start-up is held up where it would be on a device: its launch.ini is
// damaged, and it looks again under the list's mutex, which the Today plug-in (here, this
// process) holds for a read.
TEST_P(ProgramEndToEnd, ASecondStartHandsItsCommandLineToTheFirstAndEndsAlsoDuringTheFirstsStartUp) {
  install();
  device_.write_file(kLaunchIni, "<Launch><Items><Item type=");
  const HANDLE list = CreateMutexW(nullptr, FALSE, u"Halvane");
  const HANDLE instance = CreateMutexW(nullptr, FALSE, kMainClass);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(WaitForSingleObject(list, 0), WAIT_OBJECT_0);

  ProgramGuard guard(device_);
  const int first = start_program();
  ASSERT_GT(first, 0);
  guard.add(first);
  const bool held = wait_until([&] {
    if (WaitForSingleObject(instance, 0) == WAIT_TIMEOUT) return true;
    ReleaseMutex(instance);
    return false;
  });
  if (!held) ReleaseMutex(list);
  ASSERT_TRUE(held) << "the first start took the instance mutex";
  EXPECT_FALSE(program_window_shown()) << "the first start is held up before its main form";

  std::atomic<bool> second_done{false};
  bool second_ok = false;
  std::thread second([&] {
    second_ok = device_tool({"start", "--wait", kProgram, "-open", "\\My Documents\\during.txt"}, 40000);
    second_done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_FALSE(second_done) << "the second start waits while the first starts up";
  ReleaseMutex(list);
  second.join();
  EXPECT_TRUE(second_ok) << "handed over, the second start ends with 0";
  EXPECT_TRUE(program_window_shown());
  EXPECT_TRUE(wait_until([&] {
    return program_log(device_).find("on_other_instance_started '-open \"\\My Documents\\during.txt\"'") !=
           std::string::npos;
  })) << program_log(device_);

  // Once it runs, a start with no command line says so.
  EXPECT_TRUE(device_tool({"start", "--wait", kProgram}, 40000));
  EXPECT_TRUE(wait_until([&] {
    return program_log(device_).find("on_other_instance_started '%CommandLineEmpty%'") != std::string::npos;
  })) << program_log(device_);

  // The start told of the damaged list it kept aside, in a box in front of its form, which
  // took the hand-overs too: the box goes first, then the form runs.
  EXPECT_NE(program_log(device_).find("FormMain: told {"), std::string::npos) << program_log(device_);
  EXPECT_EQ(program_log(device_).find("Form::do_modal"), std::string::npos) << program_log(device_);
  ASSERT_TRUE(device_tool({"close"}));
  ASSERT_TRUE(wait_until([&] { return program_log(device_).find("Form::do_modal: 3") != std::string::npos; }))
      << program_log(device_);
  // Still the one instance: it leaves as asked.
  ASSERT_TRUE(device_tool({"close"}));
  EXPECT_TRUE(wait_until([] { return !program_window_shown(); }));
  EXPECT_TRUE(device_.exists(std::string(kLaunchIni) + ".bad")) << "the damaged list is kept aside";
  CloseHandle(instance);
  CloseHandle(list);
}

// Named pipes where items lead: a program item's .exe, a shortcut and a document. Opening a pipe
// for reading waits for a writer that never comes. Halvane.exe paints its first frame all the
// same; the Today screen paints its item (each key returns once what it changed is painted) and
// starts each item as it starts any file it cannot read. A hang fails the step that waited.
TEST(ProgramEndToEndPipes, ItemsThatAreNamedPipesHoldUpNeitherTheFirstFramesNorTheStarts) {
  TempDevice device("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n");
  ASSERT_TRUE(device_tool({"install", HALVANE_PACKAGE_DIR}));
  for (const char* pipe :
       {"\\Program Files\\Tools\\notes.exe", "\\My Documents\\notes.lnk", "\\My Documents\\plan.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(device.host_path(pipe)).parent_path());
    ASSERT_EQ(::mkfifo(device.host_path(pipe).c_str(), 0644), 0) << pipe;
  }
  device.write_file(kLaunchIni,
                    "<Launch><Properties background=\"\" indent=\"2\" largeicon=\"false\"/><Items>"
                    "<Item type=\"app_pgm\" path=\"\\Program Files\\Tools\\notes.exe\"/>"
                    "<Item type=\"app_pgm\" path=\"\\My Documents\\notes.lnk\"/>"
                    "<Item type=\"app_doc\" path=\"\\My Documents\\plan.txt\"/></Items></Launch>");

  ::setenv("HALVANE_EXIT_AT_FIRST_FRAME", "1", 1);
  const bool painted = device_tool({"start", "--wait", kProgram}, kPatience);
  ::unsetenv("HALVANE_EXIT_AT_FIRST_FRAME");
  EXPECT_TRUE(painted) << "Halvane.exe ends with 0 at its first complete frame";

  halvane_testing::BackgroundProgram today(HALVANE_DEVICE_TOOL, {"today"}, device.root() + "/temp/today.log");
  ASSERT_TRUE(today.wait_for_output("first frame after", kPatience)) << today.output();
  // Down selects the item's first icon, right the next; each start is journalled by the time the
  // action key has been handled.
  ASSERT_TRUE(device_tool({"key", "down"}));
  const struct {
    const char* name;
    const char* result;
  } starts[] = {
      {"notes.exe", "not a program of this host"},
      {"notes.lnk", "unreadable shortcut"},
      {"plan.txt", "via \\Windows\\pword.exe"},  // which says it cannot open it
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    if (&start != starts) {
      ASSERT_TRUE(device_tool({"key", "right"}));
    }
    ASSERT_TRUE(device_tool({"key", "action"}));
    const std::vector<std::string> lines = journal_lines(device);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(start.name), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(start.result), std::string::npos) << lines.back();
  }
  ASSERT_TRUE(wait_until([] { return FindWindowW(u"DocumentView", u"plan.txt") != nullptr; }));
  ASSERT_TRUE(device_tool({"key", "back"}));
  EXPECT_TRUE(today.running()) << today.output();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ProgramEndToEnd,
    ::testing::Values(Screen{"pocketpc", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n", true},
                      Screen{"smartphone", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=4\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
