// The `device` tool driving the device from outside: starting programs, and keys, taps and
// screenshots reaching the foreground program, which is a forked process here.
#include <gtest/gtest.h>
#include <platform/gdi.h>
#include <platform/kernel.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/device_processes.h"

namespace {

using Clock = std::chrono::steady_clock;
using halvane_testing::TempDevice;

// Runs the tool; its exit code, or -1 when it did not end in time (it is then killed).
int run_tool(std::vector<std::string> args, int timeout_ms = 20000) {
  std::string tool = HALVANE_DEVICE_TOOL;
  std::vector<char*> argv{tool.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string last_journal_line(const TempDevice& device) {
  std::ifstream in(device.root() + "/.platform/launch.log");
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

TEST(DeviceTool, StartRunsAProgramOfTheDeviceAndJournalsIt) {
  TempDevice device;
  std::filesystem::copy_file(HALVANE_TEST_CHILD, device.host_path("\\Windows\\child.exe"));
  EXPECT_EQ(run_tool({"start", "\\Windows\\child.exe", "hello", "world"}), 0);
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (device.read_file("\\temp\\child.txt").find("argument=hello world\n") == std::string::npos &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(device.read_file("\\temp\\child.txt").find("argument=hello world\n"), std::string::npos);
  EXPECT_NE(last_journal_line(device).find("\tCreateProcess\t\\Windows\\child.exe\thello world\tstarted "),
            std::string::npos)
      << last_journal_line(device);

  // A program that is not there fails, and the attempt is still in the journal.
  EXPECT_EQ(run_tool({"start", "\\Windows\\missing.exe"}), 1);
  EXPECT_NE(last_journal_line(device).find("\tCreateProcess\t\\Windows\\missing.exe\t\tnot found"), std::string::npos)
      << last_journal_line(device);

  // Waiting, the tool ends only with the program, and answers its exit code.
  std::filesystem::remove(device.host_path("\\temp\\child.txt"));
  EXPECT_EQ(run_tool({"start", "--wait", "\\Windows\\child.exe", "again"}), 7);
  EXPECT_NE(device.read_file("\\temp\\child.txt").find("argument=again\n"), std::string::npos);
  EXPECT_EQ(run_tool({"start", "--wait", "\\Windows\\missing.exe"}), 1);
}

TEST(DeviceTool, RefusesWhatItCannotDo) {
  TempDevice device;
  // No program has a window yet: nothing to send a key to or to capture.
  EXPECT_EQ(run_tool({"key", "action"}), 1);
  EXPECT_EQ(run_tool({"shot", device.root() + "/shot.png"}), 1);
  EXPECT_EQ(run_tool({"key", "volume"}), 2);
  EXPECT_EQ(run_tool({"tap", "10", "ten"}), 2);
  EXPECT_EQ(run_tool({"drag", "1", "2", "3"}), 2);
  EXPECT_EQ(run_tool({"hold", "1", "y"}), 2);
  EXPECT_EQ(run_tool({"close"}), 1);
  EXPECT_EQ(run_tool({"start"}), 2);
  EXPECT_EQ(run_tool({"start", "--wait"}), 2);
  EXPECT_EQ(run_tool({"stop", "soon"}), 2);
  EXPECT_EQ(run_tool({"stop", "1", "2"}), 2);
  // Nothing runs: nothing to stop.
  EXPECT_EQ(run_tool({"stop"}), 0);
}

// Runs the tool with changes to its environment (a null value unsets the variable); its exit
// code and everything it wrote.
struct Answer {
  int code = -1;
  std::string said;
};
Answer tool_answer(std::vector<std::string> args, const std::vector<std::pair<std::string, const char*>>& env,
                   const std::string& output_path) {
  std::string tool = HALVANE_DEVICE_TOOL;
  std::vector<char*> argv{tool.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    for (auto& [name, value] : env) {
      if (value)
        ::setenv(name.c_str(), value, 1);
      else
        ::unsetenv(name.c_str());
    }
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(output_path);
  return Answer{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

// Each error says what failed, names the device folder the tool looked in, and what to do; a
// terminal without HALVANE_DEVICE hears that it worked on the default device.
TEST(DeviceTool, ErrorsNameTheDeviceFolderAndSayWhatToDo) {
  TempDevice device;
  device.write_file("\\Windows\\notes.exe", "plain text, not a program");
  const std::string data_home = device.root() + "-data";
  const std::string default_root = data_home + "/halvane/device";
  const std::string named = "  device folder: " + device.root() + "\n";
  const std::string unnamed =
      "  device folder: " + default_root + " (HALVANE_DEVICE is not set: this is the default device)\n";
  const std::vector<std::pair<std::string, const char*>> no_device{{"HALVANE_DEVICE", nullptr},
                                                                   {"XDG_DATA_HOME", data_home.c_str()}};
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool default_device;
    int code;
    std::vector<std::string> said;
  } cases[] = {
      {"a program the device lacks",
       {"start", "\\Program Files\\Halvane\\Halvane.exe"},
       false,
       1,
       {"device: cannot start \\Program Files\\Halvane\\Halvane.exe: the device has no such file\n", named,
        "device install <build>/package", "set HALVANE_DEVICE"}},
      {"a file that is no program",
       {"start", "\\Windows\\notes.exe"},
       false,
       1,
       {"cannot start \\Windows\\notes.exe: it is not a program this host can run", named, "launch.log"}},
      {"no foreground program",
       {"key", "action"},
       false,
       1,
       {"device: no program of the device has a foreground window\n", named, "device today", "HALVANE_DEVICE"}},
      {"no foreground program on the default device",
       {"shot", device.root() + "/shot.png"},
       true,
       1,
       {"no program of the device has a foreground window\n", unnamed}},
      {"a program the default device lacks",
       {"start", "\\Windows\\ctlpnl.exe"},
       true,
       1,
       {"the device has no such file\n", unnamed}},
      {"nothing to uninstall", {"uninstall"}, false, 1, {"device uninstall: nothing is installed", named}},
      {"no package", {"install", device.root() + "/none"}, false, 2, {"is not a folder\n", "<build>/package", named}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer answer =
        tool_answer(c.args, c.default_device ? no_device : decltype(no_device){}, device.root() + "/temp/said.txt");
    EXPECT_EQ(answer.code, c.code) << answer.said;
    for (const std::string& part : c.said) EXPECT_NE(answer.said.find(part), std::string::npos) << answer.said;
  }
  std::filesystem::remove_all(data_home);
}

// Asked for help, the tool answers its usage and succeeds; a key it does not know gets one line
// naming those it does; install and uninstall say what they did, and where.
TEST(DeviceTool, HelpKeyNamesAndWhatInstallDid) {
  TempDevice device;
  const std::string said = device.root() + "/temp/said.txt";
  const std::string package = device.root() + "-package";
  std::filesystem::create_directories(package + "/Program Files/Halvane");
  std::ofstream(package + "/Program Files/Halvane/readme.txt") << "x";
  std::ofstream(package + "/Program Files/Halvane/other.txt") << "y";

  Answer help = tool_answer({"--help"}, {}, said);
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.said.rfind("usage: device install DIR", 0), 0u) << help.said;

  Answer key = tool_answer({"key", "volume"}, {}, said);
  EXPECT_EQ(key.code, 2);
  EXPECT_EQ(key.said,
            "device: no key is named 'volume'; the keys are left right up down action softkey1 softkey2 back "
            "context, a digit or a letter\n");

  Answer install = tool_answer({"install", package}, {}, said);
  EXPECT_EQ(install.code, 0) << install.said;
  EXPECT_EQ(install.said, "device install: copied 2 files of " + package + " into " + device.root() +
                              " (the program in \\Program Files\\Halvane) and registered it\n");
  Answer uninstall = tool_answer({"uninstall"}, {}, said);
  EXPECT_EQ(uninstall.code, 0) << uninstall.said;
  EXPECT_EQ(uninstall.said, "device uninstall: removed the 2 installed files from " + device.root() +
                                " and unregistered the package\n");
  std::filesystem::remove_all(package);
}

// The foreground program: a window of the whole screen painted white with a red and a green
// block. It records what it receives and hands the record to the parent once it is closed.
constexpr RECT kRed{10, 20, 50, 60};
constexpr RECT kGreen{100, 200, 140, 260};

LRESULT CALLBACK painting_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const std::pair<RECT, COLORREF> blocks[] = {
        {RECT{0, 0, 240, 320}, RGB(255, 255, 255)}, {kRed, RGB(255, 0, 0)}, {kGreen, RGB(0, 255, 0)}};
    for (auto& [r, c] : blocks) {
      HBRUSH b = CreateSolidBrush(c);
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

int foreground_program(int ready_fd, int report_fd) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = painting_proc;
  wc.lpszClassName = u"DeviceToolTarget";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, u"target", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
  if (!hwnd) return 3;
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  halvane_testing::MessageRecorder recorder(hwnd);
  halvane_testing::run_until_idle();
  char ready = 1;
  if (::write(ready_fd, &ready, 1) != 1) return 4;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (recorder.count(WM_CLOSE) == 0 && Clock::now() < deadline) {
    halvane_testing::run_until_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (auto& m : recorder.messages()) {
    if (m.message != WM_KEYDOWN && m.message != WM_KEYUP && m.message != WM_LBUTTONDOWN && m.message != WM_LBUTTONUP &&
        m.message != WM_MOUSEMOVE && m.message != WM_CLOSE)
      continue;
    int64_t record[3] = {m.message, static_cast<int64_t>(m.wparam), static_cast<int64_t>(m.lparam)};
    if (::write(report_fd, record, sizeof record) != sizeof record) return 5;
  }
  return 0;
}

struct Message {
  int64_t message, wparam, lparam;
  bool operator==(const Message&) const = default;
};

TEST(DeviceTool, KeysStylusShotsAndCloseReachTheForegroundProgram) {
  TempDevice device;
  int ready[2], report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(report[0]);
    ::_exit(foreground_program(ready[1], report[1]));
  }
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (!reaped) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
  } reaper{child};
  ::close(ready[1]);
  ::close(report[1]);
  pollfd p{ready[0], POLLIN, 0};
  char byte = 0;
  ASSERT_TRUE(::poll(&p, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1);

  std::string shot = device.root() + "/shot.png";
  EXPECT_EQ(run_tool({"shot", shot}), 0);
  halvane_testing::ScreenShot picture;
  ASSERT_TRUE(halvane_testing::load_png(shot, &picture));
  const int width = picture.width, height = picture.height;
  const std::vector<uint32_t>& pixels = picture.pixels;
  ASSERT_EQ(width, 240);
  ASSERT_EQ(height, 320);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      auto inside = [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
      uint32_t expected = inside(kRed) ? 0xFF0000u : inside(kGreen) ? 0x00FF00u : 0xFFFFFFu;
      wrong += pixels[static_cast<size_t>(y * width + x)] != expected;
    }
  EXPECT_EQ(wrong, 0);

  const struct {
    const char* name;
    int64_t vk;
  } keys[] = {{"left", VK_LEFT},     {"right", VK_RIGHT}, {"up", VK_UP},       {"down", VK_DOWN},
              {"action", VK_RETURN}, {"softkey1", VK_F1}, {"softkey2", VK_F2}, {"back", VK_ESCAPE},
              {"context", VK_APPS},  {"7", '7'},          {"q", 'Q'},          {"Z", 'Z'}};
  std::vector<Message> expected;
  for (auto& k : keys) {
    EXPECT_EQ(run_tool({"key", k.name}), 0) << k.name;
    expected.push_back({WM_KEYDOWN, k.vk, 1});
    expected.push_back({WM_KEYUP, k.vk, static_cast<int64_t>(0xC0000001u)});
  }
  EXPECT_EQ(run_tool({"tap", "120", "33"}), 0);
  expected.push_back({WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 33)});
  expected.push_back({WM_LBUTTONUP, 0, MAKELPARAM(120, 33)});
  // A drag goes down, moves in even steps and lifts where it ends; a hold goes down and lifts
  // where it went down; close asks the window in front to close.
  EXPECT_EQ(run_tool({"drag", "10", "20", "50", "60"}), 0);
  expected.push_back({WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)});
  for (int i = 1; i <= 8; ++i) expected.push_back({WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10 + 5 * i, 20 + 5 * i)});
  expected.push_back({WM_LBUTTONUP, 0, MAKELPARAM(50, 60)});
  EXPECT_EQ(run_tool({"hold", "30", "40"}), 0);
  expected.push_back({WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40)});
  expected.push_back({WM_LBUTTONUP, 0, MAKELPARAM(30, 40)});
  EXPECT_EQ(run_tool({"close"}), 0);
  expected.push_back({WM_CLOSE, 0, 0});

  std::vector<Message> got;
  Message m;
  for (;;) {
    pollfd r{report[0], POLLIN, 0};
    if (::poll(&r, 1, 30000) != 1 || ::read(report[0], &m, sizeof m) != sizeof m) break;
    got.push_back(m);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  reaper.reaped = true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "message " << i;
  ::close(ready[0]);
  ::close(report[0]);
}

// A program whose window comes to the front, and again each time it is told to; it reports the
// first key it gets and ends.
class KeyTaker {
 public:
  KeyTaker() {
    int ready[2], report[2], go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(report), 0);
    EXPECT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(report[0]);
      ::close(go[1]);
      ::_exit(body(ready[1], report[1], go[0]));
    }
    ::close(ready[1]);
    ::close(report[1]);
    ::close(go[0]);
    ready_ = ready[0];
    report_ = report[0];
    go_ = go[1];
  }
  ~KeyTaker() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(ready_);
    ::close(report_);
    ::close(go_);
  }
  pid_t pid() const { return pid_; }
  bool come_to_front() {
    char byte = 1;
    return ::write(go_, &byte, 1) == 1 && ready();
  }
  bool ready() {
    pollfd p{ready_, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, 10000) == 1 && ::read(ready_, &byte, 1) == 1;
  }
  // The key it got, 0 when none came in time; it has ended afterwards.
  UINT key() {
    pollfd p{report_, POLLIN, 0};
    UINT vk = 0;
    if (::poll(&p, 1, 10000) != 1 || ::read(report_, &vk, sizeof vk) != sizeof vk) return 0;
    ::waitpid(pid_, nullptr, 0);
    return vk;
  }

 private:
  static int body(int ready_fd, int report_fd, int go_fd) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"KeyTaker";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    halvane_testing::MessageRecorder recorder(hwnd);
    halvane_testing::run_until_idle();
    char ready = 1;
    if (::write(ready_fd, &ready, 1) != 1) return 4;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (recorder.count(WM_KEYDOWN) == 0 && Clock::now() < deadline) {
      halvane_testing::run_until_idle();
      pollfd p{go_fd, POLLIN, 0};
      char byte = 0;
      if (::poll(&p, 1, 2) == 1 && ::read(go_fd, &byte, 1) == 1) {
        SetForegroundWindow(hwnd);
        if (::write(ready_fd, &ready, 1) != 1) return 4;
      }
    }
    for (auto& m : recorder.messages())
      if (m.message == WM_KEYDOWN) {
        UINT vk = static_cast<UINT>(m.wparam);
        return ::write(report_fd, &vk, sizeof vk) == sizeof vk ? 0 : 5;
      }
    return 6;
  }
  pid_t pid_ = -1;
  int ready_ = -1;
  int report_ = -1;
  int go_ = -1;
};

