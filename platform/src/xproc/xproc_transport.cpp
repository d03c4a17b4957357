// The wire between the processes of the device: sockets, the process list and the listener.
#include "xproc/xproc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "drawing/gdi_internal.h"
#include "drawing/screen_png.h"
#include "kernel/device.h"
#include "kernel/process_identity.h"
#include "shell/menubar.h"
#include "windows/window_internal.h"

namespace xproc {
namespace {

using Clock = std::chrono::steady_clock;

// A request or answer larger than this is refused: nothing the device sends comes near it.
constexpr uint32_t kMaxFrame = 64u << 20;

enum class Kind : uint8_t { list = 1, send = 2, post = 3, foreground = 4, control = 5 };
enum class Control : uint8_t { foreground = 1, key = 2, tap = 3, shot = 4, stylus = 5 };

// Little-endian frames: a 32-bit length, then the body.
class Out {
 public:
  Out& u8(uint8_t v) { return raw(&v, 1); }
  Out& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  Out& u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  Out& blob(const void* data, uint32_t size) {
    u32(size);
    return raw(data, size);
  }
  Out& text(const std::u16string& t) {
    u32(static_cast<uint32_t>(t.size()));
    for (char16_t c : t) bytes_.push_back(static_cast<char>(c)), bytes_.push_back(static_cast<char>(c >> 8));
    return *this;
  }
  std::string frame() const {
    Out f;
    f.u32(static_cast<uint32_t>(bytes_.size()));
    return f.bytes_ + bytes_;
  }

