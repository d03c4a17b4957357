/*
 * Installs a staged package by copying its files to the matching device paths, and uninstalls it
 * from the list kept of that work. install merges what it does into a Manifest that starts with
 * the earlier list, and counts failures in a Counts. The setup library is copied and asked first,
 * the other files follow, then the default contents, the registry value and the list, and at last
 * the library hears the failure counts. uninstall reads the list back and removes what it names,
 * between the library's two removal calls.
 */
#include "device/installer.h"

#include <platform/files.h>
#include <platform/registry.h>
#include <platform/setup.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "device/device_contents.h"
#include "device/file_copy.h"
#include "device/shell_defaults.h"
#include "files/device_path.h"
#include "kernel/device.h"
#include "kernel/utf.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kSetupLibrary[] = u"\\Windows\\setup.dll";

struct Manifest {
  std::u16string setup;              // the setup library, when the package had one
  std::vector<std::u16string> dirs;  // folders the installer created, parents first
  std::vector<std::u16string> files;
};

std::string manifest_path() { return device::state_dir() + "/installed.txt"; }

// False only when the list cannot be opened, which the callers take to mean that nothing is
// installed. The split is at the first space, so paths may hold spaces themselves: "dir \Program
// Files\Halvane" gives "dir" and the whole path.
bool read_manifest(Manifest& m) {
  std::ifstream in(manifest_path());
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    size_t space = line.find(' ');
    if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
    std::string kind = line.substr(0, space);
    std::u16string path = utf::from_utf8(line.substr(space + 1));
    if (kind == "setup") m.setup = path;
    if (kind == "dir") m.dirs.push_back(path);
    if (kind == "file") m.files.push_back(path);
  }
  return true;
}

// Writes a second file and renames it over the list, so a write that fails halfway leaves the
// earlier list intact.
bool write_manifest(const Manifest& m) {
  std::string path = manifest_path(), temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << "# What `device install` put into the device; `device uninstall` takes it out.\n";
    if (!m.setup.empty()) out << "setup " << utf::to_utf8(m.setup) << "\n";
    for (auto& d : m.dirs) out << "dir " << utf::to_utf8(d) << "\n";
    for (auto& f : m.files) out << "file " << utf::to_utf8(f) << "\n";
    if (!out.flush()) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Keeps a reinstallation from listing a path twice. Names are compared by the device's rule, not
// character by character.
void add_unique(std::vector<std::u16string>& list, const std::u16string& path) {
  auto same = [&](const std::u16string& p) { return device::compare_names(p, path) == 0; };
  if (std::none_of(list.begin(), list.end(), same)) list.push_back(path);
}

// A package entry's device path: "\" followed by its path below the package, '\' separated.
std::u16string device_path_of(const fs::path& relative) {
  std::u16string out;
  for (auto& part : relative) out += u"\\" + utf::from_utf8(part.string());
  return out;
}

// How many steps of each kind failed; the numbers are handed to the library's Install_Exit and
// decide the exit code.
struct Counts {
  WORD dirs = 0, files = 0, reg_keys = 0, reg_vals = 0;
};

// Makes a folder and the missing ones above it, noting those it created.
bool make_folder(const std::u16string& path, Manifest& m) {
  // Stops at each separator and at the end, starting past the leading one: "\Program
  // Files\Halvane" is tried at length 14 and then at 22, so parents are made, and listed, before
  // their children.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != u'\\') continue;
    std::u16string part = path.substr(0, i);
    if (CreateDirectoryW(part.c_str(), nullptr)) {
      // Only a folder made here is listed; one that already existed is not the installer's to
      // remove.
      add_unique(m.dirs, part);
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return true;
}

// Expects a target that starts with a separator. On failure it adds to the matching count and
// returns false, leaving the message to the caller.
bool copy_in(const fs::path& source, const std::u16string& target, Manifest& m, Counts& failed) {
  size_t slash = target.rfind(u'\\');
  // A slash at position 0 means the file goes in the root, which needs no folder.
  if (slash > 0 && !make_folder(target.substr(0, slash), m)) {
    ++failed.dirs;
    return false;
  }
  // A new file renamed over the old one: a running program keeps the library it has mapped.
  // The temporary file is a device path too, checked like the target.
  auto host = device::host_path(target);
  auto temp = device::host_path(target + u".installing");
  std::error_code ec;
  // The comma runs the rename and then tests its error code. Whichever step fails, the temporary
  // file is removed and the old target stays as it was.
  if (!host || !temp || !device_files::copy_file_new(source.string(), *temp) || (fs::rename(*temp, *host, ec), ec)) {
    if (temp) ::unlink(temp->c_str());
    ++failed.files;
    return false;
  }
  add_unique(m.files, target);
  return true;
}

// Gives null for a library that is not loaded as well as for an ordinal it does not export, so
// callers skip the call in both cases with one test.
template <typename F>
F entry(HMODULE library, WORD ordinal) {
  FARPROC f = library ? GetProcAddressW(library, MAKEINTRESOURCEW(ordinal)) : nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(f));
}

// Takes out the files, then the folders the installer made, deepest first, when empty.
void remove_installed(const Manifest& m) {
  // The files must go first, since RemoveDirectoryW refuses a folder that still holds something.
  // That also keeps folders in which the user has put files of their own.
  for (auto& f : m.files) DeleteFileW(f.c_str());
  for (auto it = m.dirs.rbegin(); it != m.dirs.rend(); ++it) RemoveDirectoryW(it->c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAppInstallKey);
}

}  // namespace

