// The device's measurements: memory, the object store and the battery, from device.conf when
// it describes them, otherwise from the host.
#include <platform/kernel.h>

#include "kernel/device.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// A whole number of device.conf; nothing for a missing, empty or malformed value.
std::optional<unsigned long long> conf_number(const std::string& key) {
  auto value = device::conf(key);
  if (!value || value->empty()) return std::nullopt;
  if (value->find_first_not_of("0123456789") != std::string::npos || value->size() > 19) return std::nullopt;
  return std::strtoull(value->c_str(), nullptr, 10);
}

DWORD to_dword(unsigned long long n) { return static_cast<DWORD>(std::min<unsigned long long>(n, 0xFFFFFFFFull)); }

// "MemTotal" and "MemAvailable" of /proc/meminfo, in bytes; false when it cannot be read.
bool host_memory(unsigned long long& total, unsigned long long& available) {
  std::ifstream in("/proc/meminfo");
  if (!in) return false;
  bool have_total = false, have_available = false;
  std::string line;
  // A bounded read: the fields we want are near the top.
  for (int lines = 0; lines < 64 && std::getline(in, line); ++lines) {
    unsigned long long kib = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    if (line.rfind("MemTotal:", 0) == 0) total = kib * 1024, have_total = true;
    if (line.rfind("MemAvailable:", 0) == 0) available = kib * 1024, have_available = true;
  }
  return have_total && have_available;
}

// The host's first battery: its capacity in percent and whether it is on the mains.
bool host_battery(int& percent, bool& on_mains) {
  for (int i = 0; i < 4; ++i) {
    std::ifstream in("/sys/class/power_supply/BAT" + std::to_string(i) + "/capacity");
    int value = -1;
    if (!(in >> value) || value < 0 || value > 100) continue;
    percent = value;
    std::ifstream status("/sys/class/power_supply/BAT" + std::to_string(i) + "/status");
    std::string text;
    status >> text;
    on_mains = text != "Discharging";
    return true;
  }
  return false;
}

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  unsigned long long total = 0, available = 0;
  auto conf_total = conf_number("memory_total");
  auto conf_free = conf_number("memory_free");
  if (conf_total && conf_free) {
    total = *conf_total;
    available = std::min(*conf_free, *conf_total);
  } else if (!host_memory(total, available)) {
    total = available = 0;
  }
  available = std::min(available, total);
  const DWORD length = status->dwLength;
  *status = MEMORYSTATUS{};
  status->dwLength = length;
  status->dwMemoryLoad = total ? static_cast<DWORD>((total - available) * 100 / total) : 0;
  status->dwTotalPhys = to_dword(total);
  status->dwAvailPhys = to_dword(available);
  status->dwTotalVirtual = 32u << 20;  // a process slot of the device
  status->dwAvailVirtual = status->dwTotalVirtual;
}

BOOL GetStoreInformation(LPSTORE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto conf_size = conf_number("store_size");
  auto conf_free = conf_number("store_free");
  if (conf_size && conf_free) {
    info->dwStoreSize = to_dword(*conf_size);
    info->dwFreeSize = to_dword(std::min(*conf_free, *conf_size));
    return TRUE;
  }
  struct statvfs vfs;
  if (::statvfs(device::root().c_str(), &vfs) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwStoreSize = to_dword(static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize);
  info->dwFreeSize = to_dword(static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize);
  return TRUE;
}

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL) {
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *status = SYSTEM_POWER_STATUS_EX{};
  int percent = BATTERY_PERCENTAGE_UNKNOWN;
  bool on_mains = true;
  auto conf_percent = conf_number("battery_percent");
  auto conf_line = conf_number("ac_line");
  if (conf_percent || conf_line) {
    if (conf_percent && (*conf_percent <= 100 || *conf_percent == BATTERY_PERCENTAGE_UNKNOWN))
      percent = static_cast<int>(*conf_percent);
    if (conf_line) on_mains = *conf_line != 0;
  } else {
    host_battery(percent, on_mains);
  }
  status->ACLineStatus = on_mains ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
  status->BatteryLifePercent = static_cast<BYTE>(percent);
  status->BatteryFlag = percent == BATTERY_PERCENTAGE_UNKNOWN ? 0xFF : 0;
  status->BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFlag = 0xFF;
  status->BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  status->BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  return TRUE;
}
