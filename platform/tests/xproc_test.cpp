// Windows of other processes of the device, with real forked processes on both sides.
#include <gtest/gtest.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "xproc/xproc.h"

namespace {

using Clock = std::chrono::steady_clock;
using halvane_testing::TempDevice;

// A forked process that tells its parent its window handles through a pipe.
class Peer {
 public:
  explicit Peer(const std::function<int(int ready_fd)>& body) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      int code = body(fds[1]);
      ::_exit(code);
    }
    ::close(fds[1]);
    ready_ = fds[0];
  }
  ~Peer() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(ready_);
  }

  // The handle the peer announced, or null when it did not within the time-out.
  HWND ready(int timeout_ms = 5000) {
    pollfd p{ready_, POLLIN, 0};
    HWND hwnd = nullptr;
    if (::poll(&p, 1, timeout_ms) == 1 && ::read(ready_, &hwnd, sizeof hwnd) == sizeof hwnd) return hwnd;
    return nullptr;
  }
  // The exit code, -1 when it did not end in time (it is then killed).
  int wait(int timeout_ms = 5000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  pid_t pid() const { return pid_; }

  static void announce(int fd, HWND hwnd) {
    [[maybe_unused]] ssize_t n = ::write(fd, &hwnd, sizeof hwnd);
  }
  static void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Handles messages until `done` or the time-out; answers `done()`.
  static bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  bool reaped_ = false;
};

struct Received {
  std::vector<UINT> messages;
  std::vector<WPARAM> wparams;
  ULONG_PTR tag = 0;
  DWORD size = 0;
  std::string bytes;
};
Received received;

LRESULT CALLBACK recording_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA || message == WM_WININICHANGE || message == WM_ACTIVATE || message >= WM_USER) {
    received.messages.push_back(message);
    received.wparams.push_back(wparam);
  }
  if (message == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    received.tag = cds->dwData;
    received.size = cds->cbData;
    received.bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    return 77;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND make_window(const char16_t* class_name, const char16_t* title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = class_name;
  RegisterClassW(&wc);
  return CreateWindowExW(0, class_name, title, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

bool seen(UINT message, WPARAM wparam) {
  for (size_t i = 0; i < received.messages.size(); ++i)
    if (received.messages[i] == message && received.wparams[i] == wparam) return true;
  return false;
}

std::u16string class_of(HWND hwnd) {
  char16_t buffer[64];
  int n = GetClassNameW(hwnd, buffer, 64);
  return std::u16string(buffer, static_cast<size_t>(n));
}

std::u16string text_of(HWND hwnd) {
  char16_t buffer[64];
  int n = GetWindowTextW(hwnd, buffer, 64);
  return std::u16string(buffer, static_cast<size_t>(n));
}

class CrossProcess : public ::testing::Test {
 protected:
  // Other tests of this program put hooks of their own in place.
  void SetUp() override { xproc::install_hooks(); }
};

TEST_F(CrossProcess, FindWindowAndCopyDataHandOver) {
  TempDevice device;
  // As the second start of a program hands its command line to the first.
  const std::u16string command_line = u"Halvane.exe /open \"\\My Documents\\n\u00e4me.txt\"";
  HWND first = make_window(u"XprocReceiver", u"First");
  ASSERT_NE(first, nullptr);
  received = {};
  // Forked after the window exists: the child must not take its copy of it for a window of its own.
  Peer second([&](int) {
    HWND target = nullptr;
    if (!Peer::pump_until([&] { return (target = FindWindowW(u"xprocReceiver", nullptr)) != nullptr; })) return 10;
    if (target != first || IsWindow(target)) return 14;
    if (class_of(target) != u"XprocReceiver" || text_of(target) != u"First") return 11;
    if (FindWindowW(nullptr, u"First") != target || FindWindowW(u"XprocReceiver", u"Other") != nullptr) return 12;
    COPYDATASTRUCT cds{0, static_cast<DWORD>((command_line.size() + 1) * sizeof(char16_t)),
                       const_cast<char16_t*>(command_line.c_str())};
    return SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) == 77 ? 0 : 13;
  });
  EXPECT_EQ(second.wait(), 0);
  ASSERT_EQ(received.messages, std::vector<UINT>{WM_COPYDATA});
  EXPECT_EQ(received.tag, 0u);
  ASSERT_EQ(received.size, (command_line.size() + 1) * sizeof(char16_t));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(received.bytes.data())), command_line);
  DestroyWindow(first);
}

