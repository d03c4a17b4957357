/*
 * Checks the log that get_log() returns, which a registry value switches on and off and which
 * writes UTF-16 text beside the program file. Each test sets the switch, calls get_log() and
 * compares the whole file byte for byte. The module path and the current log outlive a single
 * test, so the fixture sets the path, fetches the log once to drop an older sink, and clears the
 * path afterwards.
 */
#include <base/io/Log.h>

#include <base/io/Registry.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using halvane_testing::TempDevice;

namespace {

const char kLogFile[] = "\\Program Files\\Halvane\\Halvane.exe.txt";

// ASSERT_TRUE needs a function returning void. When it fails it leaves only this helper, and the
// calling test goes on.
void set_log_switch(DWORD value) {
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", value));
}

// What a log file holds for the given text: the byte-order mark and UTF-16 little-endian.
std::string utf16_file(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    // Low byte first: U+00E9 is written as E9 00.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
    dev_.write_file("\\Program Files\\Halvane\\Halvane.exe", "");
    get_log();  // the switch is absent here: whatever an earlier test left is replaced
  }
  void TearDown() override { halvane_testing::set_module_path(u""); }
  TempDevice dev_;
};

}  // namespace

TEST_F(LogTest, AbsentSwitchWritesNothing) {
  get_log().write_text(u"hidden\n").flush();
  EXPECT_FALSE(dev_.exists(kLogFile));
}

TEST_F(LogTest, EachSwitchOnStartsAFreshFile) {
  set_log_switch(1);
  get_log().write_text(u"one\n");
  // Nothing was flushed by the test, so the text must reach the file as it is written.
  EXPECT_EQ(dev_.read_file(kLogFile), utf16_file(u"one\n"));

  set_log_switch(0);
  get_log().write_text(u"while off\n");
  EXPECT_EQ(dev_.read_file(kLogFile), utf16_file(u"one\n"));

  set_log_switch(1);
  get_log()
      .write_string(u"two ")
      .write_int(-5)
      .write_text(u" ")
      .write_long(1234567890L)
      .write_text(u" ")
      .write_bool(true)
      .write_text(u" ")
      .write_double(1.5)
      .write_text(u" ")
      .write_narrow("caf\xE9\n");
  // The earlier "one" is gone because switching on again starts the file anew. The double is
  // written with six decimals, and the 8-bit E9 arrives as U+00E9.
  EXPECT_EQ(dev_.read_file(kLogFile), utf16_file(u"two -5 1234567890 true 1.500000 caf\u00E9\n"));
}

TEST_F(LogTest, ReplacedSinkStaysUsableAndWritesNothing) {
  set_log_switch(1);
  Writer& stale = get_log();
  set_log_switch(0);
  // Fetching the log while the switch is off retires the first sink, so the reference held in
  // stale no longer belongs to the current log.
  get_log();
  set_log_switch(1);
  get_log().write_text(u"new\n");
  stale.write_text(u"stale\n").flush();
  EXPECT_EQ(dev_.read_file(kLogFile), utf16_file(u"new\n"));

  // Threads log while the switch flips under them.
  std::atomic<bool> stop{false};
  // There is no check on the text here; the threads only have to finish without a crash while
  // sinks are replaced under them.
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t)
    writers.emplace_back([&stop, t] {
      while (!stop) get_log().write_text(u"line ").write_int(t).write_text(u"\n");
    });
  for (int i = 0; i < 10; ++i) set_log_switch(i % 2);
  // Must come before the joins, since the writers loop until they see it.
  stop = true;
  for (auto& w : writers) w.join();
}

TEST_F(LogTest, FatalErrorWritesItsLineAndEndsTheProcess) {
  set_log_switch(1);
  get_log().write_text(u"before\n");
  // The child must end inside fatal_error() without unwinding: had the destructor of noisy run,
  // its message would appear in the child's output.
  auto child = halvane_testing::run_in_child([]() -> int {
    struct Noisy {
      ~Noisy() { std::fputs("destructor ran", stderr); }
    } noisy;
    fatal_error(u"CActiveScheduler::set_active()", u"Object 3 is already active");
  });
  EXPECT_EQ(child.exit_code, 3);
  EXPECT_EQ(child.output, "");
  // The line "before" is still there, so the fatal line was added to the running log and did not
  // start a fresh one.
  EXPECT_EQ(dev_.read_file(kLogFile),
            utf16_file(u"before\nGluck: Object 3 is already active @ CActiveScheduler::set_active()\n"));

  // With logging off the process must still end with the same exit code.
  set_log_switch(0);
  child = halvane_testing::run_in_child([]() -> int { fatal_error(u"Singleton::Singleton()", u"x"); });
  EXPECT_EQ(child.exit_code, 3);
}
