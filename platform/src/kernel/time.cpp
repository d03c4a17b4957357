/*
 * Provides the tick counter, sleeping, wall-clock reads and file time conversions on top of POSIX
 * time calls. A file time is handled as one 64-bit count of 100 ns ticks since 1601 and split into
 * two DWORDs only on the way out; calendar fields pass through day numbers counted from 1970. The
 * tick counter follows CLOCK_MONOTONIC until a test switches to the manual clock, and each switch
 * or advance calls the registered listeners. Sleep and the wall-clock reads do not follow the
 * manual clock.
 */
#include <platform/kernel.h>
#include <platform/testing.h>

#include <time.h>

#include <sched.h>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "kernel/clock.h"

namespace {

constexpr ULONGLONG kTicksPerSecond = 10000000ull;
constexpr ULONGLONG kTicksPerDay = 86400ull * kTicksPerSecond;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600ll;
constexpr ULONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

// The atomics let now() run without the lock, which guards only the listener list.
struct Clock {
  std::atomic<bool> manual{false};
  std::atomic<uint32_t> manual_now{0};
  std::mutex lock;
  std::vector<void (*)()> listeners;
};

// Allocated once and never deleted, so it can still be used while static objects are being
// destroyed.
Clock& clock_state() {
  static Clock* c = new Clock;
  return *c;
}

// Calls a copy of the list after releasing the lock, so a listener may call on_advance without
// deadlocking; one added that way is first called by the next notify.
void notify() {
  std::vector<void (*)()> listeners;
  {
    Clock& c = clock_state();
    std::lock_guard<std::mutex> g(c.lock);
    listeners = c.listeners;
  }
  for (auto listener : listeners) listener();
}

// Calendar arithmetic on days counted from 1970-01-01 (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is made to start in March, which puts the leap day at its end.
  y -= m <= 2;
  // Division truncates toward zero, so 399 is subtracted first to round negative years down: year
  // -1 gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March counts as month 0. For 1970-01-01 the year is now 1969 and January is month 10, so doy
  // is 306, doe is 135080 and the result is 4 * 146097 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this gives
  // 145999 / 365 = 399; without the final term it would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool leap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(unsigned year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// The host's offset from UTC, in seconds, at a moment given in seconds since 1970.
int64_t local_offset(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm;
  // A moment the host cannot break down takes the present offset, or UTC if that fails too.
  if (!localtime_r(&t, &tm)) {
    t = ::time(nullptr);
    if (!localtime_r(&t, &tm)) return 0;
  }
  return tm.tm_gmtoff;
}

// Division comes before the cast, so the quotient fits a signed value and moments before 1970 come
// out negative.
int64_t unix_seconds_of(ULONGLONG file_time) {
  return static_cast<int64_t>(file_time / kTicksPerSecond) - kUnixEpochSeconds;
}

// Writes `out` only on success. One hour after 1601 shifted by -7200 seconds would fall below zero
// and is refused.
bool shift(ULONGLONG value, int64_t seconds, LPFILETIME out) {
  int64_t delta = seconds * static_cast<int64_t>(kTicksPerSecond);
  if (delta < 0 && value < static_cast<ULONGLONG>(-delta)) return false;
  // A negative delta wraps when cast, and the unsigned addition then subtracts it.
  ULONGLONG result = value + static_cast<ULONGLONG>(delta);
  // Both callers refuse values above kMaxFileTime beforehand, so only a forward shift can pass the
  // limit.
  if (delta > 0 && (result < value || result > kMaxFileTime)) return false;
  *out = kernel_time::to_filetime(result);
  return true;
}

timespec now_realtime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

}  // namespace

