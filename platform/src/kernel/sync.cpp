// Critical sections, interlocked operations, mutexes and events.
//
// A named object is a small record in a file under .platform/objects, shared by every
// process of the device. Each operation opens the file, takes an flock on it, reads,
// changes and writes the record, and closes it again; a fresh open file description per
// operation keeps threads of one process apart as well. The record lists the processes
// that hold the object open and the thread that owns a mutex, each with its start time so
// that a reused process or thread id is not mistaken for the old one; dead holders are dropped on
// every access, which is how a mutex is abandoned when its owner dies. Waits poll.
// Unnamed objects keep the same record in memory.
#include <platform/kernel.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/device.h"
#include "kernel/handles.h"
#include "kernel/process_identity.h"
#include "kernel/utf.h"

// Critical sections: recursive, like the device's.

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  section->impl = m;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  auto* m = static_cast<pthread_mutex_t*>(section->impl);
  if (!m) return;
  pthread_mutex_destroy(m);
  delete m;
  section->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(section->impl));
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(section->impl));
}

LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

namespace kernel {
namespace {

constexpr uint32_t kMagic = 0x48764f63;  // "HvOc": the owner is a process and a thread, each with its start
constexpr uint32_t kKindMutex = 1;
constexpr uint32_t kKindEvent = 2;
constexpr int kMaxOpeners = 64;

struct Opener {
  int32_t pid;
  uint32_t count;
  uint64_t start;
};

// The shared state of one object; the file holds exactly these bytes.
struct Record {
  uint32_t magic;
  uint32_t kind;
  // mutex
  int32_t owner_pid;
  int32_t owner_tid;
  uint64_t owner_start;
  uint64_t owner_thread_start;
  uint32_t owner_count;
  // event
  uint32_t manual;
  uint32_t signaled;
  uint32_t pulse_generation;
  uint32_t pulse_taken;
  uint32_t opener_count;
  Opener openers[kMaxOpeners];
};

// The owner is a thread of a process, each known by its id and start time: a thread that
// got the id of one that ended owning the mutex is someone else.
bool owned_by_me(const Record& r) {
  const identity::Self& me = identity::self();
  return r.owner_pid == me.pid && r.owner_start == me.start && r.owner_tid == identity::thread_id() &&
         r.owner_thread_start == identity::thread_start();
}

void take_ownership(Record& r) {
  const identity::Self& me = identity::self();
  r.owner_pid = me.pid;
  r.owner_start = me.start;
  r.owner_tid = identity::thread_id();
  r.owner_thread_start = identity::thread_start();
  r.owner_count = 1;
}

void prune_openers(Record& r) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < r.opener_count && i < kMaxOpeners; ++i) {
    if (r.openers[i].count > 0 && identity::process_alive(r.openers[i].pid, r.openers[i].start))
      r.openers[kept++] = r.openers[i];
  }
  r.opener_count = kept;
}

bool add_opener(Record& r) {
  const identity::Self& me = identity::self();
  for (uint32_t i = 0; i < r.opener_count; ++i) {
    if (r.openers[i].pid == me.pid && r.openers[i].start == me.start) {
      ++r.openers[i].count;
      return true;
    }
  }
  if (r.opener_count >= kMaxOpeners) return false;
  r.openers[r.opener_count++] = Opener{me.pid, 1, me.start};
  return true;
}

void remove_opener(Record& r) {
  const identity::Self& me = identity::self();
  for (uint32_t i = 0; i < r.opener_count; ++i) {
    if (r.openers[i].pid == me.pid && r.openers[i].start == me.start) {
      if (--r.openers[i].count == 0) r.openers[i] = r.openers[--r.opener_count];
      return;
    }
  }
}

// Where a record lives: a file shared by the device's processes, or memory of this process.
class Store {
 public:
  virtual ~Store() = default;
  // Runs `change` on the record under the store's lock; writes it back when `change` says so.
  // False when the record could not be reached.
  virtual bool update(const std::function<bool(Record&)>& change) = 0;
};

class MemoryStore : public Store {
 public:
  bool update(const std::function<bool(Record&)>& change) override {
    std::lock_guard<std::mutex> g(lock_);
    change(record_);
    return true;
  }

