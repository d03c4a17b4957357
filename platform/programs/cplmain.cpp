// The device's control-panel library: a fixed set of applets behind the CPlApplet protocol.
//
// device.conf may change what it answers: "cpl_applets" the number of applets it offers (24,
// at most that many), "cpl_init" its answer to CPL_INIT (1). Every call is a line of
// .platform/cpl.log under the device root ("MESSAGE PARAMETER1 -> ANSWER"), so that tests and
// users see how a program used it.
#include <platform/cpl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "kernel/device.h"

namespace {

constexpr const char16_t* kNames[] = {
    u"Backlight",
    u"Password",
    u"Owner Information",
    u"Power",
    u"Memory",
    u"System",
    u"Screen",
    u"Regional Settings",
    u"Input",
    u"Sounds",
    u"Remove Programs",
    u"Menus",
    u"Buttons",
    u"Today",
    u"Certificates",
    u"Beam",
    u"Clock & Alarms",
    u"Error Reporting",
    u"Encryption",
    u"Connections",
    u"Network Cards",
    u"Wireless",
    u"Managed Programs",
    u"Bluetooth",
};
constexpr int kApplets = static_cast<int>(std::size(kNames));

int applet_count() { return std::clamp(device::conf_int("cpl_applets", kApplets), 0, kApplets); }

const char* message_name(UINT message) {
  switch (message) {
    case CPL_INIT:
      return "CPL_INIT";
    case CPL_GETCOUNT:
      return "CPL_GETCOUNT";
    case CPL_EXIT:
      return "CPL_EXIT";
    case CPL_NEWINQUIRE:
      return "CPL_NEWINQUIRE";
    default:
      return "CPL_OTHER";
  }
}

void record(UINT message, LPARAM parameter1, LONG answer) {
  std::string line =
      std::string(message_name(message)) + " " + std::to_string(parameter1) + " -> " + std::to_string(answer) + "\n";
  int fd = ::open((device::state_dir() + "/cpl.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

// Fills the record of one applet; 0 when it was filled.
LONG new_inquire(LPARAM number, LPARAM record) {
  auto* info = reinterpret_cast<NEWCPLINFOW*>(record);
  if (!info || number < 0 || number >= applet_count()) return 1;
  if (info->dwSize != NEWCPLINFO_DEVICE_SIZE && info->dwSize != sizeof(NEWCPLINFOW)) return 1;
  // The caller owns what it is given; an icon would be one more object for it to destroy,
  // and the programs that ask read only the name.
  info->hIcon = nullptr;
  std::u16string name = kNames[number];
  std::fill(std::begin(info->szName), std::end(info->szName), u'\0');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), std::size(info->szName) - 1), info->szName);
  std::u16string about = u"Settings: " + name;
  std::fill(std::begin(info->szInfo), std::end(info->szInfo), u'\0');
  std::copy_n(about.begin(), std::min<size_t>(about.size(), std::size(info->szInfo) - 1), info->szInfo);
  return 0;
}

LONG cpl_applet(HWND, UINT message, LPARAM parameter1, LPARAM parameter2) {
  LONG answer = 0;
  switch (message) {
    case CPL_INIT:
      answer = device::conf_int("cpl_init", 1);
      break;
    case CPL_GETCOUNT:
      answer = applet_count();
      break;
    case CPL_NEWINQUIRE:
      answer = new_inquire(parameter1, parameter2);
      break;
    case CPL_EXIT:
      answer = 0;
      break;
    default:
      answer = 0;
      break;
  }
  record(message, parameter1, answer);
  return answer;
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const HalvaneExport halvane_exports[] = {
    {"CPlApplet", 0, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&cpl_applet))},
    {nullptr, 0, nullptr},
};
