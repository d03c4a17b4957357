// Which files the device's processes hold open, and with what access and sharing.
#pragma once

#include <platform/kernel.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace files {

// One open file of one process.
struct ShareEntry {
  long pid = 0;
  unsigned long long start = 0;  // the process's start time, so that a reused id is not taken for it
  unsigned long long dev = 0;
  unsigned long long ino = 0;
  DWORD access = 0;
  DWORD share = 0;
  unsigned long long id = 0;
};

// The table lives in a file (one line "pid start device inode access share id" per open file),
// read and replaced while an flock on a lock file beside it is held for the life of the object;
// flock excludes threads of one process as well as other processes. A new table is written to a
// temporary file and renamed over the old one, so a process killed while it writes leaves the
// entries of the others in place. Lines of processes that are gone are dropped on reading, and
// an entry in the way of an open is checked once more. The lock file holds the table's
// generation, so that a process reads the table again only after another has changed it.
class ShareTable {
 public:
  explicit ShareTable(std::string path);
  ~ShareTable();
  ShareTable(const ShareTable&) = delete;
  ShareTable& operator=(const ShareTable&) = delete;

  // The table of the current device.
  static std::string path_for_device();
  // A new entry for the calling process.
  static ShareEntry entry_for(const struct stat& file, DWORD access, DWORD share);

  // Some process holds the file open.
  bool in_use(const struct stat& file);
  // A new open with this access and sharing agrees with every open already there.
  bool allows(const struct stat& file, DWORD access, DWORD share);
  void add(const ShareEntry& entry);
  void remove(long pid, unsigned long long id);

 private:
  void load(uint64_t generation);
  void store();
  void drop(size_t index);

  std::string path_;
  std::string side_;  // the lock file's name, then the temporary file's
  int lock_fd_ = -1;
  uint64_t generation_ = 0;  // of the table as entries_ holds it, 0 when that is not known
  bool dirty_ = false;
  std::vector<ShareEntry> entries_;
};

}  // namespace files