// Answers 2 when the package cannot be read, 1 when the library cancels or undoes the installation
// or a counted step fails, and 0 otherwise.
int install(const std::string& package_dir, std::ostream& messages, std::ostream* report) {
  std::error_code ec;
  if (!fs::is_directory(package_dir, ec)) {
    messages << "device install: " << package_dir << " is not a folder\n"
             << "  Give the staged package, <build>/package, which `cmake --build <build> --target package` makes.\n";
    return 2;
  }
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(package_dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), package_dir));
  }
  if (ec) {
    messages << "device install: cannot read " << package_dir << ": " << ec.message() << "\n";
    return 2;
  }
  // Directory iteration has no set order; sorting makes each run copy in the same one.
  std::sort(files.begin(), files.end());

  Manifest m;
  // The earlier list stays in m, so files from a previous package that this one lacks can still be
  // uninstalled.
  bool previously_installed = read_manifest(m);
  Counts failed;

  // The setup library goes in first, so that it can run before the rest is copied.
  HMODULE setup = nullptr;
  size_t copied = 0;
  for (auto& f : files) {
    if (device::compare_names(device_path_of(f), kSetupLibrary) != 0) continue;
    if (copy_in(fs::path(package_dir) / f, kSetupLibrary, m, failed)) {
      ++copied;
      m.setup = kSetupLibrary;
      setup = LoadLibraryW(kSetupLibrary);
      if (!setup) messages << "device install: cannot load the setup library\n";
    }
  }
  if (auto init = entry<pfnINSTALL_INIT>(setup, SETUP_ORDINAL_INSTALL_INIT)) {
    if (init(nullptr, TRUE, previously_installed, kInstallDir) != codeINSTALL_INIT_CONTINUE) {
      messages << "device install: the setup library cancelled the installation\n";
      FreeLibrary(setup);
      // Only a first installation is taken back here. Over an earlier one, m also names that one's
      // files, and removing them would destroy a working installation.
      if (!previously_installed) remove_installed(m);
      return 1;
    }
  }

  for (auto& f : files) {
    std::u16string target = device_path_of(f);
    if (device::compare_names(target, kSetupLibrary) == 0) continue;
    // A failed copy does not end the loop; the rest is still copied, and the failure shows in the
    // counts.
    if (copy_in(fs::path(package_dir) / f, target, m, failed))
      ++copied;
    else
      messages << "device install: cannot copy " << f.string() << "\n";
  }

  // The control panel and the document types the package's items open, when the device lacks
  // them, and what a device comes with besides (its Start menu, pictures, storage card).
  shell_defaults::provide(messages);
  // Neither result enters the counts, so trouble with these extras is reported in messages without
  // changing the exit code.
  device_contents::provide(messages);

  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppInstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    ++failed.reg_keys;
  } else {
    // The registry wants bytes with the closing null included: 22 characters make (22 + 1) * 2 =
    // 46.
    DWORD size = static_cast<DWORD>((std::char_traits<char16_t>::length(kInstallDir) + 1) * sizeof(WCHAR));
    if (RegSetValueExW(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(kInstallDir), size) !=
        ERROR_SUCCESS)
      ++failed.reg_vals;
    RegCloseKey(key);
  }
  // Written even after failed copies, so that a partial installation can be uninstalled.
  if (!write_manifest(m)) messages << "device install: cannot write " << manifest_path() << "\n";

  int code = (failed.dirs || failed.files || failed.reg_keys || failed.reg_vals) ? 1 : 0;
  if (auto done = entry<pfnINSTALL_EXIT>(setup, SETUP_ORDINAL_INSTALL_EXIT)) {
    // The final 0 is the count of failed shortcuts, as none are made from the package.
    if (done(nullptr, kInstallDir, failed.dirs, failed.files, failed.reg_keys, failed.reg_vals, 0) ==
        codeINSTALL_EXIT_UNINSTALL) {
      messages << "device install: the setup library asked to undo the installation\n";
      // m includes the entries of earlier installations, so undoing removes those too, and the
      // list goes with them.
      remove_installed(m);
      std::remove(manifest_path().c_str());
      code = 1;
    }
  }
  if (setup) FreeLibrary(setup);
  if (report && code == 0)
    *report << "device install: copied " << copied << (copied == 1 ? " file" : " files") << " of " << package_dir
            << " into " << device::root() << " (the program in " << utf::to_utf8(kInstallDir)
            << ") and registered it\n";
  return code;
}

