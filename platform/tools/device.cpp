// The emulated device's command line: installs packages and drives the device.
#include <platform/kernel.h>
#include <platform/user.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/installer.h"
#include "device/today_screen.h"
#include "kernel/device.h"
#include "kernel/device_processes.h"
#include "kernel/process_identity.h"
#include "kernel/utf.h"
#include "xproc/xproc.h"

namespace {

// Which device a command worked on. A second terminal without HALVANE_DEVICE quietly works on
// the default device, so every error says which folder that was.
std::string device_folder() {
  const char* named = std::getenv("HALVANE_DEVICE");
  std::string line = "  device folder: " + device::root();
  if (!named || !*named) line += " (HALVANE_DEVICE is not set: this is the default device)";
  return line + "\n";
}

// An error: what failed, what to do about it, and on which device. Returns the exit code 1.
int fail(const std::string& what, const std::string& what_to_do) {
  std::cerr << "device: " << what << "\n  " << what_to_do << "\n" << device_folder();
  return 1;
}

// The usage, on stderr after a wrong command line (exit code 2), on stdout when asked for (0).
int usage(std::ostream& out = std::cerr, int code = 2) {
  out << "usage: device install DIR        copy a staged package into the device and register it\n"
         "       device uninstall          remove the installed package\n"
         "       device start PATH [ARGS]  start a program of the device (PATH is a device path)\n"
         "       device start --wait PATH [ARGS]\n"
         "                                 the same, then wait for it to end and answer its exit code\n"
         "       device key NAME           press a key in the foreground program: left, right, up, down,\n"
         "                                 action, softkey1, softkey2, back, context (the context-menu key),\n"
         "                                 a digit or a letter\n"
         "       device tap X Y            tap the screen of the foreground program\n"
         "       device drag X1 Y1 X2 Y2   press the stylus at X1 Y1, move it to X2 Y2 and lift it there\n"
         "       device hold X Y           press the stylus at X Y and hold it still (tap-and-hold)\n"
         "       device close              close the foreground program's window in front, as its\n"
         "                                 window's close box does (the program ends as it would there)\n"
         "       device stop [SECONDS]     close every program of the device as its close box would, wait\n"
         "                                 for each to end (10 s by default), and end those still running\n"
         "       device shot FILE.png      capture the screen of the foreground program\n"
         "       device today              show the Today screen with the registered Today items\n"
         "       device today --first-frame [STEP...]\n"
         "                                 the same, ending as soon as its first frame is complete\n"
         "                                 (to measure the start), or after the steps that follow it:\n"
         "                                 refresh, up, down, left, right, action; a step written\n"
         "                                 +refresh runs inside the function a profiler counts\n"
         "key, tap, drag and hold return once the program has handled the input and painted.\n"
         "The device is the folder named by HALVANE_DEVICE (by default\n"
         "$XDG_DATA_HOME/halvane/device, or ~/.local/share/halvane/device).\n";
  return code;
}

constexpr struct {
  const char* name;
  UINT vk;
} kNamedKeys[] = {{"left", VK_LEFT},   {"right", VK_RIGHT},   {"up", VK_UP},
                  {"down", VK_DOWN},   {"action", VK_RETURN}, {"softkey1", VK_F1},
                  {"softkey2", VK_F2}, {"back", VK_ESCAPE},   {"context", VK_APPS}};

std::optional<UINT> virtual_key(std::string name) {
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& k : kNamedKeys)
    if (name == k.name) return k.vk;
  if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) return static_cast<UINT>(name[0]);
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<UINT>(name[0] - 'a' + 'A');
  return std::nullopt;
}

std::optional<int> number(const char* text) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end || errno || v < -100000 || v > 100000) return std::nullopt;
  return static_cast<int>(v);
}

// The command line the program gets: the arguments, quoted where they hold a space.
std::u16string command_line(int argc, char** argv, int first) {
  std::string line;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (!line.empty()) line += ' ';
    line += a.find_first_of(" \t") == std::string::npos || a.empty() ? a : "\"" + a + "\"";
  }
  return utf::from_utf8(line);
}

// Why a program did not start, and below what to do about it, by the error CreateProcess gave.
std::string why_not_started(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "the device has no such file";
    case ERROR_BAD_FORMAT:
      return "it is not a program this host can run (only programs built for Linux against the stand-in run)";
    case ERROR_ACCESS_DENIED:
      return "the file may not be run (it is not executable on the host)";
    default:
      return "error " + std::to_string(error);
  }
}

std::string what_to_do_when_not_started(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return "Give a device path (\\Windows\\ctlpnl.exe, say), install the package that brings the program\n"
           "  (device install <build>/package, or scripts/run), or set HALVANE_DEVICE to the device that has it.";
  return "Start a program built for the device; every attempt is in .platform/launch.log in the device folder.";
}

