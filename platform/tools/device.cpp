// The emulated device's command line: installs packages and drives the device.
#include <platform/kernel.h>
#include <platform/user.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "device/installer.h"
#include "device/today_screen.h"
#include "kernel/utf.h"
#include "xproc/xproc.h"

namespace {

int usage() {
  std::cerr << "usage: device install DIR        copy a staged package into the device and register it\n"
               "       device uninstall          remove the installed package\n"
               "       device start PATH [ARGS]  start a program of the device (PATH is a device path)\n"
               "       device key NAME           press a key in the foreground program: left, right, up, down,\n"
               "                                 action, softkey1, softkey2, back, a digit or a letter\n"
               "       device tap X Y            tap the screen of the foreground program\n"
               "       device shot FILE.png      capture the screen of the foreground program\n"
               "       device today              show the Today screen with the registered Today items\n"
               "       device today --first-frame  the same, ending as soon as its first frame is complete\n"
               "                                 (to measure the start)\n"
               "The device is the folder named by HALVANE_DEVICE.\n";
  return 2;
}

std::optional<UINT> virtual_key(std::string name) {
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* name;
    UINT vk;
  } named[] = {{"left", VK_LEFT},   {"right", VK_RIGHT},       {"up", VK_UP},
               {"down", VK_DOWN},   {"action", VK_RETURN},     {"softkey1", VK_F1},
               {"softkey2", VK_F2}, {"back", VK_ESCAPE}};
  for (auto& k : named)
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

int start(int argc, char** argv) {
  std::u16string program = utf::from_utf8(argv[2]);
  std::u16string arguments = command_line(argc, argv, 3);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), arguments.empty() ? nullptr : arguments.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, nullptr, &info)) {
    std::cerr << "device: cannot start " << argv[2] << " (error " << GetLastError() << ")\n";
    return 1;
  }
  std::cout << info.dwProcessId << "\n";
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

int foreground_or_complain() {
  int32_t pid = xproc::foreground_process();
  if (!pid) std::cerr << "device: no program of the device has a foreground window\n";
  return pid;
}

int key(const char* name) {
  auto vk = virtual_key(name);
  if (!vk) {
    std::cerr << "device: unknown key " << name << "\n";
    return usage();
  }
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  if (xproc::inject_key(pid, *vk)) return 0;
  std::cerr << "device: the foreground program did not take the key\n";
  return 1;
}

int tap(const char* x_text, const char* y_text) {
  auto x = number(x_text), y = number(y_text);
  if (!x || !y) return usage();
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  if (xproc::inject_tap(pid, POINT{*x, *y})) return 0;
  std::cerr << "device: the foreground program did not take the tap\n";
  return 1;
}

int shot(const char* file) {
  // The program writes the file, from its own working folder.
  std::error_code error;
  std::string path = std::filesystem::absolute(file, error).string();
  if (error) return usage();
  int32_t pid = foreground_or_complain();
  if (!pid) return 1;
  if (xproc::capture_screen(pid, path)) return 0;
  std::cerr << "device: cannot capture the screen to " << path << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "install" && argc == 3) return installer::install(argv[2], std::cerr);
  if (command == "uninstall" && argc == 2) return installer::uninstall(std::cerr);
  if (command == "start" && argc >= 3) return start(argc, argv);
  if (command == "key" && argc == 3) return key(argv[2]);
  if (command == "tap" && argc == 4) return tap(argv[2], argv[3]);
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
