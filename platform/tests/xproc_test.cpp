// Windows of other processes of the device, with real forked processes on both sides.
#include <gtest/gtest.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/process_identity.h"
#include "xproc/xproc.h"

namespace {

using Clock = std::chrono::steady_clock;
using halvane_testing::run_in_child;
using halvane_testing::TempDevice;

// A forked process that tells its parent its window handles through a pipe.
class Peer {
 public:
  explicit Peer(const std::function<int(int ready_fd)>& body) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Output still in the stdio buffers would be copied into the child by fork and could be
    // printed twice.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // The child ends with _exit on whatever the body returns, so it never goes back into the
      // test runner and runs none of the exit handlers it inherited.
      int code = body(fds[1]);
      ::_exit(code);
    }
    ::close(fds[1]);
    // With the parent's write end closed, the child holds the last one. If it dies before
    // announcing anything, poll() reports the hang-up, read() returns 0 and ready() answers null
    // at once instead of waiting for the time-out.
    ready_ = fds[0];
  }
  ~Peer() {
    // Covers a test that left early and a wait() that timed out, since both leave reaped_ false. A
    // child already collected is skipped, because its process id may belong to another process by
    // then.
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
    // Takes exactly one handle per call. A peer that announces two windows is read with two calls,
    // in the order of its writes.
    if (::poll(&p, 1, timeout_ms) == 1 && ::read(ready_, &hwnd, sizeof hwnd) == sizeof hwnd) return hwnd;
    return nullptr;
  }
  // The exit code, -1 when it did not end in time (it is then killed).
  int wait(int timeout_ms = 5000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      // The peer may be inside SendMessageW to a window of this thread, which needs this loop to
      // handle the message. Blocking in waitpid instead would leave both processes waiting for
      // each other.
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reaped_ = true;
    // A peer ended by a signal also gives -1, so a crash cannot pass for exit code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  pid_t pid() const { return pid_; }
  bool running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  static void announce(int fd, HWND hwnd) { [[maybe_unused]] ssize_t n = ::write(fd, &hwnd, sizeof hwnd); }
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
    // The condition is tested before the clock, so one that already holds answers true without
    // handling a message. Peers that only have to stay alive pass a condition that is never true
    // and pump until the time-out or until they are killed.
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

// What recording_proc saw. messages and wparams grow together, so the same index in both describes
// one message; tag, size and bytes hold the latest WM_COPYDATA only.
struct Received {
  std::vector<UINT> messages;
  std::vector<WPARAM> wparams;
  ULONG_PTR tag = 0;
  DWORD size = 0;
  std::string bytes;
};
// A forked peer starts with a copy of this and the two diverge from there, so each side resets its
// own before it relies on the content.
Received received;

LRESULT CALLBACK recording_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Only messages the tests send on purpose are kept. Creation, painting and the like are left
  // out, so a test can compare the whole list with what it expects.
  if (message == WM_COPYDATA || message == WM_WININICHANGE || message == WM_ACTIVATE || message >= WM_USER) {
    received.messages.push_back(message);
    received.wparams.push_back(wparam);
  }
  if (message == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    received.tag = cds->dwData;
    received.size = cds->cbData;
    // The bytes are copied because lpData is valid only while the message is handled. The answer
    // 77 is a value DefWindowProcW would not give, so a sender that gets it knows this procedure
    // ran and its result travelled back.
    received.bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    return 77;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The window is top-level and has no WS_VISIBLE, so the searches in these tests have to find
// hidden windows as well. Registering the same class a second time fails and is ignored.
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
  // When the call fails it returns 0 and this gives an empty string, which is how the tests
  // recognise a window whose process is gone or cannot be trusted to answer. text_of works the
  // same way.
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
    // The search uses a lower-case first letter on purpose, as class names are compared without
    // regard to case. Each check in this body has its own exit code, so the number reported by
    // wait() tells which one failed.
    if (!Peer::pump_until([&] { return (target = FindWindowW(u"xprocReceiver", nullptr)) != nullptr; })) return 10;
    if (target != first) return 14;
    if (class_of(target) != u"XprocReceiver" || text_of(target) != u"First") return 11;
    if (FindWindowW(nullptr, u"First") != target || FindWindowW(u"XprocReceiver", u"Other") != nullptr) return 12;
    // The size is in bytes and includes the terminating null: 42 characters give (42 + 1) * 2 =
    // 86. The receiver needs that null, since the test rebuilds the string from a bare pointer.
    COPYDATASTRUCT cds{0, static_cast<DWORD>((command_line.size() + 1) * sizeof(char16_t)),
                       const_cast<char16_t*>(command_line.c_str())};
    return SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) == 77 ? 0 : 13;
  });
  EXPECT_EQ(second.wait(), 0);
  // wait() has pumped this thread's messages while the peer ran, so the record is complete here.
  // The comparison is of the whole list and also fails on a second delivery.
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
    // The order of the two announcements is the order in which the parent reads them: first the
    // owner, then the owned window.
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
      // Other windows of the device are filtered out by the class prefix, and the result is
      // sorted, so the test does not depend on the order of enumeration.
      if (c.rfind(u"XprocEnum", 0) == 0) mine_and_theirs.push_back(c + u":" + text_of(h));
    }
    std::sort(mine_and_theirs.begin(), mine_and_theirs.end());
    return mine_and_theirs;
  };
  EXPECT_EQ(windows(),
            (std::vector<std::u16string>{u"XprocEnumMine:Mine", u"XprocEnumOther:Other A", u"XprocEnumOther:Other B"}));
  // The owner of another process's window is known, so that a search can pass owned windows over.
  EXPECT_EQ(GetParent(their_owned), theirs);
  EXPECT_EQ(GetParent(theirs), nullptr);
  // Handles never collide between processes.
  EXPECT_NE(theirs, mine);

  // A visitor that answers FALSE stops the walk.
  int visited = 0;
  EnumWindows([](HWND, LPARAM p) { return ++*reinterpret_cast<int*>(p), FALSE; }, reinterpret_cast<LPARAM>(&visited));
  EXPECT_EQ(visited, 1);

  // kill() also collects the child, so from here on the process no longer exists at all. Each call
  // below has to fail by itself, and all of them together within two seconds.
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
  // The peer was ended by SIGKILL and could not remove its own entry, so its absence shows that
  // the entry of a dead process gets cleared by others.
  EXPECT_FALSE(device.exists("\\.platform\\processes\\" + std::to_string(other.pid())));
  DestroyWindow(mine);
}

