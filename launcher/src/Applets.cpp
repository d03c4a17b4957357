/*
 * Lists the control panel's applets, finds their display names and starts them. Listing and naming
 * load the control-panel library into this process for just that one query, while starting hands
 * the catalogue row's argument to a separate host process. Naming and starting both look the id up
 * through the same table search, so an id missing from the tables gets no name and, Backlight
 * apart, no launch.
 */
#include <launcher/Applets.h>

#include <base/core/Text.h>
#include <base/io/FileInfo.h>
#include <base/io/Paths.h>

#include <platform/cpl.h>

#include <algorithm>

namespace {

constexpr char16_t kAppletLibrary[] = u"%windows%/cplmain.cpl";
constexpr char16_t kControlPanelHost[] = u"%windows%/ctlpnl.exe";

// The control-panel library, loaded and initialised for one conversation: CPL_EXIT and the
// library's release follow whatever happened, and a library that refuses CPL_INIT is not
// asked anything else.
class AppletLibrary {
 public:
  AppletLibrary() {
    module_ = load_library(kAppletLibrary);
    if (!module_) return;
    entry_ = reinterpret_cast<APPLET_PROC>(reinterpret_cast<void*>(GetProcAddressW(module_, u"CPlApplet")));
    if (entry_) initialised_ = entry_(nullptr, CPL_INIT, 0, 0) != 0;
  }
  ~AppletLibrary() {
    if (entry_) entry_(nullptr, CPL_EXIT, 0, 0);
    if (module_) FreeLibrary(module_);
  }
  // A copy would send CPL_EXIT and free the module a second time.
  AppletLibrary(const AppletLibrary&) = delete;
  AppletLibrary& operator=(const AppletLibrary&) = delete;

  bool ready() const { return initialised_; }
  // Call only when ready() holds: entry_ is null if the library or its entry point was not found.
  LONG call(UINT message, LPARAM parameter1, LPARAM parameter2) const {
    return entry_(nullptr, message, parameter1, parameter2);
  }

 private:
  HMODULE module_ = nullptr;
  APPLET_PROC entry_ = nullptr;
  bool initialised_ = false;
};

// No control panel has more applets; a library that claims more is not believed.
constexpr LONG kMaxApplets = 256;

bool start_file_if_present(const std::u16string& path) {
  return FileInfo(expand_path_macros(path)).exists() && execute_file(expand_path_macros(path), u"");
}

}  // namespace

// The result points into the tables, so callers must not free it; an id in both resolves to the
// catalogue's row.
const AppletRow* find_applet(std::u16string_view id) {
  for (const AppletRow& row : kAppletCatalogue)
    if (row.id == id) return &row;
  for (const AppletRow& row : kIndicatorAppletTable)
    if (row.id == id) return &row;
  return nullptr;
}

HMODULE load_library(const std::u16string& path) { return LoadLibraryW(expand_path_macros(path).c_str()); }

std::vector<int> get_applet_indices() {
  std::vector<int> indices;
  get_applet_indices(indices);
  return indices;
}

// False means the library could not be used; true with an empty list means it reported no applets.
// A count of -1 becomes 0, and 300 becomes 256.
bool get_applet_indices(std::vector<int>& out) {
  out.clear();
  AppletLibrary library;
  if (!library.ready()) return false;
  LONG count = std::clamp<LONG>(library.call(CPL_GETCOUNT, 0, 0), 0, kMaxApplets);
  for (int i = 0; i < count; ++i) out.push_back(i);
  return true;
}

std::u16string get_applet_name(const std::u16string& id) {
  const AppletRow* row = find_applet(id);
  if (!row) return std::u16string();
  std::vector<std::u16string> pieces = split_string(std::u16string(row->argument), u',');
  if (pieces.size() < 2) return std::u16string();
  int number = -1;
  if (!string_to_int(pieces[1], number).current) number = -1;

  std::u16string name;
  {
    AppletLibrary library;
    if (library.ready()) {
      NEWCPLINFOW info{};
      info.dwSize = sizeof info;
      library.call(CPL_NEWINQUIRE, number, reinterpret_cast<LPARAM>(&info));
      // Ends the text inside the buffer whatever the library wrote, since the assignment below
      // reads up to the first zero.
      info.szName[std::size(info.szName) - 1] = 0;
      name = info.szName;
    }
  }
  if (name.empty()) return id;
  // With a library name of "Memory", the id RAM gives "Memory (RAM)", which keeps the two entries
  // apart.
  bool shared_page = id == u"RAM" || id == u"ROM";
  return shared_page ? name + u" (" + id + u")" : name;
}

int launch_applet(const std::u16string& id) {
  if (id == u"Backlight") {
    if (start_file_if_present(u"%windows%/backlight.exe")) return 1;
    if (start_file_if_present(u"%windows%/backlight.lnk")) return 1;
  }
  const AppletRow* row = find_applet(id);
  if (!row) return 0;
  std::u16string host = expand_path_macros(kControlPanelHost);
  // CreateProcessW may write to its command line, so it gets a mutable copy.
  std::u16string command_line(row->argument);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(host.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &process))
    return 0;
  // Closing the handles does not stop the new process; keeping them would leak two per launch.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}
