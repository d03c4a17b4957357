/*
 * Holds files open without sharing in a forked child, so that a test can meet files in use by
 * another process. The child opens them, sets one named event and waits for a second; the parent's
 * constructor returns once the first is set, the child has ended or the wait runs out. release()
 * sets the second event and reaps the child. The event names are fixed, so two holders alive at
 * once would share them.
 */
#include <platform/testing.h>

#include <platform/files.h>
#include <platform/kernel.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvane_testing {

namespace {

constexpr char16_t kHeldEvent[] = u"halvane_testing FileHolder held";
// Generous: the machine may be loaded and the sanitizers slow the child down.
constexpr DWORD kHeldWaitMs = 20000;

}  // namespace

FileHolder::FileHolder(const std::vector<std::u16string>& device_paths, uint32_t hold_ms) {
  const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, kHeldEvent);
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent);
  // These are manual-reset events that may still exist, set, from an earlier holder; the waits
  // would then end at once.
  ResetEvent(held);
  ResetEvent(release);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    std::vector<HANDLE> files;
    for (const std::u16string& path : device_paths) {
      const HANDLE file =
          CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      // One file that cannot be opened ends the child before it signals, so held_ stays false.
      if (file == INVALID_HANDLE_VALUE) ::_exit(1);
      files.push_back(file);
    }
    // By name: the events are the device's, not handles of the parent.
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, kHeldEvent));
    // hold_ms limits the hold even if release() is never called.
    WaitForSingleObject(CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent), hold_ms);
    for (HANDLE file : files) CloseHandle(file);
    ::_exit(0);
  }
  // Until the child holds the files, or gave up.
  for (DWORD waited = 0; pid_ > 0 && !held_ && waited < kHeldWaitMs; waited += 10) {
    held_ = WaitForSingleObject(held, 10) == WAIT_OBJECT_0;
    int status = 0;
    // The child is reaped here, so pid_ is cleared to keep release() from waiting for it again.
    if (!held_ && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
  }
  CloseHandle(held);
  CloseHandle(release);
}

FileHolder::~FileHolder() { release(); }

// True only if the files were really held and the child exited with 0. A second call finds pid_ at
// -1 and returns false.
bool FileHolder::release() {
  if (pid_ <= 0) return false;
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent);
  SetEvent(release);
  CloseHandle(release);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return held_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace halvane_testing