 private:
  Out& raw(const void* data, size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
    return *this;
  }
  std::string bytes_;
};

class In {
 public:
  explicit In(const std::string& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  uint64_t u64() { return take(8); }
  std::string blob() {
    uint32_t n = u32();
    if (!ok_ || n > bytes_.size() - pos_) return fail(), std::string();
    std::string out = bytes_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  std::u16string text() {
    uint32_t n = u32();
    if (!ok_ || n > (bytes_.size() - pos_) / 2) return fail(), std::u16string();
    std::u16string out(n, u'\0');
    for (auto& c : out) c = static_cast<char16_t>(take(2));
    return out;
  }

 private:
  uint64_t take(size_t n) {
    if (!ok_ || n > bytes_.size() - pos_) return fail(), 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += n;
    return v;
  }
  void fail() { ok_ = false; }
  const std::string& bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Runs what other threads of this process send to the calling thread while it waits for a
// peer, so that a peer's procedure may send back to us without a deadlock.
void run_sent_to_self() {
  auto self = user::current_queue();
  for (;;) {
    std::shared_ptr<user::Sent> incoming;
    {
      std::lock_guard<std::mutex> g(user::state().lock);
      if (self->sent.empty()) return;
      incoming = self->sent.front();
      self->sent.pop_front();
    }
    user::deliver(incoming);
  }
}

// Waits until `fd` is ready for `events` or the deadline passes. A waiting user-interface
// thread keeps handling what is sent to it meanwhile.
bool wait_fd(int fd, short events, Clock::time_point deadline, bool serve_self) {
  for (;;) {
    int left = remaining_ms(deadline);
    int slice = serve_self ? std::min(left, 10) : left;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, slice);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    if (left == 0) return false;
    if (serve_self) run_sent_to_self();
  }
}

bool write_all(int fd, const std::string& bytes, Clock::time_point deadline, bool serve_self) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_fd(fd, POLLOUT, deadline, serve_self)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool read_exact(int fd, char* out, size_t size, Clock::time_point deadline, bool serve_self) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::recv(fd, out + done, size - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return false;  // the peer went away
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!wait_fd(fd, POLLIN, deadline, serve_self)) return false;
  }
  return true;
}

std::optional<std::string> read_frame(int fd, Clock::time_point deadline, bool serve_self) {
  unsigned char head[4];
  if (!read_exact(fd, reinterpret_cast<char*>(head), 4, deadline, serve_self)) return std::nullopt;
  uint32_t size = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  if (size > kMaxFrame) return std::nullopt;
  std::string body(size, '\0');
  if (!read_exact(fd, body.data(), size, deadline, serve_self)) return std::nullopt;
  return body;
}

uint64_t fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// "\0halvane:<hash of the root>:<pid>" in the abstract namespace.
socklen_t socket_address(int32_t pid, sockaddr_un& address) {
  std::string name = socket_name(pid);
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

std::string processes_dir() {
  std::string dir = device::state_dir() + "/processes";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// One request to a peer and its answer. `written`, when given, tells whether the whole request
// reached the peer.
std::optional<std::string> request(int32_t pid, const std::string& frame, int timeout_ms, bool serve_self,
                                   bool* written = nullptr) {
  if (pid <= 0 || pid == self_pid()) return std::nullopt;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd < 0) return std::nullopt;
  sockaddr_un address;
  socklen_t length = socket_address(pid, address);
  // A full backlog answers EAGAIN at once: try again until the deadline.
  for (;;) {
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&address), length) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || remaining_ms(deadline) == 0) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Anybody on the host can bind an abstract name first: talk only to the process meant,
  // running as the device's user. Whatever else listens there is no process of the device.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(s.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid() || peer.pid != pid)
    return std::nullopt;
  if (!write_all(s.fd, frame, deadline, serve_self)) return std::nullopt;
  if (written) *written = true;
  return read_frame(s.fd, deadline, serve_self);
}

// --- The listening side ---------------------------------------------------------------

// Connections served at once. When all are taken, a newcomer pushes out the oldest one still
// reading its request: a process of the device writes its request at once, so only a silent
// or slow peer is ever pushed out.
constexpr size_t kMaxConnections = 32;

// Wakes the listening thread from the threads that answer. It outlives the thread: an answer
// may come after the listener stopped.
struct Waker {
  std::mutex lock;
  int fd = -1;  // the write end of the listener's pipe; -1 once the listener stopped
  void wake() {
    std::lock_guard<std::mutex> g(lock);
    char x = 0;
    if (fd >= 0) [[maybe_unused]]
      ssize_t n = ::write(fd, &x, 1);  // a full pipe is awake already
  }
  void close() {
    std::lock_guard<std::mutex> g(lock);
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// One connection: its request read as the bytes come, then its answer written as the peer
// takes it. Only the listening thread touches it, but for the answer handed over.
struct Connection {
  enum class Phase { reading, waiting, writing };
  int fd;
  Phase phase = Phase::reading;
  Clock::time_point deadline;  // of the current phase
  std::string in;              // 4 bytes of length, then the body
  std::string out;
  size_t written = 0;
  std::mutex lock;  // guards the three below
  bool answered = false;
  std::string answer;     // empty: closed without an answer
  size_t sent_early = 0;  // bytes of the answer its giver already wrote
  Connection(int f, Clock::time_point d) : fd(f), deadline(d) {}
  ~Connection() { ::close(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

// The answer to one request, given once from any thread. When it is never given (the task was
// dropped with its thread), the connection closes, and the sender sees that.
class Reply {
 public:
  Reply(std::shared_ptr<Connection> c, std::shared_ptr<Waker> w) : c_(std::move(c)), waker_(std::move(w)) {}
  ~Reply() {
    if (!given_) give(std::string());
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  void operator()(std::string frame) { give(std::move(frame)); }

 private:
  void give(std::string frame) {
    if (given_.exchange(true)) return;
    {
      std::lock_guard<std::mutex> g(c_->lock);
      // Written at once as far as the socket takes it without waiting: the answering process may
      // end right after answering (a program that quits on the key it was sent), before the
      // listening thread gets to run. The listener writes whatever is left.
      size_t sent = 0;
      while (sent < frame.size()) {
        ssize_t n = ::send(c_->fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
          sent += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
          continue;
        else
          break;
      }
      c_->answered = true;
      c_->answer = std::move(frame);
      c_->sent_early = sent;
    }
    waker_->wake();
  }
  std::shared_ptr<Connection> c_;
  std::shared_ptr<Waker> waker_;
  std::atomic<bool> given_{false};
};
using ReplyPtr = std::shared_ptr<Reply>;

void answer_list(const ReplyPtr& reply) {
  Out out;
  auto list = own_windows();
  out.u32(static_cast<uint32_t>(list.size()));
  for (auto& w : list) {
    out.u64(reinterpret_cast<uint64_t>(w.handle)).u64(reinterpret_cast<uint64_t>(w.owner));
    out.u8(w.visible).u8(w.enabled).text(w.class_name).text(w.text);
  }
  (*reply)(out.frame());
}

std::string result_frame(bool delivered, LRESULT result) {
  return Out().u8(delivered).u64(static_cast<uint64_t>(result)).frame();
}

// The thread of one of this process's windows, 0 when it is none.
DWORD window_thread(HWND hwnd) {
  if (owner_pid(hwnd) != self_pid()) return 0;
  auto& s = user::state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = user::find_locked(hwnd);
  return w && w->queue && w->queue->alive ? w->queue->thread_id : 0;
}

void answer_send(const ReplyPtr& reply, In& in) {
  HWND hwnd = reinterpret_cast<HWND>(in.u64());
  UINT message = in.u32();
  WPARAM wparam = in.u64();
  LPARAM lparam = static_cast<LPARAM>(in.u64());
  bool copy = in.u8() != 0;
  ULONG_PTR tag = copy ? in.u64() : 0;
  auto data = std::make_shared<std::string>(copy ? in.blob() : std::string());
  if (!in.ok()) return;
  // The peer's numbers are numbers only: WM_COPYDATA points at our own copy of its bytes.
  if (copy ? message != WM_COPYDATA
           : !crosses(message, lparam) || shell::carries_structure(user::class_name(hwnd), message)) {
    (*reply)(result_frame(false, 0));
    return;
  }
  lparam = crossing_lparam(message, lparam);
  DWORD thread = window_thread(hwnd);
  if (!thread) {
    (*reply)(result_frame(false, 0));
    return;
  }
  auto task = [reply, hwnd, message, wparam, lparam, copy, tag, data] {
    COPYDATASTRUCT cds{tag, static_cast<DWORD>(data->size()), data->empty() ? nullptr : data->data()};
    LRESULT r = user::send(hwnd, message, wparam, copy ? reinterpret_cast<LPARAM>(&cds) : lparam);
    (*reply)(result_frame(true, r));
  };
  // When the thread ends first the task is dropped, closing the connection: the sender sees that.
  user::run_on_thread(thread, std::move(task), false);
}

void answer_post(const ReplyPtr& reply, In& in) {
  HWND hwnd = reinterpret_cast<HWND>(in.u64());
  UINT message = in.u32();
  WPARAM wparam = in.u64();
  LPARAM lparam = static_cast<LPARAM>(in.u64());
  if (!in.ok()) return;
  bool ok = false;
  if (crosses(message, lparam) &&
      (hwnd == HWND_BROADCAST || !shell::carries_structure(user::class_name(hwnd), message))) {
    lparam = crossing_lparam(message, lparam);
    if (hwnd == HWND_BROADCAST) {
      // Straight to the windows: PostMessage(HWND_BROADCAST) here would forward it again.
      for (HWND h : user::top_level_windows())
        if (owner_pid(h) == self_pid()) PostMessageW(h, message, wparam, lparam);
      ok = true;
    } else if (window_thread(hwnd)) {
      ok = PostMessageW(hwnd, message, wparam, lparam) != FALSE;
    }
  }
  (*reply)(Out().u8(ok).frame());
}

void answer_foreground(const ReplyPtr& reply, In& in) {
  HWND hwnd = reinterpret_cast<HWND>(in.u64());
  if (!in.ok()) return;
  // Activation sends messages to the window: done on its thread, never on the listener's.
  DWORD thread = window_thread(hwnd);
  auto task = [reply, hwnd] { (*reply)(Out().u8(SetForegroundWindow(hwnd) != FALSE).frame()); };
  if (!thread || !user::run_on_thread(thread, std::move(task), false)) (*reply)(Out().u8(0).frame());
}

// The thread of this process's foreground window, 0 when it has none.
DWORD foreground_thread() {
  auto& s = user::state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = user::find_locked(s.foreground);
  return w && w->queue && w->queue->alive ? w->queue->thread_id : 0;
}

void answer_control(const ReplyPtr& reply, In& in) {
  auto what = static_cast<Control>(in.u8());
  std::function<bool()> act;
  // Input is answered once the thread has handled it and painted what it changed (see settle).
  bool settle = what == Control::key || what == Control::tap;
  switch (what) {
    case Control::foreground:
      if (in.ok()) (*reply)(Out().u64(reinterpret_cast<uint64_t>(GetForegroundWindow())).frame());
      return;
    case Control::key: {
      UINT vk = in.u32();
      act = [vk] {
        user::inject_key(nullptr, WM_KEYDOWN, vk);
        user::inject_key(nullptr, WM_KEYUP, vk);
        return true;
      };
      break;
    }
    case Control::tap: {
      POINT p{static_cast<LONG>(static_cast<int32_t>(in.u32())), 0};
      p.y = static_cast<LONG>(static_cast<int32_t>(in.u32()));
      act = [p] {
        user::inject_stylus(WM_LBUTTONDOWN, p);
        user::inject_stylus(WM_LBUTTONUP, p);
        return true;
      };
      break;
    }
    case Control::stylus: {
      const UINT message = in.u32();
      POINT p{static_cast<LONG>(static_cast<int32_t>(in.u32())), 0};
      p.y = static_cast<LONG>(static_cast<int32_t>(in.u32()));
      settle = in.u8() != 0;
      // Only the stylus's own three messages come from the wire.
      if (message != WM_LBUTTONDOWN && message != WM_MOUSEMOVE && message != WM_LBUTTONUP) return;
      act = [message, p] {
        user::inject_stylus(message, p);
        return true;
      };
      break;
    }
    case Control::shot: {
      std::string path = in.blob();
      act = [path] {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels = gdi::compose_screen(&width, &height);
        return gdi::write_png(path, width, height, pixels);
      };
      break;
    }
    default:
      return;
  }
  if (!in.ok()) return;
  DWORD thread = foreground_thread();
  // Input and drawing belong to the user-interface thread: run there, between its messages.
  auto task = [reply, act, settle] {
    const bool done = act();
    if (done && settle)
      user::when_idle([reply] { (*reply)(Out().u8(1).frame()); });
    else
      (*reply)(Out().u8(done).frame());
  };
  if (!thread || !user::run_on_thread(thread, std::move(task), false)) (*reply)(Out().u8(0).frame());
}

// A whole request; an answer left ungiven closes the connection.
void serve(const std::string& body, const ReplyPtr& reply) {
  if (body.empty()) return;
  In in(body);
  switch (static_cast<Kind>(in.u8())) {
    case Kind::list:
      answer_list(reply);
      break;
    case Kind::send:
      answer_send(reply, in);
      break;
    case Kind::post:
      answer_post(reply, in);
      break;
    case Kind::foreground:
      answer_foreground(reply, in);
      break;
    case Kind::control:
      answer_control(reply, in);
      break;
  }
}

struct Listener {
  int fd = -1;
  int wake_read = -1;
  std::shared_ptr<Waker> waker = std::make_shared<Waker>();
  std::atomic<bool> stopping{false};
  int32_t pid = 0;
  std::string file;  // this process's entry in the process list
};

struct Registration {
  std::mutex lock;
  std::shared_ptr<Listener> listener;
};

Registration& registration() {
  static Registration* r = new Registration;  // never destroyed: used at process exit
  return *r;
}

enum class Progress { more, done, failed };

// Reads what the peer has sent so far, never more than its request.
Progress read_some(Connection& c) {
  for (;;) {
    size_t want = 4 - std::min<size_t>(c.in.size(), 4);
    if (!want) {
      auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(c.in[i])); };
      uint32_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
      if (size > kMaxRequest) return Progress::failed;
      want = 4 + size - c.in.size();
      if (!want) return Progress::done;
    }
    char buffer[16384];
    ssize_t n = ::recv(c.fd, buffer, std::min(want, sizeof buffer), MSG_DONTWAIT);
    if (n > 0) {
      c.in.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::more;
    return Progress::failed;
  }
}

// Writes what the peer takes of the answer.
Progress write_some(Connection& c) {
  while (c.written < c.out.size()) {
    ssize_t n = ::send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::more;
    return Progress::failed;
  }
  return Progress::done;
}

using Connections = std::vector<std::shared_ptr<Connection>>;

bool any_reading(const Connections& list) {
  return std::any_of(list.begin(), list.end(), [](auto& c) { return c->phase == Connection::Phase::reading; });
}

void accept_new(Listener& l, Connections& list) {
  for (size_t i = 0; i < kMaxConnections; ++i) {
    bool full = list.size() >= kMaxConnections;
    if (full && !any_reading(list)) return;
    int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // Abstract sockets have no file permissions: only the device's own user may talk to us.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    if (full) {  // the list is in the order of arrival
      list.erase(
          std::find_if(list.begin(), list.end(), [](auto& c) { return c->phase == Connection::Phase::reading; }));
    }
    list.push_back(std::make_shared<Connection>(fd, Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs)));
  }
}

// Takes answers given since the last look and drops connections that are done or out of time;
// the time until the next deadline, -1 when there is none.
int tidy(Connections& list) {
  auto now = Clock::now();
  auto next = Clock::time_point::max();
  for (auto it = list.begin(); it != list.end();) {
    Connection& c = **it;
    if (c.phase == Connection::Phase::waiting) {
      std::lock_guard<std::mutex> g(c.lock);
      if (c.answered) {
        c.out = std::move(c.answer);
        c.written = c.sent_early;
        c.phase = Connection::Phase::writing;
        c.deadline = now + std::chrono::milliseconds(kRequestTimeoutMs);
      }
    }
    bool finished = c.phase == Connection::Phase::writing && c.written == c.out.size();
    if (finished || now >= c.deadline) {
      it = list.erase(it);
      continue;
    }
    next = std::min(next, c.deadline);
    ++it;
  }
  if (next == Clock::time_point::max()) return -1;
  return remaining_ms(next) + 1;
}

void listen_loop(std::shared_ptr<Listener> l) {
  Connections list;
  std::vector<pollfd> p;
  for (;;) {
    int timeout = tidy(list);
    p.clear();
    bool room = list.size() < kMaxConnections || any_reading(list);
    p.push_back({l->fd, static_cast<short>(room ? POLLIN : 0), 0});
    p.push_back({l->wake_read, POLLIN, 0});
    for (auto& c : list) {
      short events = c->phase == Connection::Phase::reading   ? POLLIN
                     : c->phase == Connection::Phase::writing ? POLLOUT
                                                              : 0;  // waiting: hang-ups only
      p.push_back({c->fd, events, 0});
    }
    int r = ::poll(p.data(), p.size(), timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents) {
      char drain[64];
      while (::read(l->wake_read, drain, sizeof drain) > 0) {
      }
      if (l->stopping) break;
    }
    if (p[0].revents & (POLLERR | POLLNVAL)) break;
    auto now = Clock::now();
    for (size_t i = 0; i < list.size(); ++i) {
      short events = p[i + 2].revents;
      if (!events) continue;
      auto& c = list[i];
      Progress progress = Progress::failed;
      if (c->phase == Connection::Phase::reading) {
        progress = read_some(*c);
        if (progress == Progress::done) {
          std::string body = c->in.substr(4);
          c->in = std::string();
          c->phase = Connection::Phase::waiting;
          // The sender gives up after its own time-out; a later answer has nobody to go to.
          c->deadline = now + std::chrono::milliseconds(std::max(kSendTimeoutMs, kSettleTimeoutMs));
          serve(body, std::make_shared<Reply>(c, l->waker));
          progress = Progress::more;
        }
      } else if (c->phase == Connection::Phase::writing) {
        progress = write_some(*c);
        if (progress == Progress::done) progress = Progress::more;  // tidy drops it
      }
      if (progress == Progress::failed) c->deadline = now;  // dropped at the next tidy
    }
    if (p[0].revents & POLLIN) accept_new(*l, list);
  }
  list.clear();
  l->waker->close();
  ::close(l->fd);
  ::close(l->wake_read);
}

void stop_locked(Registration& r) {
  if (!r.listener) return;
  if (r.listener->pid == self_pid()) {
    ::unlink(r.listener->file.c_str());
    r.listener->stopping = true;
    r.listener->waker->wake();
  }
  r.listener.reset();
}

void stop() {
  Registration& r = registration();
  std::lock_guard<std::mutex> g(r.lock);
  stop_locked(r);
}

// Only the forking thread exists in the child: the parent's listener is not ours.
void after_fork_in_child() {
  Registration& r = registration();
  new (&r.lock) std::mutex;
  if (r.listener) {
    ::close(r.listener->fd);
    ::close(r.listener->wake_read);
    Waker& w = *r.listener->waker;
    new (&w.lock) std::mutex;
    if (w.fd >= 0) ::close(w.fd);
    w.fd = -1;
    new (&r.listener) std::shared_ptr<Listener>;  // the parent's thread still holds a share of it
  }
}

struct ExitCleanup {
  ~ExitCleanup() { stop(); }
} exit_cleanup;

[[maybe_unused]] const bool kHooksRegistered =
    (device::on_reset(&stop), ::pthread_atfork(nullptr, nullptr, &after_fork_in_child), true);

}  // namespace

int32_t owner_pid(HWND hwnd) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(hwnd) >> 32); }
int32_t self_pid() { return identity::self().pid; }

std::string socket_name(int32_t pid) {
  char name[96];
  std::snprintf(name, sizeof name, "halvane:%016llx:%d", static_cast<unsigned long long>(fnv1a(device::root())),
                static_cast<int>(pid));
  return name;
}

std::vector<WindowInfo> own_windows() {
  std::vector<WindowInfo> list;
  auto& s = user::state();
  std::lock_guard<std::mutex> g(s.lock);
  for (HWND h : s.top_level) {
    auto w = user::find_locked(h);
    if (!w || owner_pid(h) != self_pid()) continue;
    WindowInfo info;
    info.handle = h;
    info.owner = user::find_locked(w->owner) ? w->owner : nullptr;
    info.visible = (w->style & WS_VISIBLE) != 0;
    info.enabled = (w->style & WS_DISABLED) == 0;
    if (w->cls) info.class_name = w->cls->name, info.atom = w->cls->atom;
    info.text = w->text;
    list.push_back(std::move(info));
  }
  return list;
}

void ensure_listening() {
  Registration& r = registration();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.listener && r.listener->pid == self_pid()) return;
  auto l = std::make_shared<Listener>();
  l->pid = self_pid();
  l->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address;
  socklen_t length = socket_address(l->pid, address);
  int pipe_fds[2] = {-1, -1};
  if (l->fd < 0 || ::bind(l->fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(l->fd, 64) != 0 ||
      ::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Most likely someone else holds our name. Unannounced, no process finds us, and nobody
    // takes the holder for us (see request); tried again with the next top-level window.
    int error = errno;
    std::fprintf(
        stderr,
        "xproc: process %d cannot listen as \"%s\" (%s): other processes of the device will not see its windows\n",
        static_cast<int>(l->pid), socket_name(l->pid).c_str(), std::strerror(error));
    if (l->fd >= 0) ::close(l->fd);
    return;
  }
  l->wake_read = pipe_fds[0];
  l->waker->fd = pipe_fds[1];
  l->file = processes_dir() + "/" + std::to_string(l->pid);
  {
    std::string temp = l->file + ".new";
    std::ofstream(temp) << identity::self().start << "\n";
    ::rename(temp.c_str(), l->file.c_str());
  }
  std::thread(listen_loop, l).detach();
  r.listener = std::move(l);
}

std::vector<int32_t> peers() {
  std::vector<int32_t> out;
  std::string dir = processes_dir();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != 0 || pid == self_pid()) continue;
    std::string file = dir + "/" + e->d_name;
    unsigned long long start = 0;
    std::ifstream(file) >> start;
    if (identity::process_alive(static_cast<int32_t>(pid), start))
      out.push_back(static_cast<int32_t>(pid));
    else if (start != 0)  // an empty file may be one being written
      ::unlink(file.c_str());
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::vector<WindowInfo>> windows_of(int32_t pid) {
  auto body = request(pid, Out().u8(static_cast<uint8_t>(Kind::list)).frame(), kRequestTimeoutMs, false);
  if (!body) return std::nullopt;
  In in(*body);
  uint32_t n = in.u32();
  std::vector<WindowInfo> list;
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    WindowInfo w;
    w.handle = reinterpret_cast<HWND>(in.u64());
    w.owner = reinterpret_cast<HWND>(in.u64());
    w.visible = in.u8() != 0;
    w.enabled = in.u8() != 0;
    w.class_name = in.text();
    w.text = in.text();
    // A process answers only for its own windows.
    if (in.ok() && owner_pid(w.handle) == pid) list.push_back(std::move(w));
  }
  if (!in.ok()) return std::nullopt;
  return list;
}

std::optional<LRESULT> send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, const COPYDATASTRUCT* data) {
  Out out;
  out.u8(static_cast<uint8_t>(Kind::send)).u64(reinterpret_cast<uint64_t>(hwnd)).u32(message).u64(wparam);
  out.u64(static_cast<uint64_t>(data ? 0 : lparam)).u8(data != nullptr);
  if (data) {
    if (data->cbData && !data->lpData) return std::nullopt;
    out.u64(data->dwData).blob(data->lpData, data->cbData);
  }
  std::string frame = out.frame();
  if (frame.size() - 4 > kMaxRequest) return std::nullopt;  // the receiver would refuse it
  auto body = request(owner_pid(hwnd), frame, kSendTimeoutMs, true);
  if (!body) return std::nullopt;
  In in(*body);
  bool delivered = in.u8() != 0;
  LRESULT result = static_cast<LRESULT>(in.u64());
  if (!in.ok() || !delivered) return std::nullopt;
  return result;
}

