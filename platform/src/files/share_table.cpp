#include "files/share_table.h"

#include <platform/files.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <time.h>

#include "kernel/device.h"

namespace files {
namespace {

// The start time of a live process (field 22 of /proc/PID/stat); none for a dead or zombie one.
std::optional<unsigned long long> process_start(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; fields >> field; ++i) {
    if (i == 3 && (field == "Z" || field == "X" || field == "x")) return std::nullopt;
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return std::nullopt;
}

// This process's start time, read again after a fork.
unsigned long long own_start() {
  static std::atomic<pid_t> cached_pid{0};
  static std::atomic<unsigned long long> cached_start{0};
  pid_t pid = ::getpid();
  if (cached_pid.load() != pid) {
    cached_start.store(process_start(pid).value_or(0));
    cached_pid.store(pid);
  }
  return cached_start.load();
}

std::atomic<unsigned long long> next_open_id{1};

// The table as this thread last read or wrote it, valid while the lock file still holds the
// generation it was read under. Every writer puts a new generation into the lock file before it
// replaces the table, so a table that changed is never taken for the one kept here; a writer
// that dies between the two steps only costs the others a needless read. Per thread, since each
// thread takes the lock on its own and the device (so the table's path) can differ between them.
struct KnownTable {
  std::string path;
  uint64_t generation = 0;  // 0: nothing known
  std::vector<ShareEntry> entries;
  std::string text;  // room for writing the table, kept from one write to the next
};

// The C library destroys a thread's objects before the process's static objects and exit
// handlers, which may still open files; from then on the thread keeps no table (reads it each
// time). The flag is trivially destroyed, so it can be read at any point of the thread's life.
thread_local bool known_gone = false;
struct KnownOwner {
  KnownTable table;
  ~KnownOwner() { known_gone = true; }
};
thread_local KnownOwner known_owner;

// This thread's table, or null once the thread's objects are gone.
KnownTable* known_table() { return known_gone ? nullptr : &known_owner.table; }

uint64_t read_generation(int lock_fd) {
  uint64_t generation = 0;
  if (::pread(lock_fd, &generation, sizeof generation, 0) != static_cast<ssize_t>(sizeof generation)) return 0;
  return generation;
}

// A value no other write of the table has used: this process's id, the time and a count, mixed.
uint64_t new_generation() {
  static std::atomic<uint64_t> count{0};
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t x = (static_cast<uint64_t>(::getpid()) << 40) ^ static_cast<uint64_t>(now.tv_sec) * 1000000000ull ^
               static_cast<uint64_t>(now.tv_nsec) ^ (++count << 20);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x == 0 ? 1 : x;
}

// One line "pid start dev ino access share id"; false when it is not that.
bool parse_line(const char* first, const char* last, ShareEntry& e) {
  unsigned long long fields[7];
  for (unsigned long long& field : fields) {
    while (first != last && *first == ' ') ++first;
    const char* digits = first;
    unsigned long long value = 0;
    while (first != last && *first >= '0' && *first <= '9') {
      const unsigned digit = static_cast<unsigned>(*first - '0');
      if (value > (~0ull - digit) / 10) return false;
      value = value * 10 + digit;
      ++first;
    }
    if (first == digits) return false;
    field = value;
  }
  while (first != last && (*first == ' ' || *first == '\r')) ++first;
  if (first != last) return false;
  if (fields[0] == 0 || fields[0] > 0x7FFFFFFF || fields[4] > 0xFFFFFFFF || fields[5] > 0xFFFFFFFF) return false;
  e.pid = static_cast<long>(fields[0]);
  e.start = fields[1];
  e.dev = fields[2];
  e.ino = fields[3];
  e.access = static_cast<DWORD>(fields[4]);
  e.share = static_cast<DWORD>(fields[5]);
  e.id = fields[6];
  return true;
}

// Whether the process that recorded the entry is still the one running under its id.
bool holder_lives(const ShareEntry& e) {
  if (e.pid == static_cast<long>(::getpid())) return e.start == own_start();
  auto start = process_start(static_cast<pid_t>(e.pid));
  return start && *start == e.start;
}

bool conflicts(DWORD access_a, DWORD share_a, DWORD access_b, DWORD share_b) {
  const DWORD rw = GENERIC_READ | GENERIC_WRITE;
  if (!(access_a & rw) || !(access_b & rw)) return false;
  if ((access_b & GENERIC_READ) && !(share_a & FILE_SHARE_READ)) return true;
  if ((access_b & GENERIC_WRITE) && !(share_a & FILE_SHARE_WRITE)) return true;
  if ((access_a & GENERIC_READ) && !(share_b & FILE_SHARE_READ)) return true;
  if ((access_a & GENERIC_WRITE) && !(share_b & FILE_SHARE_WRITE)) return true;
  return false;
}

}  // namespace

ShareTable::ShareTable(std::string path) : path_(std::move(path)) {
  side_.reserve(path_.size() + 5);
  side_.assign(path_).append(".lock");
  lock_fd_ = ::open(side_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) return;
  while (::flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  load(read_generation(lock_fd_));
}

ShareTable::~ShareTable() {
  if (lock_fd_ < 0) return;
  if (dirty_) store();
  // The entries go back to this thread's table: unchanged, the table stays as it was read;
  // changed, store() gave it the generation written, or none when the write failed.
  if (KnownTable* known = known_table()) {
    known->entries.swap(entries_);
    known->generation = generation_;
    if (generation_ != 0) known->path.assign(path_);
  }
  ::close(lock_fd_);  // releases the lock
}

std::string ShareTable::path_for_device() { return device::state_dir() + "/open-files"; }

ShareEntry ShareTable::entry_for(const struct stat& file, DWORD access, DWORD share) {
  ShareEntry entry;
  entry.pid = static_cast<long>(::getpid());
  entry.start = own_start();
  entry.dev = file.st_dev;
  entry.ino = file.st_ino;
  entry.access = access;
  entry.share = share;
  entry.id = next_open_id++;
  return entry;
}

// An entry found in the way is looked at once more: its process may have died since the
// table was read.
bool ShareTable::in_use(const struct stat& file) {
  for (size_t i = 0; i < entries_.size();) {
    const ShareEntry& e = entries_[i];
    if (e.dev == file.st_dev && e.ino == file.st_ino) {
      if (holder_lives(e)) return true;
      drop(i);
      continue;
    }
    ++i;
  }
  return false;
}

bool ShareTable::allows(const struct stat& file, DWORD access, DWORD share) {
  for (size_t i = 0; i < entries_.size();) {
    const ShareEntry& e = entries_[i];
    if (e.dev == file.st_dev && e.ino == file.st_ino && conflicts(e.access, e.share, access, share)) {
      if (holder_lives(e)) return false;
      drop(i);
      continue;
    }
    ++i;
  }
  return true;
}

void ShareTable::drop(size_t index) {
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  dirty_ = true;
}

void ShareTable::add(const ShareEntry& entry) {
  entries_.push_back(entry);
  dirty_ = true;
}

void ShareTable::remove(long pid, unsigned long long id) {
  auto end =
      std::remove_if(entries_.begin(), entries_.end(), [&](const ShareEntry& e) { return e.pid == pid && e.id == id; });
  if (end != entries_.end()) dirty_ = true;
  entries_.erase(end, entries_.end());
}

void ShareTable::load(uint64_t generation) {
  KnownTable* known = known_table();
  if (known && generation != 0 && known->generation == generation && known->path == path_) {
    // Taken rather than copied, and handed back when the lock goes; meanwhile the thread
    // knows no table.
    entries_.swap(known->entries);
    known->generation = 0;
    generation_ = generation;
    return;
  }
  if (known) {
    known->generation = 0;
    entries_.swap(known->entries);  // for its room
    entries_.clear();
  }
  std::string text;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
  }
  // Each process named is looked up once.
  std::vector<std::pair<long, std::optional<unsigned long long>>> starts;
  const pid_t self = ::getpid();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    ShareEntry e;
    const bool parsed = parse_line(text.data() + at, text.data() + end, e);
    at = end + 1;
    if (!parsed) {
      dirty_ = true;
      continue;
    }
    std::optional<unsigned long long> start;
    if (e.pid == static_cast<long>(self)) {
      start = own_start();
    } else {
      auto it = std::find_if(starts.begin(), starts.end(),
                             [&](const auto& known_start) { return known_start.first == e.pid; });
      if (it == starts.end()) it = starts.insert(starts.end(), {e.pid, process_start(static_cast<pid_t>(e.pid))});
      start = it->second;
    }
    if (!start || *start != e.start) {
      dirty_ = true;
      continue;
    }
    entries_.push_back(e);
  }
  if (!dirty_) generation_ = generation;
}

void ShareTable::store() {
  // Written with to_chars into room kept from the last write: every open and close of a file
  // stores the table.
  KnownTable* known = known_table();
  std::string own_text;
  std::string& text = known ? known->text : own_text;
  text.clear();
  text.reserve(entries_.size() * 64);
  char line[7 * 21 + 1];
  for (const ShareEntry& e : entries_) {
    char* at = line;
    const unsigned long long fields[] = {
        static_cast<unsigned long long>(e.pid), e.start, e.dev, e.ino, e.access, e.share, e.id};
    for (unsigned long long field : fields) {
      at = std::to_chars(at, line + sizeof line, field).ptr;
      *at++ = ' ';
    }
    at[-1] = '\n';
    text.append(line, at);
  }
  // The new generation goes first: whoever reads the table after this sees it changed.
  const uint64_t generation = new_generation();
  generation_ = 0;
  if (::pwrite(lock_fd_, &generation, sizeof generation, 0) != static_cast<ssize_t>(sizeof generation)) return;
  // Only the holder of the lock writes the temporary file, so one name serves every process.
  const std::string& temporary = side_.assign(path_).append(".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done == text.size() && ::rename(temporary.c_str(), path_.c_str()) == 0) generation_ = generation;
}

}  // namespace files