TEST(DeviceTool, InputGoesToTheProgramThatCameToTheFrontLast) {
  TempDevice device;
  KeyTaker older;
  ASSERT_TRUE(older.ready());
  KeyTaker newer;
  ASSERT_TRUE(newer.ready());
  ASSERT_LT(older.pid(), newer.pid());
  // Both have a foreground window of their own; the older one came to the front last.
  ASSERT_TRUE(older.come_to_front());
  EXPECT_EQ(run_tool({"key", "1"}), 0);
  EXPECT_EQ(older.key(), UINT{'1'});
  // With that one gone, the other is in front.
  EXPECT_EQ(run_tool({"key", "2"}), 0);
  EXPECT_EQ(newer.key(), UINT{'2'});
}

// A program whose screen is one colour, the next colour after each input it handles, and only
// after a while: a key is slow to handle, a press of the stylus (a tap's, a drag's) posts itself
// the change. 'M' opens a message box, which Enter closes.
constexpr COLORREF kColours[] = {RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 200, 0)};
int g_colour = 0;

LRESULT CALLBACK slow_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto next = [hwnd] {
    g_colour = (g_colour + 1) % 5;
    InvalidateRect(hwnd, nullptr, FALSE);
  };
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT all{0, 0, 240, 320};
      HBRUSH b = CreateSolidBrush(kColours[g_colour]);
      FillRect(dc, &all, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == 'M') {
        MessageBoxW(hwnd, u"Shown until Enter", u"Box", MB_OK);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        next();
      }
      return 0;
    case WM_LBUTTONDOWN:
      PostMessageW(hwnd, WM_USER, 0, 0);
      return 0;
    case WM_USER:
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      next();
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

