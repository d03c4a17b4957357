/*
 * Starts, ends and opens programs through CreateProcessW and ShellExecuteExW on a temporary device
 * directory. A typical test copies the child program built with the tests onto the device, starts
 * it by its device path, and judges the outcome by the exit code, the report in \temp\child.txt
 * and the last line of the launch journal. The device has to exist before a program is installed,
 * and the child has to have ended before its report is read. Handles returned by a start belong to
 * the test, which closes them.
 */
#include <platform/kernel.h>
#include <platform/registry.h>
#include <platform/shell.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using halvane_testing::TempDevice;

namespace {

// In milliseconds, for waits that should succeed. A wait returns once the handle is signalled, so
// the large limit costs time on failure alone.
constexpr DWORD kPatience = 20000;

std::vector<std::string> journal_lines(const TempDevice& dev) {
  std::istringstream in(dev.read_file("\\.platform\\launch.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The journal line without its time stamp.
std::string last_entry(const TempDevice& dev) {
  auto lines = journal_lines(dev);
  if (lines.empty()) return "";
  // Cuts after the first tab. A line with no tab comes back whole, because npos + 1 wraps round to
  // 0.
  return lines.back().substr(lines.back().find('\t') + 1);
}

void install_child(const TempDevice& dev, const std::string& device_path) {
  std::filesystem::path target = dev.host_path(device_path);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(HALVANE_TEST_CHILD, target, std::filesystem::copy_options::overwrite_existing);
}

void set_default(HKEY root, const std::u16string& key, const std::u16string& value) {
  HKEY k = nullptr;
  // ASSERT_EQ leaves just this helper, not the test that called it; the failure is still recorded.
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  // The empty name addresses the key's default value. The size is in bytes and includes the
  // terminator: "txtfile" takes (7 + 1) * 2 = 16.
  RegSetValueExW(k, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(k);
}

}  // namespace

TEST(Process, MissingProgramIsJournalledAndFails) {
  TempDevice dev;
  // Present on the device but plain text inside, so the start has to fail on the content and give
  // a different error from a missing file.
  dev.write_file("\\Windows\\fake.exe", "MZ not for this host");
  struct Case {
    const char16_t* program;
    DWORD error;
    const char* entry;
  };
  for (const Case& c : {Case{u"\\Windows\\ctlpnl.exe", ERROR_FILE_NOT_FOUND,
                             "CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,0\tnot found"},
                        Case{u"\\Windows\\fake.exe", ERROR_BAD_FORMAT,
                             "CreateProcess\t\\Windows\\fake.exe\tcplmain.cpl,0\tnot a program of this host"}}) {
    PROCESS_INFORMATION info{};
    WCHAR command[] = u"cplmain.cpl,0";
    // Cleared so that an error left from the round before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(c.program, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(last_entry(dev), c.entry);
  }
}

TEST(Process, RunsOurProgramWithTheDeviceEnvironment) {
  TempDevice dev;
  install_child(dev, "\\Program Files\\Child\\child.exe");
  WCHAR command[] = u"hello world";
  PROCESS_INFORMATION info{};
  // Forward slashes and changed letter case are deliberate. The journal is expected to show
  // backslashes but the case as typed, while the child reports its module under the name it was
  // installed with.
  ASSERT_TRUE(CreateProcessW(u"/program files/child/CHILD.EXE", command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, kPatience), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  std::string report = dev.read_file("\\temp\\child.txt");
  // argc=2 shows that the command line arrives as one argument, its space included, and is not
  // split into words.
  EXPECT_NE(report.find("argc=2\nargument=hello world\n"), std::string::npos) << report;
  EXPECT_NE(report.find("module=\\Program Files\\Child\\child.exe\n"), std::string::npos) << report;
  EXPECT_NE(report.find("own=\\Program Files\\Child\\child.exe\n"), std::string::npos) << report;
  // The stand-in library is found where it was built.
  std::string library_dir = std::filesystem::path(HALVANE_TEST_CHILD).parent_path().string();
  EXPECT_NE(report.find("libraries=" + library_dir), std::string::npos) << report;
  EXPECT_EQ(last_entry(dev), "CreateProcess\t\\program files\\child\\CHILD.EXE\thello world\tstarted " +
                                 std::to_string(info.dwProcessId));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST(Process, TerminateEndsAnotherProcessWithTheGivenCode) {
  TempDevice dev;
  install_child(dev, "\\Windows\\child.exe");
  WCHAR command[] = u"sleep";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(
      CreateProcessW(u"\\Windows\\child.exe", command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(info.hProcess, 9));
  // Waits on the thread handle this time: the end of the process has to signal that one too.
  EXPECT_EQ(WaitForSingleObject(info.hThread, kPatience), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 9u);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST(Process, ChildrenNobodyWaitsForAreReaped) {
  TempDevice dev;
  install_child(dev, "\\Windows\\child.exe");
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(
      CreateProcessW(u"\\Windows\\child.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // An ended process keeps its /proc entry until its parent has waited for it, so the entry's
  // absence proves the reaping. The path is built now because info is passed again in the loop.
  std::string proc = "/proc/" + std::to_string(info.dwProcessId);
  // Once it has ended, the next start lays it to rest.
  for (int i = 0; i < 2000 && std::filesystem::exists(proc); ++i) {
    // Up to 2000 rounds of 10 ms, about 20 seconds. The program named is missing, so the call adds
    // no child of its own yet still gives the platform its chance to reap.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CreateProcessW(u"\\Windows\\missing.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info);
  }
  EXPECT_FALSE(std::filesystem::exists(proc));
}

TEST(Process, TerminateCurrentRunsNoDestructors) {
  auto child = halvane_testing::run_in_child([] {
    std::atexit([] { std::fputs("atexit ran", stdout); });
    struct Noisy {
      ~Noisy() { std::fputs("destructor ran", stdout); }
    } noisy;
    std::fputs("before\n", stdout);
    // Needed because an end without exit handlers also skips flushing the stdio buffers, and this
    // line would be lost.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
  });
  EXPECT_EQ(child.exit_code, 3);
  EXPECT_EQ(child.output, "before\n");
}

// How a program's start is measured: with HALVANE_EXIT_AT_FIRST_FRAME=1 it ends with 0 once the
// thread that painted its window has nothing left to do, not at the first paint; without it, it
// runs on.
TEST(Process, EndsAtItsFirstCompleteFrameWhenAsked) {
  TempDevice dev;
  for (const bool asked : {true, false}) {
    // A file of each round's own, so that the second round never reads the first one's lines.
    const std::string output = dev.host_path(asked ? "\\temp\\asked.log" : "\\temp\\plain.log");
    // Set just while the program is started, so the first round's child inherits it and the
    // second's does not.
    if (asked) ::setenv("HALVANE_EXIT_AT_FIRST_FRAME", "1", 1);
    halvane_testing::BackgroundProgram child(HALVANE_TEST_CHILD, {"window"}, output);
    ::unsetenv("HALVANE_EXIT_AT_FIRST_FRAME");
    ASSERT_TRUE(child.wait_for_output("paint 2")) << child.output();
    if (asked) {
      ASSERT_TRUE(child.wait_for_output("first frame complete")) << child.output();
      EXPECT_EQ(child.output(), "paint 1\npaint 2\nfirst frame complete (active window: class \"ChildWindow\")\n");
      for (int i = 0; i < 500 && child.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(child.running());
    } else {
      // Gives a program that would wrongly end by itself the time to do so before the check.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(child.running());
      EXPECT_EQ(child.output(), "paint 1\npaint 2\n");
    }
  }
}

TEST(ShellExecute, StartsProgramsShortcutsAndAssociatedDocuments) {
  TempDevice dev;
  install_child(dev, "\\Windows\\child.exe");
  dev.write_file("\\Windows\\Start Menu\\Programs\\Child.lnk",
                 "23#\"\\Windows\\child.exe\" -s?\\Windows\\child.exe,-1");
  dev.write_file("\\Windows\\Start Menu\\Programs\\Word.lnk", "17#:MSPocketWord");
  // Shortcuts are written in the system code page: 0xFC is u-umlaut there.
  install_child(dev,
                "\\Programme\\Pr\xC3\xBC"
                "fung\\child.exe");
  // The literals are split after the u-umlaut because a hex escape takes in the hex digits that
  // follow, and the f of "fung" is one. The installed path holds the letter as the UTF-8 bytes C3
  // BC, the shortcut as the single byte FC.
  dev.write_file("\\Windows\\Start Menu\\Programs\\Umlaut.lnk",
                 "30#\"\\Programme\\Pr\xFC"
                 "fung\\child.exe\" -u");
  dev.write_file("\\My Documents\\note.txt", "note");
  dev.write_file("\\My Documents\\picture.xyz", "?");
  // The lookup goes from .txt to txtfile and on to its open command, where %1 becomes the
  // document's path. No key is made for .xyz, hence "no association" for the picture.
  set_default(HKEY_CLASSES_ROOT, u".txt", u"txtfile");
  set_default(HKEY_CLASSES_ROOT, u"txtfile\\shell\\open\\command", u"child.exe -open %1");

  struct Case {
    const char16_t* file;
    const char16_t* parameters;
    bool started;
    const char* argument;  // what the program was given
    const char* entry;     // the journal line's file, parameters and beginning of its result
  };
  // Bare names are journalled under \Windows. The folder in the last row is handed to
  // \Windows\fexplore.exe, which this device lacks, so its entry names the program that was not
  // found.
  const Case cases[] = {
      {u"child.exe", u"a b", true, "a b", "open\t\\Windows\\child.exe\ta b\tstarted"},
      {u"\\Windows\\Start Menu\\Programs\\Child.lnk", u"", true, "-s",
       "open\t\\Windows\\Start Menu\\Programs\\Child.lnk\t\tstarted"},
      {u"\\My Documents\\note.txt", nullptr, true, "-open \\My Documents\\note.txt",
       "open\t\\My Documents\\note.txt\t\tstarted"},
      {u"\\My Documents\\picture.xyz", nullptr, false, nullptr, "open\t\\My Documents\\picture.xyz\t\tno association"},
      {u"\\Windows\\Start Menu\\Programs\\Umlaut.lnk", u"", true, "-u",
       "open\t\\Windows\\Start Menu\\Programs\\Umlaut.lnk\t\tstarted"},
      {u"\\Windows\\Start Menu\\Programs\\Word.lnk", nullptr, false, nullptr,
       "open\t\\Windows\\Start Menu\\Programs\\Word.lnk\t\tshortcut to a command name"},
      {u"iexplore.exe", u"http://example.org", false, nullptr,
       "open\t\\Windows\\iexplore.exe\thttp://example.org\tnot found"},
      {u"/my documents", nullptr, false, nullptr, "open\t\\my documents\t\tnot found via \\Windows\\fexplore.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Otherwise the report of an earlier round could satisfy this one.
    std::filesystem::remove(dev.host_path("\\temp\\child.txt"));
    SHELLEXECUTEINFOW info{};
    info.cbSize = 60;
    // Asks for the process handle that the wait below needs; the caller then has to close it.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = c.file;
    info.lpParameters = c.parameters;
    info.nShow = SW_SHOWNORMAL;
    EXPECT_EQ(ShellExecuteExW(&info), c.started ? TRUE : FALSE);
    // rfind at position 0 is a prefix test, so whatever follows "started" is left open.
    EXPECT_EQ(last_entry(dev).rfind(c.entry, 0), 0u) << last_entry(dev);
    if (!c.started) {
      EXPECT_LE(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
      EXPECT_EQ(info.hProcess, nullptr);
      continue;
    }
    EXPECT_GT(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, kPatience), WAIT_OBJECT_0);
    CloseHandle(info.hProcess);
    EXPECT_NE(dev.read_file("\\temp\\child.txt").find("argument=" + std::string(c.argument) + "\n"), std::string::npos)
        << dev.read_file("\\temp\\child.txt");
  }
}
