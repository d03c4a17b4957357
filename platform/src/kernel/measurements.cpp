// The device's measurements: memory, the object store and the battery, from device.conf when
// it describes them, otherwise those of a device of its kind (kernel/typical_measurements.h).
#include <platform/kernel.h>

#include "kernel/device.h"
#include "kernel/typical_measurements.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A whole number of device.conf; nothing for a missing, empty or malformed value.
std::optional<unsigned long long> conf_number(const std::string& key) {
  auto value = device::conf(key);
  if (!value || value->empty()) return std::nullopt;
  // Digits only, so a sign, a space or a unit makes the value malformed. Nineteen digits at most
  // stay below 2^64, so strtoull cannot overflow.
  if (value->find_first_not_of("0123456789") != std::string::npos || value->size() > 19) return std::nullopt;
  return std::strtoull(value->c_str(), nullptr, 10);
}

// Holds at the largest DWORD instead of wrapping: 8 GB would otherwise be cut to 0.
DWORD to_dword(unsigned long long n) { return static_cast<DWORD>(std::min<unsigned long long>(n, 0xFFFFFFFFull)); }

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  unsigned long long total = 0, available = 0;
  auto conf_total = conf_number("memory_total");
  auto conf_free = conf_number("memory_free");
  // Both values or neither: a lone one is ignored, so that the total and the free part describe
  // the same device.
  if (conf_total && conf_free) {
    total = *conf_total;
    available = std::min(*conf_free, *conf_total);
  } else {
    total = device::typical_measurements().memory_total;
    available = device::typical_measurements().memory_free;
  }
  // Keeps the subtraction below from wrapping around, as both numbers are unsigned.
  available = std::min(available, total);
  // The length belongs to the caller and is put back after the structure is cleared.
  const DWORD length = status->dwLength;
  *status = MEMORYSTATUS{};
  status->dwLength = length;
  // The share in use, rounded down: 64 MB with 16 MB free gives 48 * 100 / 64 = 75. A total of 0
  // gives 0 rather than a division by zero.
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
  // As with memory, the pair counts only when complete, and the free size is held to the store's
  // size.
  if (conf_size && conf_free) {
    info->dwStoreSize = to_dword(*conf_size);
    info->dwFreeSize = to_dword(std::min(*conf_free, *conf_size));
    return TRUE;
  }
  info->dwStoreSize = to_dword(device::typical_measurements().store_total);
  info->dwFreeSize = to_dword(device::typical_measurements().store_free);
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
  // Here one value is enough, and the other keeps its default above: battery_percent=50 alone
  // reports 50 percent on mains. The typical battery is used only when neither is given.
  if (conf_percent || conf_line) {
    // A percentage outside the range, such as 150, leaves the charge unknown, and the battery flag
    // below then says unknown too.
    if (conf_percent && (*conf_percent <= 100 || *conf_percent == BATTERY_PERCENTAGE_UNKNOWN))
      percent = static_cast<int>(*conf_percent);
    if (conf_line) on_mains = *conf_line != 0;
  } else {
    percent = device::typical_measurements().battery_percent;
    on_mains = device::typical_measurements().on_mains;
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
