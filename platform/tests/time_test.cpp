/*
 * Checks the conversions between FILETIME, a count of 100-nanosecond units from 1601, and
 * SYSTEMTIME, as well as local time, comparison and the tick clock. Tests build inputs from 64-bit
 * counts or calendar fields, convert them, and compare the results as counts or as text. Two tests
 * change state shared by the whole process: one sets the time zone through a scope object that
 * puts it back, the other switches to a manual clock and must return to the real one before it
 * ends.
 */
#include <platform/kernel.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "kernel/clock.h"

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
ULONGLONG value_of(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
FILETIME filetime(ULONGLONG v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// The day of the week is part of the text, so comparing two texts checks it too. Eight five-digit
// fields would still need only 50 characters of the buffer.
std::string text(const SYSTEMTIME& s) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow%u", s.wYear, s.wMonth, s.wDay, s.wHour,
                s.wMinute, s.wSecond, s.wMilliseconds, s.wDayOfWeek);
  return buffer;
}

// Runs a body with the host's time zone set to `zone`, restoring the old one afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied because setenv may invalidate the pointer getenv returned. had_
    // tells an unset TZ from one set to an empty string.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace

TEST(Time, FileTimeToSystemTimeKnownInstants) {
  struct Case {
    ULONGLONG value;
    const char* expected;
  } cases[] = {
      {0, "1601-01-01 00:00:00.000 dow1"},
      {116444736000000000ull, "1970-01-01 00:00:00.000 dow4"},            // the Unix epoch
      {125911584000000000ull + 9999ull, "2000-01-01 00:00:00.000 dow6"},  // below a millisecond is dropped
      {126896543999990000ull, "2003-02-13 23:59:59.999 dow4"},
  };
  for (const Case& c : cases) {
    FILETIME ft = filetime(c.value);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << c.value;
    EXPECT_EQ(text(st), c.expected) << c.value;
  }
  // The calendar ends with the year 30827, as on the device.
  SYSTEMTIME last{30827, 12, 0, 31, 23, 59, 59, 999};
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&last, &ft));
  SYSTEMTIME st{};
  EXPECT_TRUE(FileTimeToSystemTime(&ft, &st));
  // The first value is 10000 units, one millisecond, past the last valid instant; the last two
  // have the top bit set.
  const ULONGLONG beyond_values[] = {value_of(ft) + 10000, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, ~0ull};
  for (ULONGLONG beyond : beyond_values) {
    FILETIME too_far = filetime(beyond);
    // Recognizable values go in first, so a year still equal to 1 shows that the failed call did
    // not write it.
    st = SYSTEMTIME{1, 2, 3, 4, 5, 6, 7, 8};
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&too_far, &st)) << beyond;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(st.wYear, 1);
  }
}

TEST(Time, SystemTimeRoundTripsAndValidation) {
  const SYSTEMTIME good[] = {
      {1601, 1, 1, 1, 0, 0, 0, 0}, {2000, 2, 2, 29, 12, 34, 56, 789},   {2024, 12, 2, 31, 23, 59, 59, 999},
      {2100, 3, 1, 1, 0, 0, 0, 1}, {30827, 12, 0, 31, 23, 59, 59, 999},
  };
  for (const SYSTEMTIME& s : good) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&s, &ft)) << text(s);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    SYSTEMTIME expected = s;
    expected.wDayOfWeek = back.wDayOfWeek;  // ignored on the way in, computed on the way out
    EXPECT_EQ(text(back), text(expected));
  }
  // The day of the week comes out right whatever the caller put in.
  SYSTEMTIME sunday{2026, 12, 5, 20, 0, 0, 0, 0};
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&sunday, &ft));
  SYSTEMTIME back{};
  FileTimeToSystemTime(&ft, &back);
  // 20 December 2026 went in as day 5 and comes out as 0, Sunday.
  EXPECT_EQ(back.wDayOfWeek, 0);

  // Each row breaks one rule: for example, 1900 has no 29 February, being divisible by 100 but not
  // by 400.
  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0},  {2001, 0, 0, 1, 0, 0, 0, 0},  {2001, 13, 0, 1, 0, 0, 0, 0},
      {1900, 2, 0, 29, 0, 0, 0, 0},   {2001, 4, 0, 31, 0, 0, 0, 0}, {2001, 1, 0, 0, 0, 0, 0, 0},
      {2001, 1, 0, 1, 24, 0, 0, 0},   {2001, 1, 0, 1, 0, 60, 0, 0}, {2001, 1, 0, 1, 0, 0, 60, 0},
      {2001, 1, 0, 1, 0, 0, 0, 1000}, {30828, 1, 0, 1, 0, 0, 0, 0},
  };
  for (const SYSTEMTIME& s : bad) {
    FILETIME out{123, 456};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&s, &out)) << text(s);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(out.dwLowDateTime, 123u);
  }
}