 private:
  std::mutex lock_;
  Record record_{};
};

// Serialises the file operations of this process's threads. Besides, a fork must not come
// while a thread holds a record's flock: the child would share that lock and keep it.
std::mutex& file_lock() {
  static std::mutex* m = [] {
    auto* created = new std::mutex;
    pthread_atfork([] { file_lock().lock(); }, [] { file_lock().unlock(); }, [] { file_lock().unlock(); });
    return created;
  }();
  return *m;
}

class FileStore : public Store {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}

  bool update(const std::function<bool(Record&)>& change) override {
    std::lock_guard<std::mutex> guard(file_lock());
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd);
        return false;
      }
    }
    Record r{};
    if (::pread(fd, &r, sizeof r, 0) != static_cast<ssize_t>(sizeof r) || r.magic != kMagic) r = Record{};
    prune_openers(r);
    if (change(r)) {
      r.magic = kMagic;
      if (::pwrite(fd, &r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        ::close(fd);
        return false;
      }
    }
    ::close(fd);  // drops the lock
    return true;
  }

 private:
  std::string path_;
};

// Object names become file names: safe characters stay, others are escaped, and a long
// name is cut and completed by a hash of the whole.
std::string file_name_for(std::u16string_view name) {
  std::string utf8 = utf::to_utf8(name);
  std::string out;
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.size() > 180) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ull;
    out.resize(160);
    out += '~';
    for (int i = 60; i >= 0; i -= 4) out += kHex[(h >> i) & 15];
  }
  // Names are case-sensitive; a prefix keeps the file names apart on any file system.
  return "o_" + out;
}

std::string objects_dir() {
  std::string dir = device::state_dir() + "/objects";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// Polls `attempt` until it answers a wait result or the time runs out.
DWORD poll_wait(DWORD milliseconds, const std::function<std::optional<DWORD>()>& attempt) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(milliseconds);
  int pause_ms = 1;
  for (;;) {
    if (auto result = attempt()) return *result;
    if (milliseconds != INFINITE && clock::now() >= deadline) return WAIT_TIMEOUT;
    clock::duration pause = std::chrono::milliseconds(pause_ms);
    if (milliseconds != INFINITE) pause = std::min<clock::duration>(pause, deadline - clock::now());
    std::this_thread::sleep_for(pause);
    pause_ms = std::min(pause_ms * 2, 10);
  }
}

class SyncObject : public Object {
 public:
  SyncObject(std::unique_ptr<Store> store, bool named) : store_(std::move(store)), named_(named) {}
  ~SyncObject() override {
    if (named_)
      store_->update([](Record& r) {
        remove_opener(r);
        return true;
      });
  }
  Store& store() { return *store_; }

 private:
  std::unique_ptr<Store> store_;
  bool named_;
};

class MutexObject : public SyncObject {
 public:
  using SyncObject::SyncObject;

  DWORD wait(DWORD milliseconds) override {
    return poll_wait(milliseconds, [this]() -> std::optional<DWORD> {
      std::optional<DWORD> result;
      bool reached = store().update([&](Record& r) {
        if (r.owner_pid == 0) {
          take_ownership(r);
          result = WAIT_OBJECT_0;
        } else if (owned_by_me(r)) {
          ++r.owner_count;
          result = WAIT_OBJECT_0;
        } else if (!identity::thread_alive(r.owner_pid, r.owner_start, r.owner_tid, r.owner_thread_start)) {
          take_ownership(r);
          result = WAIT_ABANDONED;
        }
        return result.has_value();
      });
      if (!reached) return WAIT_FAILED;
      return result;
    });
  }

  bool release() {
    bool mine = false;
    store().update([&](Record& r) {
      mine = owned_by_me(r);
      if (mine && --r.owner_count == 0) r.owner_pid = r.owner_tid = 0, r.owner_start = r.owner_thread_start = 0;
      return mine;
    });
    return mine;
  }
};

class EventObject : public SyncObject {
 public:
  using SyncObject::SyncObject;