bool post(int32_t pid, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Out out;
  out.u8(static_cast<uint8_t>(Kind::post)).u64(reinterpret_cast<uint64_t>(hwnd)).u32(message).u64(wparam);
  out.u64(static_cast<uint64_t>(lparam));
  auto body = request(pid, out.frame(), kRequestTimeoutMs, false);
  return body && !body->empty() && (*body)[0] != 0;
}

namespace {

std::string foreground_file() { return device::state_dir() + "/foreground"; }

bool control(int32_t pid, const Out& out) {
  auto body = request(pid, out.frame(), kSendTimeoutMs, false);
  return body && !body->empty() && (*body)[0] != 0;
}

Taken input(int32_t pid, const Out& out) {
  const auto asked = Clock::now();
  bool written = false;
  auto body = request(pid, out.frame(), kSettleTimeoutMs, false, &written);
  if (body) return !body->empty() && (*body)[0] != 0 ? Taken::yes : Taken::no;
  if (Clock::now() - asked >= std::chrono::milliseconds(kSettleTimeoutMs)) return Taken::late;
  return written ? Taken::closed : Taken::no;
}

}  // namespace

void note_foreground() {
  const std::string file = foreground_file();
  std::string temp = file + "." + std::to_string(self_pid());
  {
    std::ofstream out(temp);
    out << self_pid() << " " << identity::self().start << "\n";
    if (!out) return;
  }
  ::rename(temp.c_str(), file.c_str());
}

