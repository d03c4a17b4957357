/*
 * Checks that one moment reads the same as a 64-bit count, as a FILETIME and as calendar fields,
 * including after copies and a refused value. The file record is then tested on a temporary
 * device, where its times reuse that type. The stopwatch test replaces the clock with a manual
 * one, so it has to put the real clock back at its end.
 */
#include <base/core/DateTime.h>
#include <base/core/Stopwatch.h>
#include <base/io/FileInfo.h>

#include <platform/files.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

namespace {

void expect_calendar(const SYSTEMTIME& t, int year, int month, int day, int hour, int minute, int second, int ms) {
  EXPECT_EQ(t.wYear, year);
  EXPECT_EQ(t.wMonth, month);
  EXPECT_EQ(t.wDay, day);
  EXPECT_EQ(t.wHour, hour);
  EXPECT_EQ(t.wMinute, minute);
  EXPECT_EQ(t.wSecond, second);
  EXPECT_EQ(t.wMilliseconds, ms);
}

TEST(DateTime, DefaultIsFileTimeZero) {
  DateTime time;
  expect_calendar(time.time, 1601, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(time.value, 0u);
  EXPECT_EQ(time.file_time.dwLowDateTime, 0u);
  EXPECT_EQ(time.file_time.dwHighDateTime, 0u);
}

TEST(DateTime, SetFileTime) {
  // 2009-02-13 23:31:30.123 UTC: 11644473600 s from 1601 to 1970, plus 1234567890.123 s.
  const uint64_t value = (11644473600ull + 1234567890ull) * 10000000ull + 1230000ull;
  // The count is split into its low and high 32 bits; the first cast drops the upper half.
  FILETIME file_time{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  DateTime time;
  ASSERT_TRUE(time.set_file_time(file_time));
  EXPECT_EQ(time.value, value);
  expect_calendar(time.time, 2009, 2, 13, 23, 31, 30, 123);
  // wDayOfWeek counts from Sunday as 0, so 5 is a Friday.
  EXPECT_EQ(time.time.wDayOfWeek, 5);

  DateTime copy;
  copy.assign(time);
  // Assigning an object to itself must leave its value intact.
  copy.assign(copy);
  EXPECT_EQ(copy.value, value);
  EXPECT_EQ(copy.time.wYear, 2009);

  // A file time beyond what the calendar can hold changes nothing.
  FILETIME huge{0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_FALSE(copy.set_file_time(huge));
  EXPECT_EQ(copy.value, value);
  EXPECT_EQ(copy.file_time.dwHighDateTime, file_time.dwHighDateTime);
  EXPECT_EQ(copy.time.wYear, 2009);
}

TEST(FileInfo, FilesFoldersAndMissingPaths) {
  halvane_testing::TempDevice device;
  device.write_file("\\My Documents\\note.txt", "hello");
  SYSTEMTIME before;
  GetLocalTime(&before);

  // The lookup must resolve the placeholder, accept a forward slash and ignore case, while path
  // keeps the spelling it was given.
  FileInfo file(u"%my_documents%/NOTE.txt");
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.path, u"%my_documents%/NOTE.txt");
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Written just now, in local time.
  EXPECT_EQ(file.written.time.wYear, before.wYear);
  EXPECT_EQ(file.written.time.wDay, before.wDay);
  EXPECT_NE(file.written.value, 0u);

  for (const char16_t* folder : {u"\\My Documents\\", u"%my_documents%/", u"\\Windows"}) {
    FileInfo info(folder);
    // The message copies three characters of the path, so a folder added here needs at least that
    // many.
    EXPECT_TRUE(info.exists()) << std::string(folder, folder + 3);
    EXPECT_NE(info.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }

  FileInfo missing(u"\\My Documents\\none.txt");
  EXPECT_FALSE(missing.exists());
  // All bits set includes the directory bit, so attributes mean something only once exists() has
  // been checked.
  EXPECT_EQ(missing.attributes, 0xFFFFFFFFu);
  EXPECT_EQ(missing.size, 0u);
  EXPECT_EQ(missing.written.value, 0u);
  EXPECT_EQ(missing.created.time.wYear, 1601);
  EXPECT_NE(missing.last_error, 0u);
}

TEST(Stopwatch, CountsSecondsOnTheTickClock) {
  halvane_testing::use_manual_clock(5000);
  Stopwatch watch;
  EXPECT_EQ(watch.elapsed(), 0.0);
  double since_start = seconds_since_start();
  // The clock ticks in milliseconds: 1500 ticks must read as 1.5 seconds.
  halvane_testing::advance_clock(1500);
  EXPECT_DOUBLE_EQ(watch.elapsed(), 1.5);
  EXPECT_DOUBLE_EQ(seconds_since_start() - since_start, 1.5);
  watch.restart();
  EXPECT_EQ(watch.elapsed(), 0.0);
  // Without this, later tests in the same process would run on a clock that stands still.
  halvane_testing::use_real_clock();
}

}  // namespace
