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
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/installer.h"
#include "device/today_screen.h"
#include "kernel/device.h"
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

int usage() {
  std::cerr << "usage: device install DIR        copy a staged package into the device and register it\n"
               "       device uninstall          remove the installed package\n"
               "       device start PATH [ARGS]  start a program of the device (PATH is a device path)\n"
               "       device key NAME           press a key in the foreground program: left, right, up, down,\n"
               "                                 action, softkey1, softkey2, back, context (the context menu key),\n"
               "                                 a digit or a letter\n"
               "       device tap X Y            tap the screen of the foreground program\n"
               "       device drag X1 Y1 X2 Y2   press the stylus at X1 Y1, move it to X2 Y2 and lift it there\n"
               "       device hold X Y           press the stylus at X Y and hold it still (tap-and-hold)\n"
               "       device close              close the foreground program's window in front, as its\n"
               "                                 window's close box does (the program ends as it would there)\n"
               "       device shot FILE.png      capture the screen of the foreground program\n"
               "       device today              show the Today screen with the registered Today items\n"
               "       device today --first-frame  the same, ending as soon as its first frame is complete\n"
               "                                 (to measure the start)\n"
               "The device is the folder named by HALVANE_DEVICE (by default\n"
               "$XDG_DATA_HOME/halvane/device, or ~/.local/share/halvane/device).\n";
  return 2;
}

std::optional<UINT> virtual_key(std::string name) {
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* name;
    UINT vk;
  } kNamed[] = {{"left", VK_LEFT},   {"right", VK_RIGHT},   {"up", VK_UP},
                {"down", VK_DOWN},   {"action", VK_RETURN}, {"softkey1", VK_F1},
                {"softkey2", VK_F2}, {"back", VK_ESCAPE},   {"context", VK_APPS}};
  for (auto& k : kNamed)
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

int start(int argc, char** argv) {
  std::u16string program = utf::from_utf8(argv[2]);
  std::u16string arguments = command_line(argc, argv, 3);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), arguments.empty() ? nullptr : arguments.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, nullptr, &info)) {
    const DWORD error = GetLastError();
    return fail(std::string("cannot start ") + argv[2] + ": " + why_not_started(error),
                what_to_do_when_not_started(error));
  }
  std::cout << info.dwProcessId << "\n";
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

int foreground_or_complain() {
  int32_t pid = xproc::foreground_process();
  if (!pid)
    fail("no program of the device has a foreground window",
         "Start one on this device first (device today, or device start PATH); a program started in\n"
         "  another terminal is found only when HALVANE_DEVICE names the same folder in both.");
  return pid;
}

std::string the_foreground(int32_t pid) { return "the foreground program (process " + std::to_string(pid) + ")"; }

int key(const char* name) {
  auto vk = virtual_key(name);
  if (!vk) {
    std::cerr << "device: unknown key " << name << "\n";
    return usage();
  }
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  if (xproc::inject_key(pid, *vk)) return 0;
  return fail(the_foreground(pid) + " did not take the key", "It may be busy or ending; try again once it answers.");
}

int tap(const char* x_text, const char* y_text) {
  auto x = number(x_text), y = number(y_text);
  if (!x || !y) return usage();
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  if (xproc::inject_tap(pid, POINT{*x, *y})) return 0;
  return fail(the_foreground(pid) + " did not take the tap", "It may be busy or ending; try again once it answers.");
}

// One stylus message after another; the pauses let the program see a stroke, not one instant.
int stylus(const std::vector<std::pair<UINT, POINT>>& strokes, int pause_ms) {
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  for (size_t i = 0; i < strokes.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    if (!xproc::inject_stylus(pid, strokes[i].first, strokes[i].second))
      return fail(the_foreground(pid) + " did not take the stylus",
                  "It may be busy or ending; try again once it answers.");
  }
  return 0;
}

int drag(char** xy) {
  auto x1 = number(xy[0]), y1 = number(xy[1]), x2 = number(xy[2]), y2 = number(xy[3]);
  if (!x1 || !y1 || !x2 || !y2) return usage();
  constexpr int kSteps = 8;
  std::vector<std::pair<UINT, POINT>> strokes{{WM_LBUTTONDOWN, POINT{*x1, *y1}}};
  for (int i = 1; i <= kSteps; ++i)
    strokes.push_back({WM_MOUSEMOVE, POINT{*x1 + (*x2 - *x1) * i / kSteps, *y1 + (*y2 - *y1) * i / kSteps}});
  strokes.push_back({WM_LBUTTONUP, POINT{*x2, *y2}});
  return stylus(strokes, 20);
}

int hold(const char* x_text, const char* y_text) {
  auto x = number(x_text), y = number(y_text);
  if (!x || !y) return usage();
  // Past the device's long press, also when a program asks for the long delay (twice as long).
  const int long_press = std::clamp(device::conf_int("long_press_ms", 500), 1, 60000);
  const POINT at{*x, *y};
  return stylus({{WM_LBUTTONDOWN, at}, {WM_LBUTTONUP, at}}, 2 * long_press + 300);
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
  if (command == "install" && argc == 3) return with_device_folder(installer::install(argv[2], std::cerr));
  if (command == "uninstall" && argc == 2) return with_device_folder(installer::uninstall(std::cerr));
  if (command == "start" && argc >= 3) return start(argc, argv);
  if (command == "key" && argc == 3) return key(argv[2]);
  if (command == "tap" && argc == 4) return tap(argv[2], argv[3]);
  if (command == "drag" && argc == 6) return drag(argv + 2);
  if (command == "hold" && argc == 4) return hold(argv[2], argv[3]);
  if (command == "close" && argc == 2) return close_front();
  if (command == "shot" && argc == 3) return shot(argv[2]);
  if (command == "today" && argc == 2) return today_screen::run(std::cerr);
  if (command == "today" && argc == 3 && std::string(argv[2]) == "--first-frame") {
    const int code = today_screen::run(std::cerr, today_screen::Until::first_frame);
    // At once: the windows and items are still there, and taking them down is not the start.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
  }
  return usage();
}