TEST_F(CrossProcess, EnumWindowsSeesLivePeersOnly) {
  TempDevice device;
  Peer other([](int ready) {
    HWND a = make_window(u"XprocEnumOther", u"Other A");
    // Owned by A, as a form opened from a main form is.
    HWND b = CreateWindowExW(0, u"XprocEnumOther", u"Other B", 0, 0, 0, 1, 1, a, nullptr, nullptr, nullptr);
    Peer::announce(ready, a);
    Peer::announce(ready, b);
    Peer::pump_until([] { return false; }, 20000);
    return IsWindow(b) ? 0 : 1;
  });
  HWND theirs = other.ready(), their_owned = other.ready();
  ASSERT_NE(theirs, nullptr);
  ASSERT_NE(their_owned, nullptr);
  HWND mine = make_window(u"XprocEnumMine", u"Mine");

  auto windows = [] {
    std::vector<HWND> all;
    EnumWindows([](HWND h, LPARAM p) { return reinterpret_cast<std::vector<HWND>*>(p)->push_back(h), TRUE; },
                reinterpret_cast<LPARAM>(&all));
    std::vector<std::u16string> mine_and_theirs;
    for (HWND h : all) {
      auto c = class_of(h);
      if (c.rfind(u"XprocEnum", 0) == 0) mine_and_theirs.push_back(c + u":" + text_of(h));
    }
    std::sort(mine_and_theirs.begin(), mine_and_theirs.end());
    return mine_and_theirs;
  };
  EXPECT_EQ(windows(), (std::vector<std::u16string>{u"XprocEnumMine:Mine", u"XprocEnumOther:Other A",
                                                    u"XprocEnumOther:Other B"}));
  // The owner of another process's window is known, so that a search can pass owned windows over.
  EXPECT_EQ(GetParent(their_owned), theirs);
  EXPECT_EQ(GetParent(theirs), nullptr);
  // Handles never collide between processes.
  EXPECT_NE(theirs, mine);
  EXPECT_FALSE(IsWindow(theirs));

  // A visitor that answers FALSE stops the walk.
  int visited = 0;
  EnumWindows([](HWND, LPARAM p) { return ++*reinterpret_cast<int*>(p), FALSE; }, reinterpret_cast<LPARAM>(&visited));
  EXPECT_EQ(visited, 1);

  other.kill();
  auto start = Clock::now();
  EXPECT_EQ(windows(), std::vector<std::u16string>{u"XprocEnumMine:Mine"});
  EXPECT_EQ(class_of(theirs), u"");
  EXPECT_EQ(text_of(theirs), u"");
  EXPECT_EQ(GetParent(their_owned), nullptr);
  COPYDATASTRUCT cds{1, 0, nullptr};
  EXPECT_EQ(SendMessageW(theirs, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_FALSE(PostMessageW(theirs, WM_USER, 0, 0));
  EXPECT_FALSE(SetForegroundWindow(theirs));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(device.exists("\\.platform\\processes\\" + std::to_string(other.pid())));
  DestroyWindow(mine);
}

TEST_F(CrossProcess, SenderSurvivesAPeerKilledWhileHandlingTheMessage) {
  TempDevice device;
  Peer stuck([](int ready) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_COPYDATA) std::this_thread::sleep_for(std::chrono::seconds(30));
      return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"XprocStuck";
    RegisterClassW(&wc);
    Peer::announce(ready, CreateWindowExW(0, u"XprocStuck", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    Peer::pump_until([] { return false; }, 30000);
    return 0;
  });
  HWND target = stuck.ready();
  ASSERT_NE(target, nullptr);
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(stuck.pid(), SIGKILL);
  });
  auto start = Clock::now();
  char16_t text[] = u"x";
  COPYDATASTRUCT cds{0, sizeof text, text};
  EXPECT_EQ(SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  killer.join();
}

TEST_F(CrossProcess, BroadcastPostAndForegroundReachAnotherProcess) {
  TempDevice device;
  Peer other([](int ready) {
    received = {};
    HWND mine = make_window(u"XprocListener", u"Listener");
    Peer::announce(ready, mine);
    // Stays until told the foreground answer arrived: leaving as soon as it is foreground
    // could close the socket before the answer is sent.
    bool ok = Peer::pump_until([&] {
      return seen(WM_WININICHANGE, 0xF2) && seen(WM_USER + 5, 7) && GetForegroundWindow() == mine &&
             seen(WM_USER + 6, 0);
    });
    return ok ? 0 : 1;
  });
  HWND theirs = other.ready();
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(FindWindowW(u"XprocListener", u"Listener"), theirs);
  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0));
  EXPECT_TRUE(PostMessageW(theirs, WM_USER + 5, 7, 0));
  EXPECT_TRUE(SetForegroundWindow(theirs));
  EXPECT_TRUE(PostMessageW(theirs, WM_USER + 6, 0, 0));
  EXPECT_EQ(other.wait(), 0);
}

}  // namespace
