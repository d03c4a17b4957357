#include "files/share_table.h"

#include <platform/files.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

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

ShareTable::ShareTable(const std::string& path) : path_(path) {
  lock_fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) return;
  while (::flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  load();
}

ShareTable::~ShareTable() {
  if (lock_fd_ < 0) return;
  if (dirty_) store();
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

bool ShareTable::in_use(const struct stat& file) const {
  for (const ShareEntry& e : entries_)
    if (e.dev == file.st_dev && e.ino == file.st_ino) return true;
  return false;
}

bool ShareTable::allows(const struct stat& file, DWORD access, DWORD share) const {
  for (const ShareEntry& e : entries_)
    if (e.dev == file.st_dev && e.ino == file.st_ino && conflicts(e.access, e.share, access, share)) return false;
  return true;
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

void ShareTable::load() {
  std::string text;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ShareEntry e;
    if (!(fields >> e.pid >> e.start >> e.dev >> e.ino >> e.access >> e.share >> e.id)) {
      dirty_ = true;
      continue;
    }
    auto start =
        e.pid == static_cast<long>(::getpid()) ? std::optional(own_start()) : process_start(static_cast<pid_t>(e.pid));
    if (!start || *start != e.start) {
      dirty_ = true;
      continue;
    }
    entries_.push_back(e);
  }
}

void ShareTable::store() {
  std::ostringstream out;
  for (const ShareEntry& e : entries_)
    out << e.pid << ' ' << e.start << ' ' << e.dev << ' ' << e.ino << ' ' << e.access << ' ' << e.share << ' ' << e.id
        << '\n';
  const std::string text = out.str();
  // Only the holder of the lock writes the temporary file, so one name serves every process.
  const std::string temporary = path_ + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done == text.size()) ::rename(temporary.c_str(), path_.c_str());
}

}  // namespace files
