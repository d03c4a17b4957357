// A file time in the three forms the system uses: calendar fields, FILETIME and one number.
#pragma once

#include <platform/kernel.h>

#include <cstdint>

class DateTime {
 public:
  // The file time 0: 1601-01-01 00:00:00.000.
  DateTime();

  void assign(const DateTime& other);
  // Takes a file time; when it has no calendar form nothing changes and the result is false.
  bool set_file_time(const FILETIME& file_time);

  SYSTEMTIME time;
  FILETIME file_time;
  // The file time as one number of 100-nanosecond units, for differences and comparisons.
  uint64_t value;
};
