#include <platform/files.h>
#include <platform/testing.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "files/device_path.h"
#include "files/host_name.h"
#include "files/regular_file.h"
#include "files/share_table.h"
#include "kernel/clock.h"
#include "kernel/device.h"
#include "kernel/handles.h"
#include "kernel/typical_measurements.h"
#include "kernel/utf.h"

namespace {

using files::ShareEntry;
using files::ShareTable;

HANDLE fail_handle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD error_from_errno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    // A file the host lets grow no further (a file-size limit): to the device, the store is full.
    case EFBIG:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// ---- File and search objects -------------------------------------------------------------

class File : public kernel::Object {
 public:
  File(int fd, DWORD access, std::string table, ShareEntry entry)
      : fd(fd), access(access), table_(std::move(table)), entry_(entry) {}
  ~File() override {
    ::close(fd);
    // A forked child closing its copy must not drop the parent's line.
    if (entry_.pid == static_cast<long>(::getpid())) {
      ShareTable table(std::move(table_));
      table.remove(entry_.pid, entry_.id);
    }
  }
  const int fd;
  const DWORD access;

 private:
  std::string table_;
  ShareEntry entry_;
};

// A search reads its folder's names only as far as the caller goes: a folder of up to
// kSortedListing matching names is read whole and handed out in the device's name order, a
// larger one in the host folder's own order, a name at a time. An entry is looked at (stat)
// only when it is handed out. So a caller that stops early pays for what it took, whatever
// the folder holds.
constexpr size_t kSortedListing = 4096;

struct Name {
  std::string host;  // the name in the host folder (UTF-8)
  std::u16string wide;
};

class Search : public kernel::Object {
 public:
  ~Search() override {
    if (dir) ::closedir(dir);
  }
  std::mutex lock;
  std::string folder;  // host path of the folder searched
  std::u16string pattern;
  bool in_root = false;
  dev_t root_device = 0;
  DIR* dir = nullptr;       // open while the folder has names not read yet
  std::vector<Name> names;  // read and not handed out yet, from `next` on
  size_t next = 0;
};

std::shared_ptr<File> file_of(HANDLE handle) {
  auto file = kernel::lookup_as<File>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// ---- Attributes and times ----------------------------------------------------------------

struct Times {
  FILETIME creation, access, write;
};

FILETIME from_timespec(const struct statx_timestamp& t) {
  return kernel_time::to_filetime(kernel_time::file_time_from_unix(t.tv_sec, t.tv_nsec));
}

bool times_of(int dirfd, const char* path, int flags, Times& times) {
  struct statx sx;
  if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  times.write = from_timespec(sx.stx_mtime);
  times.access = from_timespec(sx.stx_atime);
  times.creation = (sx.stx_mask & STATX_BTIME) ? from_timespec(sx.stx_btime) : times.write;
  return true;
}

// Without streams: every listing of the root asks it of each entry, and the storage gauge lists
// the root at each refresh.
bool is_storage_card(std::u16string_view name) {
  const std::optional<std::string> list = device::conf("storage_cards");
  const std::string_view names = list ? std::string_view(*list) : std::string_view("Storage Card");
  for (size_t at = 0; at <= names.size();) {
    size_t end = names.find(',', at);
    if (end == std::string_view::npos) end = names.size();
    std::string_view item = names.substr(at, end - at);
    at = end + 1;
    const size_t first = item.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
    if (device::compare_names(utf::from_utf8(item), name) == 0) return true;
  }
  return false;
}

// The first component of the device path of a host path under the root ("" for the root).
std::u16string top_folder_of(const std::string& host) {
  std::u16string path = device::device_path_from_host(host);
  if (path.size() <= 1) return {};
  size_t end = path.find(u'\\', 1);
  return path.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1);
}

DWORD attributes_of(const struct stat& st, bool card) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (card ? FILE_ATTRIBUTE_TEMPORARY : 0u);
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

bool hidden_in_root(const std::string& name) { return name == ".platform" || name == "device.conf"; }

// ---- Wildcards ---------------------------------------------------------------------------

bool glob(std::u16string_view mask, std::u16string_view name) {
  size_t m = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == u'*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && (mask[m] == u'?' || device::fold_case(mask[m]) == device::fold_case(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::u16string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

bool wildcard_match(std::u16string_view mask, std::u16string_view name) {
  if (glob(mask, name)) return true;
  // "name.*" also matches "name"; "*.*" thus matches everything.
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*")
    return name.find(u'.') == std::u16string_view::npos && glob(mask.substr(0, mask.size() - 2), name);
  // "*." matches only names without an extension.
  if (mask.size() >= 2 && mask.back() == u'.' && mask.find_first_not_of(u'.') != std::u16string_view::npos)
    return name.find(u'.') == std::u16string_view::npos && glob(mask.substr(0, mask.size() - 1), name);
  return false;
}

bool has_wildcards(std::u16string_view s) { return s.find_first_of(u"*?") != std::u16string_view::npos; }

// ---- Object identifiers --------------------------------------------------------------------

// The device's object store names every file and folder by an identifier; a link names the
// identifier of what it leads to. Here it is the inode, when the object lies on the device
// root's file system and the number fits in 31 bits (the usual case). Otherwise folders get
// numbers from 0x80000000 up, handed out by this process, one per folder for the life of the
// process, and files 0 (unknown), as files on storage cards have on the device.
class ObjectIds {
 public:
  DWORD of(const struct stat& st, dev_t root_device) {
    if (st.st_dev == root_device && st.st_ino > 0 && st.st_ino < 0x80000000u) return static_cast<DWORD>(st.st_ino);
    if (!S_ISDIR(st.st_mode)) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    if (auto found = handed_.find(key); found != handed_.end()) return found->second;
    if (next_ == 0) return 0;  // all handed out
    handed_.emplace(key, next_);
    return next_++;
  }

 private:
  std::mutex lock_;
  std::map<std::pair<dev_t, ino_t>, DWORD> handed_;
  DWORD next_ = 0x80000000u;
};

ObjectIds& object_ids() {
  static ObjectIds* ids = new ObjectIds;  // never destroyed: searches may run in static destructors
  return *ids;
}

dev_t device_of(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

// ---- What searches do, for tests ---------------------------------------------------------

struct SearchTally {
  std::mutex lock;
  std::atomic<bool> on{false};
  std::vector<std::u16string> folders;
  uint64_t names_read = 0;
  uint64_t entries = 0;
};

SearchTally& search_tally() {
  static SearchTally* tally = new SearchTally;
  return *tally;
}

void count_search(const std::string& folder_host) {
  SearchTally& tally = search_tally();
  if (!tally.on.load(std::memory_order_relaxed)) return;
  std::u16string folder = device::device_path_from_host(folder_host);
  std::lock_guard<std::mutex> hold(tally.lock);
  tally.folders.push_back(std::move(folder));
}

void count_name_read() {
  SearchTally& tally = search_tally();
  if (!tally.on.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> hold(tally.lock);
  ++tally.names_read;
}

void count_entry() {
  SearchTally& tally = search_tally();
  if (!tally.on.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> hold(tally.lock);
  ++tally.entries;
}

bool fill_find_data(const std::string& host, const std::string& name, bool in_root, dev_t root_device,
                    WIN32_FIND_DATAW& data) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return false;
  struct stat lst;
  if (::lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // A link leading out of the device is not part of it.
    std::u16string inside = device::device_path_from_host(host);
    if (inside.empty() || !device::resolve_path(inside)) return false;
  }
  Times times{};
  times_of(AT_FDCWD, host.c_str(), 0, times);
  std::u16string wide = device::device_text(name);
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = attributes_of(st, in_root && is_storage_card(wide));
  data.ftCreationTime = times.creation;
  data.ftLastAccessTime = times.access;
  data.ftLastWriteTime = times.write;
  ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  data.dwOID = object_ids().of(st, root_device);
  size_t count = std::min<size_t>(wide.size(), MAX_PATH - 1);
  std::copy_n(wide.begin(), count, data.cFileName);
  data.cFileName[count] = 0;
  return true;
}

// Reads up to `count` more names of the search's folder that match its pattern; closes the
// folder at its end.
void read_names(Search& search, size_t count) {
  for (size_t taken = 0; search.dir && taken < count;) {
    const dirent* item = ::readdir(search.dir);
    if (!item) {
      ::closedir(search.dir);
      search.dir = nullptr;
      break;
    }
    count_name_read();
    std::string name = item->d_name;
    if (name == "." || name == ".." || (search.in_root && hidden_in_root(name))) continue;
    // A host name the device could not hold would be listed but never open again.
    std::optional<std::u16string> wide = device::device_name(name);
    if (!wide) continue;
    if (!wildcard_match(search.pattern, *wide)) continue;
    search.names.push_back(Name{std::move(name), std::move(*wide)});
    ++taken;
  }
}

// The next entry of a search; false when there is none. Names whose entry cannot be described
// (gone since, or a link leading out) are passed over.
bool next_entry(Search& search, WIN32_FIND_DATAW& data) {
  for (;;) {
    if (search.next == search.names.size()) {
      search.names.clear();
      search.next = 0;
      read_names(search, 1);
      if (search.names.empty()) return false;
    }
    const Name& name = search.names[search.next++];
    if (fill_find_data(search.folder + "/" + name.host, name.host, search.in_root, search.root_device, data))
      return true;
  }
}

// ---- Moving ------------------------------------------------------------------------------

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

BOOL move_file(LPCWSTR from, LPCWSTR to, bool replace) {
  if (!from || !to) return fail(ERROR_INVALID_PARAMETER);
  auto source = device::resolve_path(from);
  if (!source) return FALSE;
  if (!source->exists) return fail(ERROR_FILE_NOT_FOUND);
  if (source->is_root) return fail(ERROR_ACCESS_DENIED);
  auto target = device::resolve_path(to);
  if (!target) return FALSE;
  if (target->is_root) return fail(ERROR_ACCESS_DENIED);

  ShareTable table(ShareTable::path_for_device());
  struct stat src_st, dst_st;
  if (::stat(source->host.c_str(), &src_st) != 0) return fail(error_from_errno(errno));
  if (table.in_use(src_st)) return fail(ERROR_SHARING_VIOLATION);
  bool target_exists = ::stat(target->host.c_str(), &dst_st) == 0;
  bool same = target_exists && dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino;

  if (target_exists && !same) {
    if (!replace) return fail(ERROR_ALREADY_EXISTS);
    // Replacing a file deletes it: a read-only one stays, as DeleteFile leaves it.
    if (S_ISDIR(dst_st.st_mode) || S_ISDIR(src_st.st_mode) || !(dst_st.st_mode & S_IWUSR))
      return fail(ERROR_ACCESS_DENIED);
    if (table.in_use(dst_st)) return fail(ERROR_SHARING_VIOLATION);
    if (::rename(source->host.c_str(), target->host.c_str()) != 0) return fail(error_from_errno(errno));
    sync_folder(target->parent_host);
    return TRUE;
  }
  // A new name, or the same file under a new case.
  std::string destination = target->parent_host + "/" + target->given_name;
  if (destination == source->host) return TRUE;
  int result = same ? ::rename(source->host.c_str(), destination.c_str())
                    : ::renameat2(AT_FDCWD, source->host.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
  if (result != 0 && !same && errno == EINVAL && ::access(destination.c_str(), F_OK) != 0)
    result = ::rename(source->host.c_str(), destination.c_str());  // file systems without RENAME_NOREPLACE
  if (result != 0) return fail(errno == EINVAL ? ERROR_ACCESS_DENIED : error_from_errno(errno));
  sync_folder(target->parent_host);
  return TRUE;
}

std::optional<unsigned long long> conf_bytes(const std::string& key) {
  auto value = device::conf(key);
  if (!value || value->empty()) return std::nullopt;
  char* end = nullptr;
  unsigned long long n = std::strtoull(value->c_str(), &end, 10);
  if (!end || *end) return std::nullopt;
  return n;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE) {
  if (!name || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return fail_handle(ERROR_INVALID_PARAMETER);
  if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) return fail_handle(ERROR_INVALID_PARAMETER);
  auto path = device::resolve_path(name);
  if (!path) return INVALID_HANDLE_VALUE;
  if (path->is_root) return fail_handle(ERROR_ACCESS_DENIED);

  const bool may_create = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  const bool may_open = disposition != CREATE_NEW;
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // Truncation goes through the descriptor, which therefore needs write access even when the
  // handle has none; the handle's own rights are checked apart from the descriptor's.
  // Not blocking: a named pipe put into the device must not hang the caller (it is refused below).
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if ((access & GENERIC_READ) && ((access & GENERIC_WRITE) || truncates))
    flags |= O_RDWR;
  else if ((access & GENERIC_WRITE) || truncates)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;

  // The checked path is opened once, without following a link put there since, and every later
  // step works on the descriptor. The share table's lock keeps the device's other CreateFile
  // calls out meanwhile, but not everything that makes files (the host, the stand-in's own
  // tools): should the file come or go between the two opens, try again rather than fail.
  std::string table_path = ShareTable::path_for_device();
  ShareTable table(table_path);
  const char* host = path->target.c_str();
  int fd = -1, error = 0;
  bool created = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (may_open) {
      fd = ::open(host, flags);
      if (fd >= 0 || errno != ENOENT || !may_create) break;
    }
    fd = ::open(host, flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      created = true;
      break;
    }
    if (errno != EEXIST || !may_open) break;
  }
  if (fd < 0) {
    error = errno;
    if (error == EEXIST && disposition == CREATE_NEW) return fail_handle(ERROR_FILE_EXISTS);
    return fail_handle(error_from_errno(error));
  }
  struct stat st;
  if (!files::settle_regular(fd, st)) {
    ::close(fd);
    return fail_handle(ERROR_ACCESS_DENIED);
  }
  if (!table.allows(st, access, share_mode)) {
    ::close(fd);
    if (created) ::unlink(host);
    return fail_handle(ERROR_SHARING_VIOLATION);
  }
  // Truncate only once the share check passed: a refused open must not touch the data.
  if (!created && truncates && ::ftruncate(fd, 0) != 0) {
    DWORD failure = error_from_errno(errno);
    ::close(fd);
    return fail_handle(failure);
  }
  ShareEntry entry = ShareTable::entry_for(st, access, share_mode);
  table.add(entry);
  HANDLE handle = kernel::make_handle(std::make_shared<File>(fd, access, std::move(table_path), entry));
  SetLastError(!created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : NO_ERROR);
  return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto file = file_of(handle);
  if (!file) return FALSE;
  if (overlapped || (!buffer && count)) return fail(ERROR_INVALID_PARAMETER);
  if (!(file->access & GENERIC_READ)) return fail(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(error_from_errno(errno));
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto file = file_of(handle);
  if (!file) return FALSE;
  if (overlapped || (!buffer && count)) return fail(ERROR_INVALID_PARAMETER);
  if (!(file->access & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (written) *written = done;
      return fail(error_from_errno(errno));
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distance_high, DWORD method) {
  auto file = file_of(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  int64_t offset = distance_high
                       ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                              static_cast<uint32_t>(distance))
                       : static_cast<int64_t>(distance);
  int64_t base;
  switch (method) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = ::lseek(file->fd, 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat st;
      base = ::fstat(file->fd, &st) == 0 ? st.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(error_from_errno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  int64_t position = base + offset;
  if (position < 0 || (!distance_high && position > 0xFFFFFFFEll)) {
    SetLastError(position < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (::lseek(file->fd, static_cast<off_t>(position), SEEK_SET) < 0) {
    SetLastError(error_from_errno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high) *distance_high = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(position);
}

DWORD GetFileSize(HANDLE handle, LPDWORD size_high) {
  auto file = file_of(handle);
  if (!file) return INVALID_FILE_SIZE;
  struct stat st;
  if (::fstat(file->fd, &st) != 0) {
    SetLastError(error_from_errno(errno));
    return INVALID_FILE_SIZE;
  }
  ULONGLONG size = static_cast<ULONGLONG>(st.st_size);
  if (size_high) *size_high = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  if (!(file->access & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
  off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file->fd, position) != 0) return fail(error_from_errno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  if (::fsync(file->fd) != 0 && errno != EINVAL) return fail(error_from_errno(errno));
  return TRUE;
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  Times times;
  if (!times_of(file->fd, "", AT_EMPTY_PATH, times)) return fail(error_from_errno(errno));
  if (creation) *creation = times.creation;
  if (last_access) *last_access = times.access;
  if (last_write) *last_write = times.write;
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  auto path = device::resolve_path(name);
  if (!path) return FALSE;
  if (!path->exists) return fail(ERROR_FILE_NOT_FOUND);
  ShareTable table(ShareTable::path_for_device());
  struct stat st;
  if (::stat(path->host.c_str(), &st) != 0) return fail(error_from_errno(errno));
  if (path->is_root || S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return fail(ERROR_ACCESS_DENIED);
  if (table.in_use(st)) return fail(ERROR_SHARING_VIOLATION);
  if (::unlink(path->host.c_str()) != 0) return fail(error_from_errno(errno));
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return move_file(from, to, false); }

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (flags & ~MOVEFILE_REPLACE_EXISTING) return fail(ERROR_INVALID_PARAMETER);
  return move_file(from, to, (flags & MOVEFILE_REPLACE_EXISTING) != 0);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  HANDLE source = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE target = CreateFileW(to, GENERIC_WRITE, 0, nullptr, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    CloseHandle(source);
    return fail(error);
  }
  std::vector<char> buffer(64 * 1024);
  BOOL ok = TRUE;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      ok = FALSE;
      break;
    }
    if (got == 0) break;
    if (!WriteFile(target, buffer.data(), got, &put, nullptr)) {
      ok = FALSE;
      break;
    }
  }
  DWORD error = GetLastError();
  if (ok) {
    // The copy keeps the time of the last write, as on the device.
    auto in = kernel::lookup_as<File>(source);
    auto out = kernel::lookup_as<File>(target);
    struct stat st;
    if (in && out && ::fstat(in->fd, &st) == 0) {
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      ::futimens(out->fd, times);
    }
  }
  CloseHandle(source);
  CloseHandle(target);
  if (!ok) return fail(error);
  SetLastError(NO_ERROR);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  auto path = device::resolve_path(name);
  if (!path) return FALSE;
  if (path->exists) return fail(ERROR_ALREADY_EXISTS);
  if (::mkdir(path->host.c_str(), 0755) != 0) return fail(error_from_errno(errno));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  auto path = device::resolve_path(name);
  if (!path) return FALSE;
  if (!path->exists) return fail(ERROR_FILE_NOT_FOUND);
  if (path->is_root) return fail(ERROR_ACCESS_DENIED);
  struct stat st;
  if (::lstat(path->host.c_str(), &st) != 0) return fail(error_from_errno(errno));
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  if (::rmdir(path->host.c_str()) != 0) return fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : error_from_errno(errno));
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  auto path = device::resolve_path(name);
  if (!path) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (!path->exists || ::stat(path->host.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  bool card =
      !path->is_root && path->parent_host == device::root() && is_storage_card(device::device_text(path->given_name));
  return attributes_of(st, card);
}

HANDLE FindFirstFileW(LPCWSTR mask, LPWIN32_FIND_DATAW data) {
  if (!mask || !data) return fail_handle(ERROR_INVALID_PARAMETER);
  std::u16string_view text(mask);
  size_t slash = text.find_last_of(u"\\/");
  std::u16string_view folder = slash == std::u16string_view::npos ? u"\\" : text.substr(0, slash + 1);
  std::u16string_view pattern = slash == std::u16string_view::npos ? text : text.substr(slash + 1);
  if (has_wildcards(folder)) return fail_handle(ERROR_INVALID_NAME);
  if (pattern.empty()) return fail_handle(ERROR_FILE_NOT_FOUND);

  auto search = std::make_shared<Search>();
  const std::string root = device::root();
  const dev_t root_device = device_of(root);
  if (!has_wildcards(pattern)) {
    // One named entry: "\\Windows" describes the folder itself.
    auto path = device::resolve_path(text);
    if (!path) return INVALID_HANDLE_VALUE;
    std::string name = path->host.substr(path->host.rfind('/') + 1);
    bool in_root = path->parent_host == root;
    if (!path->exists || path->is_root || (in_root && hidden_in_root(name)) ||
        !fill_find_data(path->host, name, in_root, root_device, *data))
      return fail_handle(ERROR_FILE_NOT_FOUND);
  } else {
    auto path = device::resolve_path(folder);
    if (!path) return INVALID_HANDLE_VALUE;
    DIR* dir = path->exists ? ::opendir(path->host.c_str()) : nullptr;
    if (!dir) return fail_handle(ERROR_PATH_NOT_FOUND);
    count_search(path->host);
    search->dir = dir;
    search->folder = path->host;
    search->pattern = pattern;
    search->in_root = path->is_root;
    search->root_device = root_device;
    read_names(*search, kSortedListing + 1);
    if (!search->dir) {
      // Each name folded once (comparing the folded names is compare_names' order), and
      // positions sorted rather than the names themselves.
      std::vector<Name>& names = search->names;
      std::vector<std::u16string> folded(names.size());
      for (size_t i = 0; i < names.size(); ++i) {
        folded[i] = names[i].wide;
        for (char16_t& c : folded[i]) c = device::fold_case(c);
      }
      std::vector<uint32_t> order(names.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
      std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        int c = folded[a].compare(folded[b]);
        return c != 0 ? c < 0 : names[a].wide < names[b].wide;
      });
      std::vector<Name> sorted;
      sorted.reserve(names.size());
      for (uint32_t i : order) sorted.push_back(std::move(names[i]));
      names = std::move(sorted);
    }
    if (!next_entry(*search, *data)) return fail_handle(ERROR_FILE_NOT_FOUND);
  }
  count_entry();
  SetLastError(NO_ERROR);
  return kernel::make_handle(search);
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  auto search = kernel::lookup_as<Search>(handle);
  if (!search) return fail(ERROR_INVALID_HANDLE);
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> hold(search->lock);
  if (!next_entry(*search, *data)) return fail(ERROR_NO_MORE_FILES);
  count_entry();
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  if (!kernel::lookup_as<Search>(handle)) return fail(ERROR_INVALID_HANDLE);
  return CloseHandle(handle);
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free) {
  auto path = device::resolve_path(folder ? std::u16string_view(folder) : std::u16string_view(u"\\"));
  if (!path) return FALSE;
  struct stat st;
  if (!path->exists || ::stat(path->host.c_str(), &st) != 0) return fail(ERROR_PATH_NOT_FOUND);
  const bool card = is_storage_card(top_folder_of(path->host));
  auto conf_total = conf_bytes(card ? "card_total" : "disk_total");
  auto conf_free = conf_bytes(card ? "card_free" : "disk_free");
  ULONGLONG all = 0, unused = 0;
  if (conf_total && conf_free) {
    all = *conf_total;
    unused = std::min(*conf_free, *conf_total);
  } else {
    const device::TypicalMeasurements& typical = device::typical_measurements();
    all = card ? typical.card_total : typical.store_total;
    unused = card ? typical.card_free : typical.store_free;
  }
  const ULONGLONG available = unused;
  if (free_to_caller) free_to_caller->QuadPart = available;
  if (total) total->QuadPart = all;
  if (total_free) total_free->QuadPart = unused;
  return TRUE;
}

namespace halvane_testing {

SearchRecorder::SearchRecorder() {
  SearchTally& tally = search_tally();
  std::lock_guard<std::mutex> hold(tally.lock);
  tally.folders.clear();
  tally.names_read = 0;
  tally.entries = 0;
  tally.on = true;
}

SearchRecorder::~SearchRecorder() { search_tally().on = false; }

std::vector<std::u16string> SearchRecorder::folders() const {
  SearchTally& tally = search_tally();
  std::lock_guard<std::mutex> hold(tally.lock);
  return tally.folders;
}

size_t SearchRecorder::searches_of(std::u16string_view folder) const {
  SearchTally& tally = search_tally();
  std::lock_guard<std::mutex> hold(tally.lock);
  return static_cast<size_t>(std::count_if(tally.folders.begin(), tally.folders.end(), [&](const std::u16string& f) {
    return device::compare_names(f, folder) == 0;
  }));
}

uint64_t SearchRecorder::names_read() const {
  SearchTally& tally = search_tally();
  std::lock_guard<std::mutex> hold(tally.lock);
  return tally.names_read;
}

uint64_t SearchRecorder::entries() const {
  SearchTally& tally = search_tally();
  std::lock_guard<std::mutex> hold(tally.lock);
  return tally.entries;
}

}  // namespace halvane_testing
