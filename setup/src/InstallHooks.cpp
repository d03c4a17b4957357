/*
 * Writes the values of the Today item's registry key at the end of an installation and deletes the
 * key at the start of an uninstallation. The installer comes in through the export table at the
 * end. Install_Exit and Uninstall_Init do the work through register_today_item, while the other
 * two hooks only give their fixed answer. A failed write goes to the log and no further.
 */
#include "InstallHooks.h"

#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/io/Registry.h>
#include <platform/setup.h>

const std::u16string kTodayItemKey = u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Today\\Items\\OMBRIX Halvane";

namespace {

// WM_WININICHANGE code that makes the Today screen reload its items.
constexpr WPARAM kTodayItemsChanged = 0xF2;

void log_failed_write(const std::u16string& value_name) {
  get_log()
      .write_text(u"setup: cannot write ")
      .write_string(kTodayItemKey)
      .write_text(u" ")
      .write_string(value_name)
      .write_text(u"\n")
      .flush();
}

void write_string(const std::u16string& name, const std::u16string& text) {
  if (!registry_write_string(kTodayItemKey, name, text)) log_failed_write(name);
}

void write_dword(const std::u16string& name, DWORD number) {
  if (!registry_write_dword(kTodayItemKey, name, number)) log_failed_write(name);
}

}  // namespace

bool registry_delete_key(const std::u16string& key_path) {
  std::u16string subkey;
  HKEY root = nullptr;
  // root stays null when the path names no root key, and nothing is deleted then.
  split_registry_path(key_path, subkey, root);
  if (!root) return false;
  return RegDeleteKeyW(root, subkey.c_str()) == ERROR_SUCCESS;
}

bool register_today_item(bool install) {
  if (install) {
    // A failed write does not stop the ones after it.
    write_string(u"DLL", expand_path_macros(u"%windows%/OmbrixHalvane.dll"));
    write_dword(u"Enabled", 1);
    write_dword(u"Selectability", 2);
    write_dword(u"Type", 4);
    write_dword(u"Options", 0);
    write_dword(u"Flags", 0);
    write_dword(u"Order", 33);
  } else {
    // The result is dropped: a key that is already gone must not keep the broadcast from going
    // out.
    registry_delete_key(kTodayItemKey);
  }
  // Posted last, so that whoever reloads on it finds the values written or the key gone. Posting
  // does not wait for the windows, so the result says nothing about how they reacted.
  return PostMessageW(HWND_BROADCAST, WM_WININICHANGE, kTodayItemsChanged, 0) != FALSE;
}

// The entry points answer 0 whatever happens: the installer has nothing to do about a failure.
codeINSTALL_EXIT Install_Exit(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD) {
  register_today_item(true);
  return codeINSTALL_EXIT_DONE;
}

codeINSTALL_INIT Install_Init(HWND, BOOL, BOOL, LPCWSTR) { return codeINSTALL_INIT_CONTINUE; }

codeUNINSTALL_EXIT Uninstall_Exit(HWND) { return codeUNINSTALL_EXIT_DONE; }

codeUNINSTALL_INIT Uninstall_Init(HWND, LPCWSTR) {
  register_today_item(false);
  return codeUNINSTALL_INIT_CONTINUE;
}

namespace {

BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// Brings hooks of different signatures to the table's one pointer type; a caller has to cast back
// to the true signature before calling.
template <typename F>
FARPROC entry(F* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

}  // namespace

// A const array at namespace scope would be local to its file; extern "C" gives it external
// linkage. DllMain has ordinal 0 and is looked up by name.
extern "C" [[gnu::visibility("default")]] const HalvaneExport halvane_exports[] = {
    {"Install_Exit", SETUP_ORDINAL_INSTALL_EXIT, entry(&Install_Exit)},
    {"Install_Init", SETUP_ORDINAL_INSTALL_INIT, entry(&Install_Init)},
    {"Uninstall_Exit", SETUP_ORDINAL_UNINSTALL_EXIT, entry(&Uninstall_Exit)},
    {"Uninstall_Init", SETUP_ORDINAL_UNINSTALL_INIT, entry(&Uninstall_Init)},
    {"DllMain", 0, entry(&DllMain)},
    {nullptr, 0, nullptr},
};