// With `wait`, the program's exit code once it has ended (1 when it cannot be known).
int start(int argc, char** argv, bool wait) {
  const int first = wait ? 3 : 2;
  std::u16string program = utf::from_utf8(argv[first]);
  std::u16string arguments = command_line(argc, argv, first + 1);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), arguments.empty() ? nullptr : arguments.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, nullptr, &info)) {
    const DWORD error = GetLastError();
    return fail(std::string("cannot start ") + argv[first] + ": " + why_not_started(error),
                what_to_do_when_not_started(error));
  }
  std::cout << info.dwProcessId << std::endl;
  CloseHandle(info.hThread);
  DWORD code = 0;
  if (wait && (WaitForSingleObject(info.hProcess, INFINITE) != WAIT_OBJECT_0 ||
               !GetExitCodeProcess(info.hProcess, &code) || code == STILL_ACTIVE))
    code = 1;
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

int foreground_or_complain() {
  int32_t pid = xproc::foreground_process();
  if (!pid)
    fail("no program of the device has a foreground window",
         "Start one on this device first (device today, or device start PATH); a program started in\n"
         "  another terminal is found only when HALVANE_DEVICE names the same folder in both.");
  return pid;
}

// The foreground program as the user knows it: its process and its device path.
std::string the_foreground(int32_t pid) {
  return "the foreground program (process " + std::to_string(pid) + ", " + device_processes::name_of(pid) + ")";
}

// Whether the process ends within a short while (see input_answer).
bool ends_soon(int32_t pid, uint64_t start) {
  const device_processes::Process process{pid, start, false};
  return start && device_processes::wait_for_end({process}, 5000).empty();
}

// The answer to input: 0 once the program has handled it and painted, or the error naming it.
// Input that ends the program (back in a viewer, say) is handled too: the program then goes
// without ever being idle.
int input_answer(int32_t pid, uint64_t start, xproc::Taken taken, const std::string& what) {
  switch (taken) {
    case xproc::Taken::yes:
      return 0;
    case xproc::Taken::closed:
      if (ends_soon(pid, start)) return 0;
      [[fallthrough]];
    case xproc::Taken::no:
      return fail(the_foreground(pid) + " did not take the " + what,
                  "It may be ending, or have no window in front; try again once it answers.");
    case xproc::Taken::late:
      break;
  }
  return fail(the_foreground(pid) + " did not finish handling the " + what + " and painting within " +
                  std::to_string(xproc::kSettleTimeoutMs / 1000) + " s",
              "It may be busy with a long task, or hung; a shot now may show the screen before the " + what + ".");
}

int key(const char* name) {
  auto vk = virtual_key(name);
  if (!vk) {
    std::cerr << "device: no key is named '" << name << "'; the keys are";
    for (auto& k : kNamedKeys) std::cerr << " " << k.name;
    std::cerr << ", a digit or a letter\n";
    return 2;
  }
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  const uint64_t start = identity::start_of(pid);
  return input_answer(pid, start, xproc::inject_key(pid, *vk), "key");
}

int tap(const char* x_text, const char* y_text) {
  auto x = number(x_text), y = number(y_text);
  if (!x || !y) return usage();
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  const uint64_t start = identity::start_of(pid);
  return input_answer(pid, start, xproc::inject_tap(pid, POINT{*x, *y}), "tap");
}

struct Stroke {
  UINT message;
  POINT at;
  int after_ms;  // after the stroke before it was sent
};

// One stylus message after another, the pauses counted from the sending of the one before, so
// that the program sees a stroke, not one instant. The last stroke is answered once the program
// has handled it and painted; so is one that the next waits long for (the press of a hold: the
// program may recognise the hold meanwhile), the others as soon as they are queued.
int stylus(const std::vector<Stroke>& strokes) {
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  const uint64_t start = identity::start_of(pid);
  auto sent = std::chrono::steady_clock::now();
  for (size_t i = 0; i < strokes.size(); ++i) {
    if (i > 0) std::this_thread::sleep_until(sent + std::chrono::milliseconds(strokes[i].after_ms));
    sent = std::chrono::steady_clock::now();
    const bool last = i + 1 == strokes.size();
    const auto settle = last || strokes[i + 1].after_ms > 100 ? xproc::Settle::yes : xproc::Settle::no;
    const xproc::Taken taken = xproc::inject_stylus(pid, strokes[i].message, strokes[i].at, settle);
    // A stroke that ended the program: the rest of the stylus's way goes to nobody.
    if (taken == xproc::Taken::closed && ends_soon(pid, start)) return 0;
    if (int code = input_answer(pid, start, taken, "stylus")) return code;
  }
  return 0;
}

int drag(char** xy) {
  auto x1 = number(xy[0]), y1 = number(xy[1]), x2 = number(xy[2]), y2 = number(xy[3]);
  if (!x1 || !y1 || !x2 || !y2) return usage();
  constexpr int kSteps = 8;
  constexpr int kStepMs = 20;
  std::vector<Stroke> strokes{{WM_LBUTTONDOWN, POINT{*x1, *y1}, 0}};
  for (int i = 1; i <= kSteps; ++i)
    strokes.push_back({WM_MOUSEMOVE, POINT{*x1 + (*x2 - *x1) * i / kSteps, *y1 + (*y2 - *y1) * i / kSteps}, kStepMs});
  strokes.push_back({WM_LBUTTONUP, POINT{*x2, *y2}, kStepMs});
  return stylus(strokes);
}