TEST_F(CrossProcess, SenderSurvivesAPeerKilledWhileHandlingTheMessage) {
  TempDevice device;
  Peer stuck([](int ready) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // The handler sleeps far longer than the three seconds the test allows, so the send can only
      // return in time if the sender notices the death of the process.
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
    // The delay lets the main thread get into SendMessageW and the peer into its handler before
    // the kill.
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
    // Drops what the parent had recorded before the fork; an old entry could otherwise satisfy one
    // of the conditions below.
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
  // Posted only after SetForegroundWindow has returned, so the peer, which waits for this message,
  // cannot exit while that answer is still on its way.
  EXPECT_TRUE(PostMessageW(theirs, WM_USER + 6, 0, 0));
  EXPECT_EQ(other.wait(), 0);
}

// --- Raw peers: programs that speak the device's wire badly ------------------------------

// Frames as the device writes them: a little-endian 32-bit length, then the body.
class Wire {
 public:
  enum Kind : uint8_t { list = 1, send = 2, post = 3 };
  // The writers return the object itself so that a request reads as one chain in the order of its
  // bytes. frame() puts the length in front and leaves the object unchanged: u8(99) becomes 01 00
  // 00 00 63.
  Wire& u8(uint8_t v) { return bytes_.push_back(static_cast<char>(v)), *this; }
  Wire& u32(uint32_t v) { return le(v, 4); }
  Wire& u64(uint64_t v) { return le(v, 8); }
  Wire& text(const std::u16string& t) {
    // The count is in UTF-16 units, not bytes; two bytes per unit follow, with no terminator.
    u32(static_cast<uint32_t>(t.size()));
    for (char16_t c : t) le(c, 2);
    return *this;
  }
  std::string frame() const { return Wire().u32(static_cast<uint32_t>(bytes_.size())).bytes_ + bytes_; }
  const std::string& bytes() const { return bytes_; }

 private:
  Wire& le(uint64_t v, int n) {
    // Low byte first whatever the host's own order: le(0x0102, 4) appends 02 01 00 00.
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  std::string bytes_;
};

sockaddr_un address_of(int32_t pid, socklen_t* length) {
  std::string name = xproc::socket_name(pid);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name starts after a zero byte, which puts it in Linux's abstract namespace, where no file
  // is made. There every byte counted by the length belongs to the name, so the length stops at
  // its last character instead of covering all of sun_path.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// A connection to the socket of process `pid`, as any program of the host can open one.
int connect_to(int32_t pid) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  sockaddr_un address = address_of(pid, &length);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool read_exact(int fd, char* out, size_t size, Clock::time_point deadline) {
  for (size_t done = 0; done < size;) {
    // The time left is worked out anew for each piece from one fixed deadline, so an end that
    // sends a byte now and then cannot stretch the wait. A closed connection (read gives 0) counts
    // as failure, even after part of the data.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) return false;
    ssize_t n = ::read(fd, out + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The body of one frame, or nothing when the other end closed or stayed silent.
std::optional<std::string> read_frame(int fd, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  unsigned char head[4];
  if (!read_exact(fd, reinterpret_cast<char*>(head), 4, deadline)) return std::nullopt;
  uint32_t size = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  // Checked before the string is allocated, so a nonsense length costs no memory. The answers
  // these tests expect are far smaller.
  if (size > 4096) return std::nullopt;
  std::string body(size, '\0');
  if (!read_exact(fd, body.data(), size, deadline)) return std::nullopt;
  return body;
}

// Writes `bytes` (then says it has no more) and reads one answer.
std::optional<std::string> exchange(int32_t pid, const std::string& bytes) {
  int fd = connect_to(pid);
  if (fd < 0) return std::nullopt;
  // The receiver may close the connection on a malformed request before all of it is written;
  // MSG_NOSIGNAL turns that into an error instead of a SIGPIPE that would end the process.
  // Shutting down the write side then shows the receiver that a cut request has no more to come.
  bool sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  ::shutdown(fd, SHUT_WR);
  auto answer = sent ? read_frame(fd, 3000) : std::nullopt;
  ::close(fd);
  return answer;
}

const LPARAM kNowhere = static_cast<LPARAM>(0x4141414141);

// A window that tells what reached it: WM_USER + 1 answers how many timer procedure calls it
// saw once the marker WM_USER + 2 arrived (-1 before), WM_USER + 3 adds its parameters,
// WM_USER + 4 answers how many messages with a pointer reached it.
int g_timer_calls = 0;
int g_pointer_messages = 0;  // WM_WINDOWPOSCHANGED and WM_SETTINGCHANGE with a section
bool g_marker = false;
void CALLBACK target_timer_proc(HWND, UINT, UINT_PTR, DWORD) { ++g_timer_calls; }

LRESULT CALLBACK target_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      // 77 only if exactly the four bytes arrived, 1 for any other content, so damaged data is
      // told apart from a message that was not delivered.
      return std::string(static_cast<const char*>(cds->lpData), cds->cbData) == "data" ? 77 : 1;
    }
    case WM_USER + 1:
      return g_marker ? g_timer_calls : -1;
    case WM_USER + 2:
      g_marker = true;
      return 0;
    case WM_USER + 3:
      return static_cast<LRESULT>(wparam) + lparam;
    case WM_USER + 4:
      return g_pointer_messages;
    case WM_WINDOWPOSCHANGED:
      ++g_pointer_messages;
      break;
    case WM_SETTINGCHANGE:
      // Adds one only when lparam is not null; a settings change without a section carries no
      // pointer and is not counted.
      g_pointer_messages += lparam != 0;
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

int run_target(int ready) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = target_proc;
  wc.lpszClassName = u"XprocTarget";
  RegisterClassW(&wc);
  HWND mine = CreateWindowExW(0, u"XprocTarget", u"Target", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Never due: only a posted WM_TIMER could call its procedure.
  SetTimer(mine, 1, 600000, target_timer_proc);
  // Announced only once the timer is set, so the first request from outside already finds the
  // timer and its procedure in place.
  Peer::announce(ready, mine);
  Peer::pump_until([] { return false; }, 60000);
  return 0;
}

// What reached the target once every message posted before the marker was handled:
// timer procedure calls, and messages with a pointer. Nothing when it did not answer.
std::optional<std::pair<LRESULT, LRESULT>> seen_by_target(HWND target) {
  // Posted messages are handled in order, so once the marker is seen, everything posted before it
  // has been handled too. A sent message may overtake the queue, which is why the question is
  // repeated while the answer is -1.
  PostMessageW(target, WM_USER + 2, 0, 0);
  for (auto deadline = Clock::now() + std::chrono::seconds(5); Clock::now() < deadline;) {
    LRESULT timer_calls = SendMessageW(target, WM_USER + 1, 0, 0);
    if (timer_calls != -1) return std::make_pair(timer_calls, SendMessageW(target, WM_USER + 4, 0, 0));
  }
  return std::nullopt;
}

TEST_F(CrossProcess, ASenderKeepsPointersToItself) {
  TempDevice device;
  Peer target(run_target);
  HWND theirs = target.ready();
  ASSERT_NE(theirs, nullptr);
  WINDOWPOS position{};
  // The text serves both directions: WM_SETTEXT must not put it in the target's title, and
  // WM_GETTEXT must not overwrite it here. Both are checked at the end.
  char16_t buffer[16] = u"Hijacked";
  char data[] = "data";
  COPYDATASTRUCT cds{5, 4, data};
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };
  const Case cases[] = {
      {WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position)},
      {WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(buffer)},
      {WM_SETTEXT, 0, reinterpret_cast<LPARAM>(buffer)},
      {WM_GETTEXT, 16, reinterpret_cast<LPARAM>(buffer)},
      {WM_CREATE, 0, reinterpret_cast<LPARAM>(buffer)},
      {WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)},  // sent it carries its bytes; posted it cannot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(PostMessageW(theirs, c.message, c.wparam, c.lparam));
    if (c.message == WM_COPYDATA) continue;
    // Cleared first, so that an error left by the refused post cannot pass for the one the send
    // has to set.
    SetLastError(0);
    EXPECT_EQ(SendMessageW(theirs, c.message, c.wparam, c.lparam), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The return value of a broadcast says nothing about a single receiver, so these two are judged
  // by the target's own pointer count.
  PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(buffer));
  PostMessageW(HWND_BROADCAST, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  EXPECT_EQ(seen_by_target(theirs), std::make_pair(LRESULT{0}, LRESULT{0}));
  EXPECT_EQ(text_of(theirs), u"Target");
  EXPECT_EQ(std::u16string(buffer), u"Hijacked");
}

TEST_F(CrossProcess, AReceiverTakesOnlyNumbersOffTheWire) {
  TempDevice device;
  Peer target(run_target);
  HWND theirs = target.ready();
  ASSERT_NE(theirs, nullptr);
  const int32_t pid = xproc::owner_pid(theirs);
  // Forked from this program, the peer has this string at the same address.
  static const char16_t kHijacked[] = u"Hijacked";
  const auto h = reinterpret_cast<uint64_t>(theirs);
  auto send = [&](UINT m, WPARAM w, LPARAM l) {
    // The body is 1 + 8 + 4 + 8 + 8 + 1 = 30 bytes. The last byte is 0 when no data follows;
    // copy_data below has 1 there, then the tag, the length and the bytes. A post has the same
    // fields without that last byte.
    return Wire().u8(Wire::send).u64(h).u32(m).u64(w).u64(static_cast<uint64_t>(l)).u8(0).frame();
  };
  auto post = [&](uint64_t to, UINT m, WPARAM w, LPARAM l) {
    return Wire().u8(Wire::post).u64(to).u32(m).u64(w).u64(static_cast<uint64_t>(l)).frame();
  };
  std::string cut = send(WM_USER + 3, 1, 2);
  // The whole frame is 4 + 30 = 34 bytes. Cut to 10, it still promises a body of 30 but holds only
  // 6 of it.
  cut.resize(10);
  std::string huge = Wire().u32(0xFFFFFFF0u).bytes() + std::string(64, 'x');

  const std::string copy_data = Wire()
                                    .u8(Wire::send)
                                    .u64(h)
                                    .u32(WM_COPYDATA)
                                    .u64(0)
                                    .u64(0)
                                    .u8(1)
                                    .u64(5)
                                    .u32(4)
                                    .u8('d')
                                    .u8('a')
                                    .u8('t')
                                    .u8('a')
                                    .frame();

  // For a request marked anything, no particular answer is required; what counts is that the
  // receiver is still running and correct afterwards.
  enum Answer { refused, delivered, anything };
  struct Case {
    const char* what;
    std::string bytes;
    Answer answer;
    int64_t result = -1;  // of a delivered send, when it is checked
  };
  const Case cases[] = {
      {"WM_GETTEXT into an address of the sender's choice", send(WM_GETTEXT, 100, 0x1000), refused},
      {"WM_SETTEXT from an address", send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kHijacked)), refused},
      {"WM_NCCREATE", send(WM_NCCREATE, 0, reinterpret_cast<LPARAM>(kHijacked)), refused},
      {"WM_CREATE", send(WM_CREATE, 0, 0x1000), refused},
      {"WM_WINDOWPOSCHANGED", send(WM_WINDOWPOSCHANGED, 0, 0x1000), refused},
      {"WM_SETTINGCHANGE naming a section", send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(kHijacked)), refused},
      {"WM_COPYDATA without its bytes", send(WM_COPYDATA, 0, 0x1000), refused},
      {"posted WM_SETTEXT", post(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kHijacked)), refused},
      {"posted WM_COPYDATA", post(h, WM_COPYDATA, 0, 0x1000), refused},
      // A WM_TIMER arrives, but never with a procedure, not even the window's own one.
      {"posted WM_TIMER with the timer's procedure", post(h, WM_TIMER, 1, reinterpret_cast<LPARAM>(target_timer_proc)),
       delivered},
      {"posted WM_TIMER to a forged address", post(h, WM_TIMER, 1, kNowhere), delivered},
      {"broadcast WM_TIMER to a forged address", post(0xFFFF, WM_TIMER, 1, kNowhere), delivered},
      {"sent WM_TIMER to a forged address", send(WM_TIMER, 1, kNowhere), delivered},
      {"a length beyond any request", huge, anything},
      {"a cut request", cut, anything},
      {"an unknown kind", Wire().u8(99).frame(), anything},
      {"an empty request", Wire().frame(), anything},
      {"a private message of numbers", send(WM_USER + 3, 40, 2), delivered, 42},
      {"WM_COPYDATA with its bytes", copy_data, delivered, 77},
      {"a posted message of numbers", post(h, WM_USER + 3, 1, 2), delivered},
  };

  // The requests come from a further process, which prints each mismatch and exits with their
  // number, so 0 means that every case held.
  auto raw = run_in_child([&] {
    int failures = 0;
    for (const Case& c : cases) {
      auto answer = exchange(pid, c.bytes);
      if (c.answer == anything) continue;
      if (!answer || answer->empty()) {
        std::printf("%s: no answer\n", c.what), ++failures;
        continue;
      }
      // An answer starts with one byte that says whether the message was delivered, followed by
      // the result, low byte first. Comparing a single byte is enough, as the expected results 42
      // and 77 both fit in it.
      bool was_delivered = (*answer)[0] != 0;
      if (was_delivered != (c.answer == delivered))
        std::printf("%s: delivered=%d\n", c.what, was_delivered), ++failures;
      if (c.result >= 0 && (answer->size() < 2 || static_cast<unsigned char>((*answer)[1]) != c.result))
        std::printf("%s: wrong result\n", c.what), ++failures;
    }
    return failures;
  });
  EXPECT_EQ(raw.exit_code, 0) << raw.output;
  ASSERT_TRUE(target.running()) << "the receiver died";
  // The forged timer messages were delivered, yet the count of procedure calls has to be zero:
  // neither the foreign address nor the window's real procedure may have been called from the
  // wire.
  EXPECT_EQ(seen_by_target(theirs), std::make_pair(LRESULT{0}, LRESULT{0}));
  EXPECT_EQ(text_of(theirs), u"Target");
  EXPECT_TRUE(target.running());
}