std::optional<HWND> foreground_of(int32_t pid) {
  auto body =
      request(pid, Out().u8(static_cast<uint8_t>(Kind::control)).u8(static_cast<uint8_t>(Control::foreground)).frame(),
              kRequestTimeoutMs, false);
  if (!body) return std::nullopt;
  In in(*body);
  HWND hwnd = reinterpret_cast<HWND>(in.u64());
  if (!in.ok() || (hwnd && owner_pid(hwnd) != pid)) return std::nullopt;
  return hwnd;
}

Noted noted_foreground() {
  long pid = 0;
  unsigned long long start = 0;
  std::ifstream(foreground_file()) >> pid >> start;
  if (pid <= 0 || pid > INT32_MAX) return Noted{};
  return Noted{static_cast<int32_t>(pid), start};
}

int32_t foreground_process() {
  const Noted noted = noted_foreground();
  if (noted.pid > 0 && identity::process_alive(noted.pid, noted.start)) {
    auto hwnd = foreground_of(noted.pid);
    if (hwnd && *hwnd) return noted.pid;
  }
  auto list = peers();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto hwnd = foreground_of(*it);
    if (hwnd && *hwnd) return *it;
  }
  return 0;
}

int32_t next_foreground_process() {
  std::vector<int32_t> list = peers();
  list.push_back(self_pid());
  std::sort(list.begin(), list.end());
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it == self_pid()) {
      if (GetForegroundWindow()) return *it;
      continue;
    }
    auto hwnd = foreground_of(*it);
    if (hwnd && *hwnd) return *it;
  }
  return 0;
}

