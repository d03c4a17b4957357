// Modules: the running program and libraries loaded from device paths with dlopen.
#include "kernel/modules.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/device_path.h"
#include "files/host_name.h"
#include "kernel/device.h"
#include "kernel/utf.h"

namespace modules {
namespace {

// One entry for each file and way of loading it: the same file loaded as code and as data has two
// entries, each with its own handle and count. The entry is made with the first reference already
// counted.
struct Module {
  Info info;
  int references = 1;
};

// The lock guards all fields and is not recursive, so nothing that may come back into this table,
// such as dlopen, dlclose or DllMain, is called while it is held.
struct Table {
  std::mutex lock;
  std::map<HMODULE, std::unique_ptr<Module>> modules;
  uintptr_t next_handle = 0x20000;  // never reused, so that a freed handle stays invalid
  std::u16string test_path;
};

Table& table() {
  static Table* t = [] {
    auto* created = new Table;  // modules stay loaded through static destruction
    // A fork while another thread holds the lock would leave the child's copy locked for good.
    pthread_atfork([] { table().lock.lock(); }, [] { table().lock.unlock(); }, [] { table().lock.unlock(); });
    return created;
  }();
  return *t;
}

// GetModuleHandle(NULL): never a pointer to a real object, never null.
HMODULE const kProcessModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x10000));

bool is_file(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives the form in which device paths are stored and compared: "Windows/a.dll" becomes
// "\Windows\a.dll". An empty path becomes "\".
std::u16string normalised(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  if (path.empty() || path[0] != u'\\') path.insert(path.begin(), u'\\');
  return path;
}

struct Found {
  std::u16string device_path;
  std::string host_path;
};

// A bare name is looked for in \Windows, then among the stand-in's own modules.
std::optional<Found> find_library(std::u16string_view path) {
  std::u16string given(path);
  bool bare = given.find_first_of(u"\\/") == std::u16string::npos;
  std::u16string device_path = normalised(bare ? u"\\Windows\\" + given : given);
  auto host = device::host_path(device_path);
  if (host && is_file(*host)) return Found{device_path, *host};
  if (bare) {
    std::string own = platform_dir() + "/" + utf::to_utf8(given);
    // The module still gets its device path in \Windows, although its file lies in the platform's
    // own folder, so programs see it where they would expect a library.
    if (is_file(own)) return Found{device_path, own};
  }
  return std::nullopt;
}

HMODULE add_reference(const std::string& host_path, bool data_file) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& [handle, m] : t.modules) {
    // Compared by host file and not by the path asked for, so two device paths that lead to one
    // file share a module.
    if (m->info.host_path == host_path && m->info.data_file == data_file) {
      ++m->references;
      return handle;
    }
  }
  return nullptr;
}

// Looks the function up in the table the library itself exports, by name or by ordinal. The table
// ends at a row with neither; a library without a table exports nothing.
FARPROC find_export(void* library, LPCWSTR name) {
  auto* exports = static_cast<const HalvaneExport*>(::dlsym(library, HALVANE_EXPORT_TABLE_SYMBOL));
  if (!exports || !name) return nullptr;
  bool by_ordinal = IS_INTRESOURCE(name);
  WORD ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  // An ordinal travels in the pointer itself, as a value below 0x10000, so it must not be read as
  // text.
  std::string wanted = by_ordinal ? std::string() : utf::to_utf8(name);
  for (const HalvaneExport* row = exports; row->name || row->ordinal; ++row) {
    if (by_ordinal ? row->ordinal == ordinal : (row->name && wanted == row->name)) return row->function;
  }
  return nullptr;
}

// Calls the library's DllMain, when it has one; true when there is none.
bool call_main(HMODULE module, DWORD reason) {
  // info returns a copy and lets go of the lock, so DllMain can load and free modules. A module
  // opened as a data file has no library and counts as a success.
  auto i = info(module);
  if (!i || !i->library) return true;
  FARPROC entry = find_export(i->library, u"DllMain");
  if (!entry) return true;
  auto main = reinterpret_cast<BOOL (*)(HINSTANCE, DWORD, LPVOID)>(reinterpret_cast<void*>(entry));
  return main(module, reason, nullptr) != FALSE;
}

void unload(HMODULE module) {
  void* library = nullptr;
  {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.modules.find(module);
    if (it == t.modules.end()) return;
    library = it->second->info.library;
    t.modules.erase(it);
  }
  // Outside the lock: the library's finalisers may load or free modules themselves.
  if (library) ::dlclose(library);
}

}  // namespace

std::optional<Info> info(HMODULE module) {
  // Null and the program's own handle both mean the running program, which has no entry in the
  // table. It is answered before the lock is taken, because process_path takes the same lock.
  if (module == nullptr || module == kProcessModule) {
    static void* const kProgram = ::dlopen(nullptr, RTLD_NOW);
    Info i;
    i.device_path = process_path();
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    // readlink writes no terminating zero, so the length it returns has to be used.
    if (n > 0) i.host_path.assign(exe, static_cast<size_t>(n));
    i.library = kProgram;
    return i;
  }
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.modules.find(module);
  if (it == t.modules.end()) return std::nullopt;
  return it->second->info;
}

// Tries the path set by a test, then HALVANE_MODULE_PATH, then the executable's place inside the
// device. Failing all of these, only the file name is kept: /opt/demo becomes "\demo".
std::u16string process_path() {
  {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    if (!t.test_path.empty()) return t.test_path;
  }
  if (const char* env = std::getenv("HALVANE_MODULE_PATH"); env && *env) return normalised(device::device_text(env));
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return u"\\";
  std::string host(exe, static_cast<size_t>(n));
  std::u16string inside = device::device_path_from_host(host);
  if (!inside.empty()) return inside;
  // A program started from outside the device that did not say what it stands for.
  return u"\\" + device::device_text(host.substr(host.find_last_of('/') + 1));
}