int slow_program(int ready_fd) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = slow_proc;
  wc.lpszClassName = u"SlowTarget";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, u"slow", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
  if (!hwnd) return 3;
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  halvane_testing::run_until_idle();
  char ready = 1;
  if (::write(ready_fd, &ready, 1) != 1) return 4;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}

// The distinct colours of a screen, as 0xRRGGBB.
std::set<uint32_t> colours_of(const std::string& shot) {
  halvane_testing::ScreenShot picture;
  std::set<uint32_t> colours;
  if (!halvane_testing::load_png(shot, &picture)) return colours;
  for (uint32_t p : picture.pixels) colours.insert(p & 0xFFFFFF);
  return colours;
}

uint32_t rgb(COLORREF c) { return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// A shot straight after key, tap or drag shows what the input did: each returns once the program
// has handled the input, and whatever it posted itself on the way, and has painted. A message
// box the input opened counts as the program in front.
TEST(DeviceTool, InputReturnsOnceTheProgramHasHandledItAndPainted) {
  TempDevice device("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::_exit(slow_program(ready[1]));
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() { ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0); }
  } reaper{child};
  ::close(ready[1]);
  pollfd p{ready[0], POLLIN, 0};
  char byte = 0;
  ASSERT_TRUE(::poll(&p, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1);
  ::close(ready[0]);

  const std::string shot = device.root() + "/shot.png";
  const struct {
    std::vector<std::string> input;
    int colour;
  } steps[] = {
      {{"key", "right"}, 1},
      {{"tap", "100", "100"}, 2},
      {{"drag", "10", "10", "200", "300"}, 3},
      {{"key", "left"}, 4},
  };
  EXPECT_EQ(run_tool({"shot", shot}), 0);
  EXPECT_EQ(colours_of(shot), std::set<uint32_t>{rgb(kColours[0])});
  for (const auto& step : steps) {
    SCOPED_TRACE(step.input[0]);
    EXPECT_EQ(run_tool(step.input), 0);
    EXPECT_EQ(run_tool({"shot", shot}), 0);
    EXPECT_EQ(colours_of(shot), std::set<uint32_t>{rgb(kColours[step.colour])});
  }
  EXPECT_EQ(run_tool({"key", "m"}), 0);
  EXPECT_EQ(run_tool({"shot", shot}), 0);
  EXPECT_GT(colours_of(shot).size(), 1u) << "the message box is shown";
  EXPECT_EQ(run_tool({"key", "action"}), 0);
  EXPECT_EQ(run_tool({"shot", shot}), 0);
  EXPECT_EQ(colours_of(shot), std::set<uint32_t>{rgb(kColours[4])}) << "the message box is gone";
}

// The top-level windows of class "ChildWindow" on the device, in every process.
int child_windows() {
  int count = 0;
  EnumWindows(
      [](HWND hwnd, LPARAM counter) -> BOOL {
        WCHAR name[32] = {};
        if (GetClassNameW(hwnd, name, 32) && std::u16string(name) == u"ChildWindow") ++*reinterpret_cast<int*>(counter);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// `device stop` closes every program of the device as its close box would, one started by
// another program of the device too, and lets each write on its way out; one that will not close
// is ended once the time given has passed, and named. Nothing of the device runs afterwards.
TEST(DeviceTool, StopClosesEveryProgramLetsEachWriteAndEndsOnlyThoseThatWillNotClose) {
  TempDevice device;
  std::filesystem::copy_file(HALVANE_TEST_CHILD, device.host_path("\\Windows\\child.exe"));
  PROCESS_INFORMATION starter{}, stubborn{};
  std::u16string starts = u"starts another", never = u"never closes";
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\child.exe", starts.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &starter));
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\child.exe", never.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &stubborn));
  const auto up_by = Clock::now() + std::chrono::seconds(20);
  while (child_windows() < 3 && Clock::now() < up_by) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(child_windows(), 3);

  const auto asked = Clock::now();
  Answer answer = tool_answer({"stop", "2"}, {}, device.root() + "/temp/said.txt");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
  EXPECT_EQ(answer.code, 1) << answer.said;
  EXPECT_NE(answer.said.find("device: \\Windows\\child.exe (process " + std::to_string(stubborn.dwProcessId) +
                             ") did not close within 2 s; it was ended\n"),
            std::string::npos)
      << answer.said;
  EXPECT_EQ(answer.said.find("(process " + std::to_string(starter.dwProcessId) + ")"), std::string::npos)
      << answer.said;
  EXPECT_LT(took, 2000 + 5000);

  DWORD code = 0;
  EXPECT_EQ(WaitForSingleObject(starter.hProcess, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(starter.hProcess, &code));
  EXPECT_EQ(code, 5u) << "closed, it ended by itself";
  EXPECT_EQ(WaitForSingleObject(stubborn.hProcess, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(stubborn.hProcess, &code));
  EXPECT_EQ(code, 128u + SIGKILL);
  int written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(device.host_path("\\temp")))
    written += entry.path().filename().string().starts_with("closed-");
  EXPECT_EQ(written, 1) << "the program the other started wrote on its way out";
  EXPECT_EQ(child_windows(), 0);
  EXPECT_TRUE(device_processes::find(device.root(), device_processes::Which::all).empty());
  for (HANDLE h : {starter.hThread, starter.hProcess, stubborn.hThread, stubborn.hProcess}) CloseHandle(h);
}

}  // namespace
