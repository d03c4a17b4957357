// The device registry API on the shared registry file (format: platform/registry.h).
//
// Every call holds the store's mutex; every write also holds an exclusive flock on
// ".platform/registry.lock", reloads the file under it, and writes the whole registry to a
// temporary file that is synced and then renamed over the registry, so a process killed
// at any moment leaves either the old or the new file, never half of one. Readers need no
// file lock for that reason: any file they can open is whole.
// The file is parsed again only when it changed. The first 8 bytes of the lock file are a
// generation counter that each writer bumps, mapped into every process so that checking
// it costs no system call; the file's identity (inode, size, mtime) catches edits by hand.
// The log reads a registry value on every line it writes, so this check must stay cheap.
//
// Open keys are remembered by root and path, not by node, so a handle stays meaningful
// when another process rewrites the file; a handle whose key is gone reports that.
#include <platform/registry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/device.h"
#include "kernel/utf.h"
#include "registry/registry_tree.h"

namespace registry {
namespace {

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long mtime_sec = 0;
  long mtime_nsec = 0;
  uint64_t generation = 0;
  bool operator==(const FileId&) const = default;
};

struct OpenKey {
  int root = 0;
  std::vector<std::u16string> path;
  REGSAM access = 0;
};

struct Store {
  std::mutex mutex;
  bool have_paths = false;
  std::string dir, file, lock_file, temp_file, broken_file;
  int lock_fd = -1;
  bool lock_inherited = false;     // set in a forked child: flock belongs to the open file, shared with the parent
  uint64_t* generation = nullptr;  // mapped from the lock file
  bool loaded = false;
  FileId seen;
  Tree tree;
  bool keep_broken = false;  // the loaded file had unreadable parts: save a copy before replacing it
  std::map<uintptr_t, OpenKey> handles;
  uintptr_t next_handle = 0x10000;
};

Store& store() {
  static Store* s = new Store;  // never destroyed: registry calls may come from static destructors
  return *s;
}

constexpr uintptr_t kFirstRoot = 0x80000000u;

void forget_device() {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  // Closing an inherited descriptor leaves the parent's lock alone; only LOCK_UN would not.
  if (s.lock_fd >= 0) ::close(s.lock_fd);
  if (s.generation) ::munmap(s.generation, sizeof(uint64_t));
  s.lock_fd = -1;
  s.lock_inherited = false;
  s.generation = nullptr;
  s.have_paths = false;
  s.loaded = false;
  s.tree = Tree();
  s.keep_broken = false;
}

// Fork waits for any registry call in flight, so that the child never starts with the
// store half-changed or its mutex held by a thread it does not have.
void before_fork() { store().mutex.lock(); }
void after_fork_in_parent() { store().mutex.unlock(); }
void after_fork_in_child() {
  store().lock_inherited = true;
  store().mutex.unlock();
}

[[maybe_unused]] const bool kHooksRegistered =
    (device::on_reset(&forget_device), ::pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child),
     true);

uint64_t read_generation(const Store& s) { return s.generation ? __atomic_load_n(s.generation, __ATOMIC_ACQUIRE) : 0; }

int open_lock_file(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); }