std::string platform_dir() {
  Dl_info dl;
  // Asks the loader which file contains this very function, which gives the library's folder when
  // the code is in a shared library and the program's otherwise. realpath follows links, so that
  // neighbouring files are looked for beside the real file.
  if (!::dladdr(reinterpret_cast<void*>(&platform_dir), &dl) || !dl.dli_fname) return ".";
  char resolved[PATH_MAX];
  std::string file = ::realpath(dl.dli_fname, resolved) ? resolved : dl.dli_fname;
  size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

void set_test_module_path(const std::u16string& device_path) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.test_path = device_path.empty() ? std::u16string() : normalised(device_path);
}

}  // namespace modules

HMODULE LoadLibraryW(LPCWSTR path) { return LoadLibraryExW(path, nullptr, 0); }

// Finds the file, shares an entry that already exists, and otherwise opens the library, enters it
// and calls its DllMain. DllMain runs only for the call that made the entry; later loads just add
// a reference, each to be matched by a FreeLibrary.
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE, DWORD flags) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto found = modules::find_library(path);
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  bool data_file = (flags & LOAD_LIBRARY_AS_DATAFILE) != 0;
  if (HMODULE loaded = modules::add_reference(found->host_path, data_file)) return loaded;

  // A data file is only read for its resources, so none of its code may run: no dlopen.
  // The library's initialisers run outside the table's lock: they may use modules themselves.
  void* library = nullptr;
  if (!data_file) {
    library = ::dlopen(found->host_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      SetLastError(ERROR_BAD_FORMAT);
      return nullptr;
    }
  }
  HMODULE handle = nullptr;
  {
    modules::Table& t = modules::table();
    std::lock_guard<std::mutex> g(t.lock);
    // Searched again because the lock was not held during dlopen, and another thread may have
    // entered the same file since add_reference looked.
    for (auto& [h, m] : t.modules) {
      if (m->info.host_path == found->host_path && m->info.data_file == data_file) {
        handle = h;  // loaded by another thread meanwhile
        ++m->references;
      }
    }
    if (!handle) {
      auto m = std::make_unique<modules::Module>();
      m->info.device_path = found->device_path;
      m->info.host_path = found->host_path;
      m->info.library = library;
      m->info.data_file = data_file;
      handle = reinterpret_cast<HMODULE>(t.next_handle);
      // Handles go up in steps of 16: 0x20000, then 0x20010. They start above the program's own
      // handle, 0x10000, and so never meet it.
      t.next_handle += 16;
      t.modules.emplace(handle, std::move(m));
      // The entry now owns the library. A pointer still set after this block means that this
      // thread's dlopen was one too many.
      library = nullptr;
    }
  }
  if (library) {
    ::dlclose(library);  // the other thread's load stands
    return handle;
  }
  if (!modules::call_main(handle, DLL_PROCESS_ATTACH)) {
    // A DllMain that refuses to start takes the entry out again, so the handle is never given to
    // this caller.
    modules::unload(handle);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return handle;
}

BOOL FreeLibrary(HMODULE module) {
  // The program itself is not counted and cannot be unloaded. A null handle is not in the table
  // and fails below, although info takes it for the program.
  if (module == modules::kProcessModule) return TRUE;
  {
    modules::Table& t = modules::table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.modules.find(module);
    if (it == t.modules.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // While other references remain, the library stays loaded and its DllMain is not told.
    if (--it->second->references > 0) return TRUE;
  }
  // Must come before unload: call_main finds the library through the table entry, and its code has
  // to be still mapped.
  modules::call_main(module, DLL_PROCESS_DETACH);
  modules::unload(module);
  return TRUE;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  auto info = modules::info(module);
  if (!info) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A module loaded as a data file has no library, so each name asked of it ends in
  // ERROR_PROC_NOT_FOUND.
  FARPROC found = info->library ? modules::find_export(info->library, name) : nullptr;
  if (!found) SetLastError(ERROR_PROC_NOT_FOUND);
  return found;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  auto info = modules::info(module);
  if (!info) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::u16string& path = info->device_path;
  // Strictly less, to leave room for the terminator. The 14 characters of "\Windows\a.dll" need a
  // size of 15; with 14, the first 13 are copied and 14 is returned.
  if (path.size() < size) {
    path.copy(buffer, path.size());
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  // Cut to fit, terminated, and the full size returned so that the caller knows to grow.
  path.copy(buffer, size - 1);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// Adds no reference, so the handle is good only as long as some earlier load keeps the module in
// the table.
HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return modules::kProcessModule;
  std::u16string wanted(name);
  for (char16_t& c : wanted)
    if (c == u'/') c = u'\\';
  if (wanted.find(u'\\') != std::u16string::npos) wanted = modules::normalised(wanted);
  modules::Table& t = modules::table();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& [handle, m] : t.modules) {
    // A data file is not a loaded module in this sense; its handle is known only to those who
    // loaded it.
    if (m->info.data_file) continue;
    const std::u16string& p = m->info.device_path;
    std::u16string base = p.substr(p.find_last_of(u'\\') + 1);
    bool with_folder = wanted.find(u'\\') != std::u16string::npos;
    // A name without a folder is compared with the last part of the path alone, so "a.dll" finds
    // "\Windows\a.dll", while a name with a folder has to match the whole path.
    if (device::compare_names(with_folder ? p : base, wanted) == 0) return handle;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