int hold(const char* x_text, const char* y_text) {
  auto x = number(x_text), y = number(y_text);
  if (!x || !y) return usage();
  // Past the device's long press, also when a program asks for the long delay (twice as long).
  const int long_press = std::clamp(device::conf_int("long_press_ms", 500), 1, 60000);
  const POINT at{*x, *y};
  return stylus({{WM_LBUTTONDOWN, at, 0}, {WM_LBUTTONUP, at, 2 * long_press + 300}});
}

// Every program of the device closed as its close box would: WM_CLOSE to the window in front of
// each, and again to each window that comes in front after it (a program with a form open above
// its main window closes that form first), so that each ends by itself and writes what it holds.
// A program still starting is closed once it has its window. Those that have not ended within
// `seconds` are ended, and named.
int stop(int seconds) {
  const std::string root = device::root();
  constexpr int kRoundMs = 200;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::map<int32_t, HWND> closed;  // the window each program was last asked to close
  for (;;) {
    const auto running = device_processes::find(root, device_processes::Which::programs);
    if (running.empty()) return 0;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    for (const auto& process : running) {
      if (!process.has_windows) continue;
      HWND front = xproc::foreground_of(process.pid).value_or(nullptr);
      if (!front) {
        for (const auto& w : xproc::windows_of(process.pid).value_or(std::vector<xproc::WindowInfo>{}))
          if (!w.owner && w.visible) {
            front = w.handle;
            break;
          }
      }
      if (front && closed[process.pid] != front && xproc::post(process.pid, front, WM_CLOSE, 0, 0))
        closed[process.pid] = front;
    }
    device_processes::wait_for_end(running, static_cast<int>(std::min<long long>(left.count(), kRoundMs)));
  }
  const auto ended = device_processes::end_all(root, device_processes::Which::programs, 5000);
  for (const std::string& name : ended)
    std::cerr << "device: " << name << " did not close within " << seconds << " s; it was ended\n";
  if (!ended.empty()) std::cerr << "  What it had not written is lost.\n" << device_folder();
  return ended.empty() ? 0 : 1;
}

int close_front() {
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  const std::optional<HWND> window = xproc::foreground_of(pid);
  if (window && *window && xproc::post(pid, *window, WM_CLOSE, 0, 0)) return 0;
  return fail(the_foreground(pid) + " did not take the request to close",
              "It may be busy or ending; try again once it answers.");
}

int shot(const char* file) {
  // The program writes the file, from its own working folder.
  std::error_code error;
  std::string path = std::filesystem::absolute(file, error).string();
  if (error) return usage();
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  if (xproc::capture_screen(pid, path)) return 0;
  return fail(the_foreground(pid) + " could not write its screen to " + path,
              "The program writes the file itself: name a folder that exists and that it may write to.");
}

// The installer says what went wrong; the device it worked on follows.
int with_device_folder(int code) {
  if (code != 0) std::cerr << device_folder();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if ((command == "--help" || command == "-h" || command == "help") && argc == 2) return usage(std::cout, 0);
  if (command == "install" && argc == 3) return with_device_folder(installer::install(argv[2], std::cerr, &std::cout));
  if (command == "uninstall" && argc == 2) return with_device_folder(installer::uninstall(std::cerr, &std::cout));
  if (command == "start" && argc >= 3) {
    const bool wait = std::string(argv[2]) == "--wait";
    if (wait && argc < 4) return usage();
    return start(argc, argv, wait);
  }
  if (command == "key" && argc == 3) return key(argv[2]);
  if (command == "tap" && argc == 4) return tap(argv[2], argv[3]);
  if (command == "drag" && argc == 6) return drag(argv + 2);
  if (command == "hold" && argc == 4) return hold(argv[2], argv[3]);
  if (command == "close" && argc == 2) return close_front();
  if (command == "stop" && argc <= 3) {
    const std::optional<int> seconds = argc == 3 ? number(argv[2]) : 10;
    if (!seconds || *seconds < 0 || *seconds > 3600) return usage();
    return stop(*seconds);
  }
  if (command == "shot" && argc == 3) return shot(argv[2]);
  if (command == "today" && argc == 2) return today_screen::run(std::cerr);
  if (command == "today" && argc >= 3 && std::string(argv[2]) == "--first-frame") {
    const std::vector<std::string> steps(argv + 3, argv + argc);
    for (const std::string& step : steps)
      if (!today_screen::is_step(step)) return usage();
    const int code = today_screen::run(std::cerr, today_screen::Until::first_frame, steps);
    // At once: the windows and items are still there, and taking them down is not the start.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
  }
  return usage();
}