Taken inject_key(int32_t pid, UINT virtual_key) {
  Out out;
  out.u8(static_cast<uint8_t>(Kind::control)).u8(static_cast<uint8_t>(Control::key)).u32(virtual_key);
  return input(pid, out);
}

Taken inject_tap(int32_t pid, POINT screen) {
  Out out;
  out.u8(static_cast<uint8_t>(Kind::control)).u8(static_cast<uint8_t>(Control::tap));
  out.u32(static_cast<uint32_t>(screen.x)).u32(static_cast<uint32_t>(screen.y));
  return input(pid, out);
}

Taken inject_stylus(int32_t pid, UINT message, POINT screen, Settle settle) {
  Out out;
  out.u8(static_cast<uint8_t>(Kind::control)).u8(static_cast<uint8_t>(Control::stylus)).u32(message);
  out.u32(static_cast<uint32_t>(screen.x)).u32(static_cast<uint32_t>(screen.y)).u8(settle == Settle::yes);
  return input(pid, out);
}

bool capture_screen(int32_t pid, const std::string& host_path) {
  Out out;
  out.u8(static_cast<uint8_t>(Kind::control)).u8(static_cast<uint8_t>(Control::shot));
  out.blob(host_path.data(), static_cast<uint32_t>(host_path.size()));
  return control(pid, out);
}

bool set_foreground(HWND hwnd) {
  Out out;
  out.u8(static_cast<uint8_t>(Kind::foreground)).u64(reinterpret_cast<uint64_t>(hwnd));
  auto body = request(owner_pid(hwnd), out.frame(), kRequestTimeoutMs, false);
  return body && !body->empty() && (*body)[0] != 0;
}

}  // namespace xproc
