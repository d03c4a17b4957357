/*
 * Keeps one moment as a SYSTEMTIME, a FILETIME and a 64-bit tick count; set_file_time updates all
 * three together, once the calendar conversion has succeeded.
 */
#include <base/core/DateTime.h>

DateTime::DateTime() : time{1601, 1, 1, 1, 0, 0, 0, 0}, file_time{0, 0}, value(0) {
  FILETIME zero{0, 0};
  set_file_time(zero);
}

void DateTime::assign(const DateTime& other) {
  if (this != &other) *this = other;
}

bool DateTime::set_file_time(const FILETIME& new_time) {
  SYSTEMTIME calendar;
  if (!FileTimeToSystemTime(&new_time, &calendar)) return false;
  time = calendar;
  file_time = new_time;
  value = (uint64_t(new_time.dwHighDateTime) << 32) | new_time.dwLowDateTime;
  return true;
}
