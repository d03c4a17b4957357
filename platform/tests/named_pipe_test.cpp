// Named pipes in the device folder. The device's file system holds only files and folders, but
// the host folder may hold a pipe where an item leads. Opening one for reading waits until a
// writer comes, which never happens: every reader of device files must refuse it at once.
#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/shell.h>
#include <platform/shellapi.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include "kernel/resources.h"

using halvane_testing::TempDevice;

namespace {

// What ShellExecuteEx answered, and the result its journal line gives.
std::string shell_execute(const TempDevice& dev, const char16_t* file) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpVerb = u"open";
  info.lpFile = file;
  const BOOL started = ShellExecuteExW(&info);
  const DWORD error = GetLastError();
  std::string journal = halvane_testing::launch_journal(dev);
  if (!journal.empty() && journal.back() == '\n') journal.pop_back();
  return std::string(started ? "started " : "refused ") + std::to_string(error) + ", " +
         journal.substr(journal.rfind('\t') + 1);
}

}  // namespace

// Each reader of the device's files, given a pipe, answers as for a file it cannot use, and does
// so at once: each runs in a child process that fails the case when it waits.
TEST(NamedPipes, EveryReaderOfDeviceFilesRefusesThemWithoutWaiting) {
  TempDevice dev;
  const char* const pipes[] = {"\\Windows\\pipe.exe", "\\Windows\\pipe.dll", "\\My Documents\\pipe.txt",
                               "\\My Documents\\pipe.lnk"};
  for (const char* pipe : pipes) ASSERT_EQ(::mkfifo(dev.host_path(pipe).c_str(), 0644), 0) << pipe;
  const std::string program = dev.host_path("\\Windows\\pipe.exe");

  struct Case {
    const char* what;
    std::function<std::string()> read;
    const char* answer;
  };
  const Case cases[] = {
      {"CreateFile",
       [] {
         HANDLE file = CreateFileW(u"\\My Documents\\pipe.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   0, nullptr);
         return std::to_string(file == INVALID_HANDLE_VALUE) + " " + std::to_string(GetLastError());
       },
       "1 5"},
      {"resources of a module's file",
       [&] {
         return std::to_string(resources::first_in_file(program, resources::icon).has_value()) +
                std::to_string(resources::find_in_file(program, resources::icon, 1).has_value()) +
                std::to_string(resources::find_typed_in_file(program, u"CEUX", u"HI_RES_AWARE").has_value());
       },
       "000"},
      {"the icon of a program",
       [] {
         SHFILEINFOW info{};
         SHGetFileInfoW(u"\\Windows\\pipe.exe", 0, &info, sizeof info, SHGFI_ICON | SHGFI_SYSICONINDEX);
         const bool icon = info.hIcon != nullptr;
         if (info.hIcon) DestroyIcon(info.hIcon);
         return std::to_string(info.iIcon) + " " + std::to_string(icon);
       },
       "2 1"},
      {"a library as a data file",
       [] {
         HMODULE module = LoadLibraryExW(u"\\Windows\\pipe.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
         if (module) FreeLibrary(module);
         return std::to_string(module != nullptr);
       },
       "0"},
      {"a shortcut's target",
       [] {
         WCHAR target[MAX_PATH];
         return std::to_string(SHGetShortcutTarget(u"\\My Documents\\pipe.lnk", target, MAX_PATH));
       },
       "0"},
      {"starting a program", [&] { return shell_execute(dev, u"\\Windows\\pipe.exe"); },
       "refused 11, not a program of this host"},
      {"opening a document", [&] { return shell_execute(dev, u"\\My Documents\\pipe.txt"); },
       "refused 1155, no association"},
      {"opening a shortcut", [&] { return shell_execute(dev, u"\\My Documents\\pipe.lnk"); },
       "refused 11, unreadable shortcut"},
      {"copying", [] { return std::to_string(CopyFileW(u"\\My Documents\\pipe.txt", u"\\temp\\copy.txt", TRUE)); },
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const halvane_testing::ChildResult child = halvane_testing::run_in_child(
        [&] {
          std::fputs(c.read().c_str(), stdout);
          return 0;
        },
        10000);
    EXPECT_FALSE(child.timed_out) << "waited on the pipe";
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(child.output, c.answer);
  }
  EXPECT_FALSE(dev.exists("\\temp\\copy.txt"));
}