TEST_F(CrossProcess, ASilentOrSlowPeerDelaysNobody) {
  TempDevice device;
  Peer busy([](int ready) {
    Peer::announce(ready, make_window(u"XprocBusy", u"Busy"));
    Peer::pump_until([] { return false; }, 60000);
    return 0;
  });
  HWND theirs = busy.ready();
  ASSERT_NE(theirs, nullptr);
  const int32_t pid = xproc::owner_pid(theirs);
  // Opens connections and never finishes a request on any: most say nothing, one drips a
  // request of 1000 bytes one byte at a time.
  Peer stalling([pid](int ready) {
    std::vector<int> held;
    int drip = connect_to(pid);
    std::string request = Wire().u8(Wire::list).bytes() + std::string(999, 'x');
    // The body is 1 + 999 = 1000 bytes and the frame 1004. The loop below sends 100 of them, one
    // every 50 ms, so the request stays unfinished for good.
    request = Wire().u32(static_cast<uint32_t>(request.size())).bytes() + request;
    // Not a window, only a sign that the stalling has begun.
    Peer::announce(ready, reinterpret_cast<HWND>(1));
    for (size_t i = 0; i < 100; ++i) {
      held.push_back(connect_to(pid));
      [[maybe_unused]] ssize_t n = ::send(drip, &request[i], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  });
  ASSERT_NE(stalling.ready(), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Eight rounds with pauses of 300 ms last at least 2.4 seconds, while the peer goes on opening
  // connections for about 5, so the searches run against a growing number of silent ones.
  for (int round = 0; round < 8; ++round) {
    auto start = Clock::now();
    EXPECT_EQ(FindWindowW(u"XprocBusy", nullptr), theirs) << "round " << round;
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "round " << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(busy.running());
}

// Binds the socket name of process `victim` of this device before it does, as another program
// of the host can, and answers as the victim would: a window list with a window of the
// victim's, 77 to every sent message. Tells its parent of every request that reaches it.
int impostor(int ready, int32_t victim, bool other_user) {
  // The order matters: once setuid has given up root, changing the groups would no longer be
  // allowed. On an early return the pipe closes and the parent's ready() answers null.
  if (other_user && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) return 20;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  sockaddr_un address = address_of(victim, &length);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) return 21;
  Peer::announce(ready, reinterpret_cast<HWND>(1));
  // The victim's process id goes in the upper 32 bits: for process 1000 (0x3E8) the handle is
  // 0x3E800007777.
  const uint64_t forged = static_cast<uint64_t>(victim) << 32 | 0x7777;
  for (;;) {
    int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    if (auto request = read_frame(c, 2000); request && !request->empty()) {
      // Announced before the answer is built, so the parent learns of a request even if the asking
      // side then throws the answer away.
      Peer::announce(ready, reinterpret_cast<HWND>(2));
      Wire answer;
      if ((*request)[0] == Wire::list)
        answer.u32(1).u64(forged).u64(0).u8(1).u8(1).text(u"XprocForged").text(u"Forged");
      else
        answer.u8(1).u64(77);
      [[maybe_unused]] ssize_t n = ::send(c, answer.frame().data(), answer.frame().size(), MSG_NOSIGNAL);
    }
    ::close(c);
  }
}

void expect_impostor_refused(bool other_user) {
  TempDevice device;
  const int32_t victim = xproc::self_pid();
  Peer squatter([&](int ready) { return impostor(ready, victim, other_user); });
  // Waits until the name is taken. Only then may this process create its first window below, or it
  // could get the name itself.
  ASSERT_EQ(squatter.ready(), reinterpret_cast<HWND>(1)) << "the impostor could not bind";

  testing::internal::CaptureStderr();
  HWND mine = make_window(u"XprocVictim", u"Victim");
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(log.find("cannot listen"), std::string::npos) << "a lost socket name goes unreported: " << log;
  // The list names this process, as it would had the name been taken after it announced itself.
  device.write_file("\\.platform\\processes\\" + std::to_string(victim), std::to_string(identity::self().start) + "\n");
  const HWND forged = reinterpret_cast<HWND>(static_cast<uint64_t>(victim) << 32 | 0x7777);

  auto checker = run_in_child([&] {
    if (FindWindowW(u"XprocForged", nullptr) != nullptr) return 10;
    if (text_of(forged) != u"" || text_of(mine) != u"") return 11;
    char data[] = "data";
    COPYDATASTRUCT cds{5, 4, data};
    // The impostor would answer 77 here, so 0 shows that its answer was not accepted. The real
    // window gets nothing either, because its process could not take its own socket name.
    if (SendMessageW(mine, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 0) return 12;
    if (SendMessageW(forged, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 0) return 13;
    if (PostMessageW(mine, WM_USER, 0, 0)) return 14;
    return 0;
  });
  EXPECT_EQ(checker.exit_code, 0) << checker.output;
  // The first announcement was read above, so any further one stands for a request that was sent.
  // Opening a connection and closing it without a word is allowed; handing over a message is not.
  EXPECT_EQ(squatter.ready(200), nullptr) << "a request reached the impostor";
  DestroyWindow(mine);
}

TEST_F(CrossProcess, AnImpostorOfTheSameUserUnderAnotherProcessIdIsNobody) { expect_impostor_refused(false); }

TEST_F(CrossProcess, AnImpostorOfAnotherUserIsNobody) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the impostor as another user (nobody, 65534)";
  expect_impostor_refused(true);
}

}  // namespace