int uninstall(std::ostream& messages, std::ostream* report) {
  Manifest m;
  if (!read_manifest(m)) {
    messages
        << "device uninstall: nothing is installed on this device (its list, .platform/installed.txt, is missing)\n";
    return 1;
  }
  // Loaded before anything is removed, because its own file is among those deleted and
  // Uninstall_Exit is called afterwards. A library that fails to load is reported but does not
  // stop the removal.
  HMODULE setup = m.setup.empty() ? nullptr : LoadLibraryW(m.setup.c_str());
  if (!m.setup.empty() && !setup) messages << "device uninstall: cannot load the setup library\n";
  if (auto init = entry<pfnUNINSTALL_INIT>(setup, SETUP_ORDINAL_UNINSTALL_INIT)) {
    if (init(nullptr, kInstallDir) != codeUNINSTALL_INIT_CONTINUE) {
      messages << "device uninstall: the setup library cancelled the removal\n";
      FreeLibrary(setup);
      // The list is still in place, so the removal can be tried again.
      return 1;
    }
  }
  remove_installed(m);
  if (auto done = entry<pfnUNINSTALL_EXIT>(setup, SETUP_ORDINAL_UNINSTALL_EXIT)) done(nullptr);
  if (setup) FreeLibrary(setup);
  // Last of all, so that an uninstall interrupted earlier still finds its list.
  std::remove(manifest_path().c_str());
  if (report)
    *report << "device uninstall: removed the " << m.files.size()
            << (m.files.size() == 1 ? " installed file" : " installed files") << " from " << device::root()
            << " and unregistered the package\n";
  return 0;
}

}  // namespace installer