  DWORD wait(DWORD milliseconds) override {
    // A pulse frees those who were already waiting when it came: remember the generation.
    std::optional<uint32_t> start_generation;
    return poll_wait(milliseconds, [&]() -> std::optional<DWORD> {
      std::optional<DWORD> result;
      bool reached = store().update([&](Record& r) {
        if (!start_generation) start_generation = r.pulse_generation;
        if (r.signaled) {
          if (!r.manual) r.signaled = 0;
          result = WAIT_OBJECT_0;
        } else if (r.pulse_generation != *start_generation && (r.manual || !r.pulse_taken)) {
          r.pulse_taken = 1;
          result = WAIT_OBJECT_0;
        }
        return result.has_value();
      });
      if (!reached) return WAIT_FAILED;
      return result;
    });
  }

  bool modify(DWORD function) {
    return store().update([&](Record& r) {
      switch (function) {
        case EVENT_SET:
          r.signaled = 1;
          break;
        case EVENT_RESET:
          r.signaled = 0;
          break;
        case EVENT_PULSE:
          r.signaled = 0;
          ++r.pulse_generation;
          r.pulse_taken = 0;
          break;
      }
      return true;
    });
  }
};

enum class Disposition { kCreate, kOpen };

// Creates or opens a named object. `init` sets up a record nobody holds open any more.
template <class T>
HANDLE named_object(LPCWSTR name, uint32_t kind, Disposition disposition, const std::function<void(Record&)>& init) {
  auto store = std::make_unique<FileStore>(objects_dir() + "/" + file_name_for(name));
  DWORD error = ERROR_SUCCESS;
  bool reached = store->update([&](Record& r) {
    if (r.opener_count == 0) {
      if (disposition == Disposition::kOpen) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
      }
      r = Record{};
      r.kind = kind;
      init(r);
    } else if (r.kind != kind) {
      error = ERROR_INVALID_HANDLE;
      return false;
    } else {
      error = ERROR_ALREADY_EXISTS;
    }
    if (!add_opener(r)) {
      error = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    return true;
  });
  if (!reached) error = ERROR_ACCESS_DENIED;
  if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) {
    SetLastError(error);
    return nullptr;
  }
  HANDLE h = make_handle(std::make_shared<T>(std::move(store), true));
  SetLastError(disposition == Disposition::kOpen ? ERROR_SUCCESS : error);
  return h;
}

template <class T>
HANDLE unnamed_object(uint32_t kind, const std::function<void(Record&)>& init) {
  auto store = std::make_unique<MemoryStore>();
  store->update([&](Record& r) {
    r.kind = kind;
    init(r);
    return true;
  });
  SetLastError(ERROR_SUCCESS);
  return make_handle(std::make_shared<T>(std::move(store), false));
}

}  // namespace
}  // namespace kernel

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) {
  auto init = [initial_owner](kernel::Record& r) {
    if (initial_owner) kernel::take_ownership(r);
  };
  if (!name || !*name) return kernel::unnamed_object<kernel::MutexObject>(kernel::kKindMutex, init);
  return kernel::named_object<kernel::MutexObject>(name, kernel::kKindMutex, kernel::Disposition::kCreate, init);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = kernel::lookup_as<kernel::MutexObject>(mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!m->release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
  auto init = [=](kernel::Record& r) {
    r.manual = manual_reset ? 1 : 0;
    r.signaled = initial_state ? 1 : 0;
  };
  if (!name || !*name) return kernel::unnamed_object<kernel::EventObject>(kernel::kKindEvent, init);
  return kernel::named_object<kernel::EventObject>(name, kernel::kKindEvent, kernel::Disposition::kCreate, init);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return kernel::named_object<kernel::EventObject>(name, kernel::kKindEvent, kernel::Disposition::kOpen,
                                                   [](kernel::Record&) {});
}

BOOL EventModify(HANDLE event, DWORD function) {
  auto e = kernel::lookup_as<kernel::EventObject>(event);
  if (!e || function < EVENT_PULSE || function > EVENT_SET) {
    SetLastError(e ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return e->modify(function) ? TRUE : FALSE;
}