TEST(Time, LocalFileTimeFollowsHostZoneAndDaylightSaving) {
  // Five hours behind UTC, four from the second Sunday in March to the first Sunday in November.
  ZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
  const ULONGLONG hour = 36000000000ull;
  struct Case {
    SYSTEMTIME utc;
    int offset_hours;
  } cases[] = {{{2021, 1, 0, 15, 12, 0, 0, 0}, -5}, {{2021, 7, 0, 15, 12, 0, 0, 0}, -4}};
  for (const Case& c : cases) {
    FILETIME utc{}, local{}, back{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // The unsigned difference wraps when local time is behind; the cast makes it negative,
    // -180000000000 for January.
    EXPECT_EQ(static_cast<long long>(value_of(local) - value_of(utc)), c.offset_hours * static_cast<long long>(hour));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(value_of(back), value_of(utc));
  }
  // Now: the local clock agrees with the system clock moved into the zone.
  SYSTEMTIME system{}, local_now{};
  GetSystemTime(&system);
  GetLocalTime(&local_now);
  FILETIME a{}, b{}, c{};
  ASSERT_TRUE(SystemTimeToFileTime(&system, &a));
  ASSERT_TRUE(FileTimeToLocalFileTime(&a, &b));
  ASSERT_TRUE(SystemTimeToFileTime(&local_now, &c));
  long long skew = static_cast<long long>(value_of(c) - value_of(b));
  // The two clocks are read one after the other, so up to two seconds may lie between them.
  EXPECT_LT(std::llabs(skew), 2 * 10000000ll);
}

TEST(Time, SystemTimeIsNow) {
  SYSTEMTIME st{};
  GetSystemTime(&st);
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // 11644473600 is the number of seconds from 1601 to 1970, the Unix epoch's count above divided
  // by 10000000.
  long long unix_seconds = static_cast<long long>(value_of(ft) / 10000000ull) - 11644473600ll;
  EXPECT_LT(std::llabs(unix_seconds - static_cast<long long>(std::time(nullptr))), 2);
}

// In the last two cases the low halves alone would give the opposite order: 0x100000000 has high 1
// and low 0.
TEST(Time, CompareFileTimeUsesBothHalves) {
  struct Case {
    ULONGLONG a, b;
    LONG expected;
  } cases[] = {
      {1, 1, 0}, {1, 2, -1}, {2, 1, 1}, {0x100000000ull, 0xFFFFFFFFull, 1}, {0xFFFFFFFFull, 0x100000000ull, -1}};
  for (const Case& c : cases) {
    FILETIME a = filetime(c.a), b = filetime(c.b);
    EXPECT_EQ(CompareFileTime(&a, &b), c.expected) << c.a << " vs " << c.b;
  }
}

namespace {
int advances = 0;
void count_advance() { ++advances; }
}  // namespace

TEST(Clock, ManualClockMovesOnlyWhenAdvanced) {
  // If the test runs again in one process, a second registration would count each advance twice
  // and break the check for before + 1.
  static bool listening = false;  // listeners stay for the life of the process
  if (!listening) kernel_clock::on_advance(count_advance);
  listening = true;
  halvane_testing::use_manual_clock(1000);
  EXPECT_TRUE(kernel_clock::is_manual());
  EXPECT_EQ(GetTickCount(), 1000u);
  int before = advances;
  halvane_testing::advance_clock(250);
  EXPECT_EQ(GetTickCount(), 1250u);
  EXPECT_EQ(advances, before + 1);
  // Sleeping must not move the manual tick.
  Sleep(20);
  EXPECT_EQ(GetTickCount(), 1250u);
  // The tick wraps like the device's 32-bit counter.
  halvane_testing::use_manual_clock(0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which leaves 0x10 in 32 bits.
  halvane_testing::advance_clock(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);

  halvane_testing::use_real_clock();
  EXPECT_FALSE(kernel_clock::is_manual());
  DWORD start = GetTickCount();
  Sleep(30);
  // Unsigned subtraction stays right even if the tick wraps during the sleep.
  DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 25u);
  EXPECT_LT(elapsed, 5000u);
}
