// What the device reports for a measurement that device.conf does not set: the values of a
// device of its kind, the same on every host, so that gauges read as on a device rather than
// showing the host's gigabytes, and screens come out alike everywhere.
//
//   measurement                                   Pocket PC            Smartphone
//   memory         GlobalMemoryStatus             64 MB, 23 MB free    32 MB, 11 MB free
//   object store   GetStoreInformation, and       32 MB, 19 MB free    12 MB, 7 MB free
//                  GetDiskFreeSpaceEx off a card
//   storage card   GetDiskFreeSpaceEx on a card   128 MB, 87 MB free   64 MB, 41 MB free
//   main battery   GetSystemPowerStatusEx         82 %, on battery     64 %, on battery
//
// device.conf replaces a row with its keys: memory_total and memory_free, store_size and
// store_free, disk_total and disk_free, card_total and card_free (bytes, each pair together),
// battery_percent and ac_line (either one; the other is then unknown or on the mains).
#pragma once

#include <cstdint>

#include "kernel/device.h"

namespace device {

struct TypicalMeasurements {
  uint64_t memory_total;
  uint64_t memory_free;
  uint64_t store_total;
  uint64_t store_free;
  uint64_t card_total;
  uint64_t card_free;
  int battery_percent;
  bool on_mains;
};

constexpr uint64_t kMegabyte = 1024 * 1024;

constexpr TypicalMeasurements kPocketPcMeasurements{
    64 * kMegabyte, 23 * kMegabyte, 32 * kMegabyte, 19 * kMegabyte, 128 * kMegabyte, 87 * kMegabyte, 82, false};
constexpr TypicalMeasurements kSmartphoneMeasurements{
    32 * kMegabyte, 11 * kMegabyte, 12 * kMegabyte, 7 * kMegabyte, 64 * kMegabyte, 41 * kMegabyte, 64, false};

inline const TypicalMeasurements& typical_measurements() {
  return smartphone() ? kSmartphoneMeasurements : kPocketPcMeasurements;
}

}  // namespace device