namespace kernel_time {

ULONGLONG file_time_from_unix(int64_t seconds, int64_t nanoseconds) {
  int64_t since_1601 = seconds + kUnixEpochSeconds;
  // Moments before 1601 have no file time and become 0.
  if (since_1601 < 0) return 0;
  return static_cast<ULONGLONG>(since_1601) * kTicksPerSecond + static_cast<ULONGLONG>(nanoseconds / 100);
}

FILETIME to_filetime(ULONGLONG value) {
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

ULONGLONG from_filetime(const FILETIME& time) {
  // The high half is widened first, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace kernel_time

namespace kernel_clock {

DWORD now() {
  Clock& c = clock_state();
  if (c.manual.load()) return c.manual_now.load();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Milliseconds since the host started, wrapping after 49.7 days as on the device.
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

bool is_manual() { return clock_state().manual.load(); }

// Listeners cannot be removed, and one registered twice is called twice.
void on_advance(void (*listener)()) {
  Clock& c = clock_state();
  std::lock_guard<std::mutex> g(c.lock);
  c.listeners.push_back(listener);
}

}  // namespace kernel_clock

namespace halvane_testing {

void use_manual_clock(uint32_t start_ms) {
  Clock& c = clock_state();
  // Stored before the flag, so a thread that sees manual mode never reads a time older than this
  // start.
  c.manual_now.store(start_ms);
  c.manual.store(true);
  notify();
}

// Wraps like the real counter: 0xFFFFFFF0 advanced by 0x20 reads 0x10.
void advance_clock(uint32_t ms) {
  clock_state().manual_now.fetch_add(ms);
  notify();
}

void use_real_clock() {
  clock_state().manual.store(false);
  notify();
}

}  // namespace halvane_testing

DWORD GetTickCount() { return kernel_clock::now(); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  for (;;) {
    // An infinite sleep is made of repeated 1000-second steps.
    DWORD step = milliseconds == INFINITE ? 1000000u : milliseconds;
    timespec request{static_cast<time_t>(step / 1000), static_cast<long>(step % 1000) * 1000000L};
    // When a signal interrupts it, nanosleep leaves the remaining time in `request`, so the retry
    // sleeps only the rest.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
    if (milliseconds != INFINITE) return;
  }
}

void GetSystemTime(LPSYSTEMTIME time) {
  timespec ts = now_realtime();
  FILETIME ft = kernel_time::to_filetime(kernel_time::file_time_from_unix(ts.tv_sec, ts.tv_nsec));
  FileTimeToSystemTime(&ft, time);
}

void GetLocalTime(LPSYSTEMTIME time) {
  timespec ts = now_realtime();
  struct tm tm;
  time_t t = ts.tv_sec;
  localtime_r(&t, &tm);
  time->wYear = static_cast<WORD>(tm.tm_year + 1900);
  time->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  time->wDay = static_cast<WORD>(tm.tm_mday);
  time->wHour = static_cast<WORD>(tm.tm_hour);
  time->wMinute = static_cast<WORD>(tm.tm_min);
  // A leap second is reported as 59, the highest value SystemTimeToFileTime accepts.
  time->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  time->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (!file_time || !system_time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG value = kernel_time::from_filetime(*file_time);
  // The calendar ends with 30827, the last year a SYSTEMTIME may name.
  static const ULONGLONG kEndOfCalendar =
      static_cast<ULONGLONG>(days_from_civil(30828, 1, 1) - days_from_civil(1601, 1, 1)) * kTicksPerDay;
  if (value >= kEndOfCalendar) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days_since_1601 = static_cast<int64_t>(value / kTicksPerDay);
  ULONGLONG rest = value % kTicksPerDay;
  int64_t year;
  unsigned month, day;
  // Moves the count from 1601 to 1970 by adding -134774 days.
  civil_from_days(days_since_1601 + days_from_civil(1601, 1, 1), year, month, day);
  system_time->wYear = static_cast<WORD>(year);
  system_time->wMonth = static_cast<WORD>(month);
  // 1601-01-01 was a Monday; Sunday is 0.
  system_time->wDayOfWeek = static_cast<WORD>((days_since_1601 + 1) % 7);
  system_time->wDay = static_cast<WORD>(day);
  system_time->wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  system_time->wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  system_time->wSecond = static_cast<WORD>(rest / kTicksPerSecond);
  rest %= kTicksPerSecond;
  // Ticks below a millisecond are dropped, so a round trip through SYSTEMTIME may return a
  // slightly earlier file time.
  system_time->wMilliseconds = static_cast<WORD>(rest / 10000);
  return TRUE;
}

// wDayOfWeek is neither checked nor used.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time) {
  if (!system_time || !file_time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME& s = *system_time;
  // The month range is tested before days_in_month uses the month as a table index.
  if (s.wYear < 1601 || s.wYear > 30827 || s.wMonth < 1 || s.wMonth > 12 || s.wDay < 1 ||
      s.wDay > days_in_month(s.wYear, s.wMonth) || s.wHour > 23 || s.wMinute > 59 || s.wSecond > 59 ||
      s.wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = days_from_civil(s.wYear, s.wMonth, s.wDay) - days_from_civil(1601, 1, 1);
  ULONGLONG value = static_cast<ULONGLONG>(days) * kTicksPerDay +
                    ((s.wHour * 60ull + s.wMinute) * 60ull + s.wSecond) * kTicksPerSecond + s.wMilliseconds * 10000ull;
  *file_time = kernel_time::to_filetime(value);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_time) {
  if (!file_time || !local_time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG value = kernel_time::from_filetime(*file_time);
  // The offset is the one in force at the given moment, not today's.
  if (value > kMaxFileTime || !shift(value, local_offset(unix_seconds_of(value)), local_time)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local_time, LPFILETIME file_time) {
  if (!local_time || !file_time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG value = kernel_time::from_filetime(*local_time);
  if (value > kMaxFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset that applies at the UTC moment this local time stands for.
  int64_t local_seconds = unix_seconds_of(value);
  // The inner lookup treats local time as UTC to get near the real moment; the outer one reads the
  // offset there. If clocks go from UTC-5 to UTC-4 at 07:00 UTC, local 04:00 first gives -5 hours,
  // hence 09:00 UTC, where -4 applies, and the result is 08:00 UTC.
  int64_t offset = local_offset(local_seconds - local_offset(local_seconds));
  if (!shift(value, -offset, file_time)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // The halves are joined first so that the high one decides; both pointers must be valid.
  ULONGLONG x = kernel_time::from_filetime(*a), y = kernel_time::from_filetime(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