FileId identify(const Store& s) {
  FileId id;
  id.generation = read_generation(s);
  struct stat st;
  if (::stat(s.file.c_str(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime_sec = st.st_mtim.tv_sec;
    id.mtime_nsec = st.st_mtim.tv_nsec;
  }
  return id;
}

bool read_whole(const std::string& path, std::string& out, int& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  out.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void load(Store& s, const FileId& id) {
  s.tree = Tree();
  s.keep_broken = false;
  if (id.exists) {
    std::string text;
    int error = 0;
    if (!read_whole(s.file, text, error)) {
      std::fprintf(stderr, "registry: %s: cannot read (%s); starting empty\n", s.file.c_str(), std::strerror(error));
      s.keep_broken = true;
    } else {
      ParseReport report;
      parse(text, s.tree, report);
      if (report.bad_lines) {
        std::fprintf(stderr, "registry: %s:%zu: %s; skipped %zu unreadable line(s), kept the rest\n", s.file.c_str(),
                     report.first_bad_line, report.first_problem.c_str(), report.bad_lines);
        s.keep_broken = true;
      }
    }
  }
  s.seen = id;
  s.loaded = true;
}

enum class Mode { read, write };

// One registry call: the store's mutex, for writes the device-wide file lock, and a
// current tree.
class Session {
 public:
  explicit Session(Mode mode) : s_(store()), guard_(s_.mutex) {
    if (!s_.have_paths) {
      s_.dir = device::state_dir();
      s_.file = s_.dir + "/registry.txt";
      s_.lock_file = s_.dir + "/registry.lock";
      s_.temp_file = s_.dir + "/registry.txt.tmp";
      s_.broken_file = s_.dir + "/registry.broken.txt";
      s_.have_paths = true;
    }
    if (s_.lock_fd < 0) {
      s_.lock_fd = open_lock_file(s_.lock_file);
      s_.lock_inherited = false;
      struct stat st;
      if (s_.lock_fd >= 0 && ::fstat(s_.lock_fd, &st) == 0 &&
          (st.st_size >= static_cast<off_t>(sizeof(uint64_t)) || ::ftruncate(s_.lock_fd, sizeof(uint64_t)) == 0)) {
        void* map = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, s_.lock_fd, 0);
        if (map != MAP_FAILED) s_.generation = static_cast<uint64_t*>(map);
      }
    }
    if (mode == Mode::write && s_.lock_inherited) {
      // The mapping stays valid; the lock needs a descriptor of this process's own.
      int fd = open_lock_file(s_.lock_file);
      if (fd >= 0) {
        ::close(s_.lock_fd);
        s_.lock_fd = fd;
        s_.lock_inherited = false;
      }
    }
    if (mode == Mode::write && s_.lock_fd >= 0 && s_.generation && !s_.lock_inherited) {
      while (::flock(s_.lock_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      locked_ = true;
    }
    FileId id = identify(s_);
    if (!s_.loaded || !(id == s_.seen)) load(s_, id);
  }

  ~Session() {
    if (locked_) ::flock(s_.lock_fd, LOCK_UN);
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Store& store_state() { return s_; }
  Tree& tree() { return s_.tree; }
  // Writers cannot go ahead without the device-wide lock.
  bool can_write() const { return locked_; }

  // Writes the tree through to the file. On failure the change is dropped: the next
  // call reloads the file as it is.
  LONG commit() {
    std::string text = serialize(s_.tree);
    if (s_.keep_broken && s_.seen.exists) {
      ::unlink(s_.broken_file.c_str());
      if (::link(s_.file.c_str(), s_.broken_file.c_str()) == 0)
        std::fprintf(stderr, "registry: %s: the unreadable file is kept as %s\n", s_.file.c_str(),
                     s_.broken_file.c_str());
    }
    s_.keep_broken = false;
    int fd = ::open(s_.temp_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write_all(fd, text) && ::fsync(fd) == 0;
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    // Bumped before the rename: a writer killed in between costs readers one needless parse.
    if (ok) __atomic_store_n(s_.generation, s_.seen.generation + 1, __ATOMIC_RELEASE);
    ok = ok && ::rename(s_.temp_file.c_str(), s_.file.c_str()) == 0;
    if (!ok) {
      ::unlink(s_.temp_file.c_str());
      s_.loaded = false;
      return ERROR_CANTWRITE;
    }
    int dir = ::open(s_.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    s_.seen = identify(s_);
    return ERROR_SUCCESS;
  }

 private:
  Store& s_;
  std::lock_guard<std::mutex> guard_;
  bool locked_ = false;
};

// The open key behind a handle, or null; a predefined root, which has every right, is made in
// `root`. Not copied: a query is a look-up and a walk, with nothing to allocate.
const OpenKey* lookup(Store& s, HKEY key, OpenKey& root) {
  uintptr_t value = reinterpret_cast<uintptr_t>(key);
  if (value >= kFirstRoot && value < kFirstRoot + kRootCount) {
    root = OpenKey{static_cast<int>(value - kFirstRoot), {}, KEY_ALL_ACCESS};
    return &root;
  }
  auto it = s.handles.find(value);
  return it == s.handles.end() ? nullptr : &it->second;
}

Key* walk(Key* key, const std::vector<std::u16string>& names, size_t count) {
  for (size_t i = 0; key && i < count; ++i) key = key->child(names[i]);
  return key;
}

Key* resolve(Tree& tree, const OpenKey& open) { return walk(&tree.roots[open.root], open.path, open.path.size()); }

// Splits "a\b\c" (a trailing '\' allowed) into checked names; null and "" give none.
bool split_subkey(LPCWSTR subkey, std::vector<std::u16string>& names) {
  names.clear();
  if (!subkey) return true;
  std::u16string_view rest(subkey, utf::length(subkey));
  // Sized once: keys are opened at every log line and gauge refresh.
  names.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), u'\\')) + 1);
  while (!rest.empty()) {
    size_t sep = rest.find(u'\\');
    std::u16string_view name = rest.substr(0, sep);
    if (!valid_key_name(name)) return false;
    names.emplace_back(name);
    rest.remove_prefix(sep == std::u16string_view::npos ? rest.size() : sep + 1);
  }
  return true;
}

HKEY new_handle(Store& s, OpenKey open) {
  uintptr_t value = s.next_handle;
  s.next_handle += 4;
  s.handles.emplace(value, std::move(open));
  return reinterpret_cast<HKEY>(value);
}

std::u16string_view value_name(LPCWSTR name) {
  return name ? std::u16string_view(name, utf::length(name)) : std::u16string_view();
}

// The key of an open handle, checked for the rights a call needs.
LONG key_of(Session& session, HKEY handle, REGSAM needed, Key*& key) {
  OpenKey root;
  const OpenKey* open = lookup(session.store_state(), handle, root);
  if (!open) return ERROR_INVALID_HANDLE;
  if ((open->access & needed) != needed) return ERROR_ACCESS_DENIED;
  key = resolve(session.tree(), *open);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The same with a copy of the open key, for the calls that build on its path.
LONG key_for(Session& session, HKEY handle, REGSAM needed, OpenKey& open, Key*& key) {
  OpenKey root;
  const OpenKey* found = lookup(session.store_state(), handle, root);
  if (!found) return ERROR_INVALID_HANDLE;
  open = *found;
  if ((open.access & needed) != needed) return ERROR_ACCESS_DENIED;
  key = resolve(session.tree(), open);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

constexpr size_t kMaxValueName = 16383;

}  // namespace
}  // namespace registry

using namespace registry;

LONG RegCreateKeyExW(HKEY handle, LPCWSTR subkey, DWORD, LPWSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> names;
  if (!split_subkey(subkey, names)) return ERROR_INVALID_PARAMETER;
  Session session(Mode::write);
  OpenKey open;
  Key* key;
  LONG status = key_for(session, handle, 0, open, key);
  if (status != ERROR_SUCCESS) return status;
  if (open.path.size() + names.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
  size_t existing = 0;
  for (Key* k = key; existing < names.size() && (k = k->child(names[existing])); ++existing) key = k;
  DWORD outcome = REG_OPENED_EXISTING_KEY;
  if (existing < names.size()) {
    if (!(open.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    if (!session.can_write()) return ERROR_CANTWRITE;
    for (size_t i = existing; i < names.size(); ++i) {
      auto& slot = key->children[fold(names[i])];
      slot = std::make_unique<Key>();
      slot->name = names[i];
      key = slot.get();
    }
    status = session.commit();
    if (status != ERROR_SUCCESS) return status;
    outcome = REG_CREATED_NEW_KEY;
  }
  for (auto& name : names) open.path.push_back(std::move(name));
  open.access = access;
  *result = new_handle(session.store_state(), std::move(open));
  if (disposition) *disposition = outcome;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY handle, LPCWSTR subkey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> names;
  if (!split_subkey(subkey, names)) return ERROR_FILE_NOT_FOUND;
  Session session(Mode::read);
  OpenKey open;
  Key* key;
  LONG status = key_for(session, handle, 0, open, key);
  if (status != ERROR_SUCCESS) return status;
  if (!walk(key, names, names.size())) return ERROR_FILE_NOT_FOUND;
  if (open.path.empty())
    open.path = std::move(names);
  else
    for (auto& name : names) open.path.push_back(std::move(name));
  open.access = access;
  *result = new_handle(session.store_state(), std::move(open));
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value >= kFirstRoot && value < kFirstRoot + kRootCount) return ERROR_SUCCESS;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  return s.handles.erase(value) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY handle, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Session session(Mode::read);
  Key* key;
  LONG status = key_of(session, handle, KEY_QUERY_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  const Value* v = key->find_value(value_name(name));
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  DWORD needed = static_cast<DWORD>(v->data.size());
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data && needed) std::memcpy(data, v->data.data(), needed);
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY handle, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::u16string_view value = value_name(name);
  if (value.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  Session session(Mode::write);
  Key* key;
  LONG status = key_of(session, handle, KEY_SET_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  if (!session.can_write()) return ERROR_CANTWRITE;
  std::vector<uint8_t> bytes(data, data + size);
  if (Value* v = key->find_value(value)) {
    if (v->type == type && v->data == bytes) return ERROR_SUCCESS;
    v->type = type;
    v->data = std::move(bytes);
  } else {
    key->values.push_back(Value{std::u16string(value), type, std::move(bytes)});
  }
  return session.commit();
}

LONG RegDeleteValueW(HKEY handle, LPCWSTR name) {
  Session session(Mode::write);
  Key* key;
  LONG status = key_of(session, handle, KEY_SET_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  std::u16string_view wanted = value_name(name);
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (names_equal(it->name, wanted)) {
      if (!session.can_write()) return ERROR_CANTWRITE;
      key->values.erase(it);
      return session.commit();
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyW(HKEY handle, LPCWSTR subkey) {
  std::vector<std::u16string> names;
  if (!split_subkey(subkey, names)) return ERROR_FILE_NOT_FOUND;
  Session session(Mode::write);
  OpenKey open;
  Key* key;
  LONG status = key_for(session, handle, KEY_CREATE_SUB_KEY, open, key);
  if (status != ERROR_SUCCESS) return status;
  // An empty subkey names the handle's own key; a root stays.
  if (names.empty()) {
    if (open.path.empty()) return ERROR_ACCESS_DENIED;
    names = open.path;
    open.path.clear();
    key = &session.tree().roots[open.root];
  }
  Key* parent = walk(key, names, names.size() - 1);
  if (!parent) return ERROR_FILE_NOT_FOUND;
  auto it = parent->children.find(fold(names.back()));
  if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
  if (!session.can_write()) return ERROR_CANTWRITE;
  parent->children.erase(it);
  return session.commit();
}

LONG RegEnumKeyExW(HKEY handle, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD, LPWSTR class_name,
                   LPDWORD class_size, LPFILETIME last_write) {
  if (!name || !name_size) return ERROR_INVALID_PARAMETER;
  Session session(Mode::read);
  Key* key;
  LONG status = key_of(session, handle, KEY_ENUMERATE_SUB_KEYS, key);
  if (status != ERROR_SUCCESS) return status;
  if (index >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  auto it = key->children.begin();
  std::advance(it, index);
  const std::u16string& found = it->second->name;
  if (*name_size < found.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, found.data(), found.size() * sizeof(WCHAR));
  name[found.size()] = 0;
  *name_size = static_cast<DWORD>(found.size());
  if (class_name && class_size && *class_size) class_name[0] = 0;
  if (class_size) *class_size = 0;
  if (last_write) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY handle, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD data_size) {
  if (!name || !name_size || (data && !data_size)) return ERROR_INVALID_PARAMETER;
  Session session(Mode::read);
  Key* key;
  LONG status = key_of(session, handle, KEY_QUERY_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = key->values[index];
  if (*name_size < v.name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, v.name.data(), v.name.size() * sizeof(WCHAR));
  name[v.name.size()] = 0;
  *name_size = static_cast<DWORD>(v.name.size());
  if (type) *type = v.type;
  DWORD needed = static_cast<DWORD>(v.data.size());
  if (data && *data_size < needed) {
    *data_size = needed;
    return ERROR_MORE_DATA;
  }
  if (data && needed) std::memcpy(data, v.data.data(), needed);
  if (data_size) *data_size = needed;
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY handle, LPWSTR class_name, LPDWORD class_size, LPDWORD, LPDWORD subkeys,
                      LPDWORD max_subkey_length, LPDWORD max_class_length, LPDWORD values,
                      LPDWORD max_value_name_length, LPDWORD max_value_size, LPDWORD security_size,
                      LPFILETIME last_write) {
  Session session(Mode::read);
  Key* key;
  LONG status = key_of(session, handle, KEY_QUERY_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  size_t longest_key = 0, longest_name = 0, largest = 0;
  for (const auto& [folded, child] : key->children) longest_key = std::max(longest_key, child->name.size());
  for (const Value& v : key->values) {
    longest_name = std::max(longest_name, v.name.size());
    largest = std::max(largest, v.data.size());
  }
  if (class_name && class_size && *class_size) class_name[0] = 0;
  if (class_size) *class_size = 0;
  if (subkeys) *subkeys = static_cast<DWORD>(key->children.size());
  if (max_subkey_length) *max_subkey_length = static_cast<DWORD>(longest_key);
  if (max_class_length) *max_class_length = 0;
  if (values) *values = static_cast<DWORD>(key->values.size());
  if (max_value_name_length) *max_value_name_length = static_cast<DWORD>(longest_name);
  if (max_value_size) *max_value_size = static_cast<DWORD>(largest);
  if (security_size) *security_size = 0;
  if (last_write) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}
