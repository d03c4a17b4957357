#include <today/TodayRegistry.h>

#include <base/io/Log.h>
#include <base/io/Registry.h>
#include <platform/kernel.h>
#include <platform/registry.h>

namespace today {

namespace {

bool read_flag(const char16_t* name) {
  DWORD value = 0;
  registry_read_dword(kHalvaneKey, name, value);
  return value != 0;
}

void write_flag(const char16_t* name, bool flag) { registry_write_dword(kHalvaneKey, name, flag ? 1 : 0); }

}  // namespace

void read_install_dir(std::u16string& folder) {
  folder.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Security\\AppInstall\\OMBRIX Halvane", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  char16_t text[MAX_PATH + 1];
  DWORD type = REG_NONE;
  DWORD size = sizeof(text) - sizeof(char16_t);
  LONG status = RegQueryValueExW(key, u"InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status == ERROR_MORE_DATA && type == REG_SZ) {
    // Longer than any device path: the general reader takes it.
    registry_read_string(kInstallKey, u"InstallDir", folder);
    return;
  }
  if (status != ERROR_SUCCESS || type != REG_SZ) return;
  size_t units = size / sizeof(char16_t);
  text[units] = u'\0';
  // The value's own terminator, and anything a writer left after it, is not part of the folder.
  size_t length = 0;
  while (length < units && text[length] != u'\0') ++length;
  folder.assign(text, length);
}

std::u16string get_install_dir() {
  std::u16string folder;
  read_install_dir(folder);
  return folder;
}

std::u16string get_registry_language() {
  std::u16string path;
  registry_read_string(kHalvaneKey, u"Language", path);
  return path;
}

Writer& get_log() {
  // The framework's copy inside the plug-in logs through the same sink, so it is pointed at the
  // plug-in's file once; the switch itself is still read on every call.
  static const bool kNamed = (set_log_file(kLogFile), true);
  (void)kNamed;
  return ::get_log();
}

bool get_ram_flag() { return read_flag(u"RAM"); }
bool get_rom_flag() { return read_flag(u"ROM"); }
bool get_storage_flag() { return read_flag(u"Storage"); }
void set_ram_flag(bool flag) { write_flag(u"RAM", flag); }
void set_rom_flag(bool flag) { write_flag(u"ROM", flag); }
void set_storage_flag(bool flag) { write_flag(u"Storage", flag); }

void set_brightness(int brightness, bool external_power) {
  registry_write_dword(kBacklightKey, external_power ? u"ACBrightNess" : u"BrightNess", static_cast<DWORD>(brightness));
  HANDLE event = CreateEvent(nullptr, FALSE, TRUE, u"BackLightChangeEvent");
  if (!event) return;
  EventModify(event, EVENT_SET);
  CloseHandle(event);
}

bool is_absolute_path(const std::u16string& path) {
  if (!path.empty() && (path[0] == u'\\' || path[0] == u'/')) return true;
  return path.find(u":/") != std::u16string::npos || path.find(u":\\") != std::u16string::npos ||
         path.find(u"\\\\") != std::u16string::npos;
}

}  // namespace today
