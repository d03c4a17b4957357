// The plug-in's registry readers and its log. The plug-in runs inside the Today screen's
// process, so it finds its files through the folder the installer recorded, never through
// its own program path; nothing here is cached, every call reads the registry again.
#pragma once

#include <base/core/Writer.h>

#include <string>

namespace today {

inline constexpr const char16_t* kInstallKey = u"HKEY_LOCAL_MACHINE\\Security\\AppInstall\\OMBRIX Halvane";
inline constexpr const char16_t* kHalvaneKey = u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane";
inline constexpr const char16_t* kBacklightKey = u"HKEY_CURRENT_USER\\ControlPanel\\Backlight";
// The plug-in's log file: an absolute device path, not one beside the Today screen's program.
inline constexpr const char16_t* kLogFile = u"\\temp\\today.txt";

// "InstallDir" of the package; empty when it cannot be read.
std::u16string get_install_dir();
// The same into the caller's buffer, which is cleared when the value cannot be read; it does not
// allocate while the buffer has room, so that a refresh can poll without allocating.
void read_install_dir(std::u16string& folder);
// "Language": the full path of the language file the program chose; empty when missing.
std::u16string get_registry_language();

// The log sink, as the framework's, but writing "\temp\today.txt". Every log line of the
// plug-in, the framework's copy inside it included, goes there.
Writer& get_log();

// The indicator flags "RAM", "ROM", "Storage": a non-zero DWORD is true, missing is false.
bool get_ram_flag();
bool get_rom_flag();
bool get_storage_flag();
void set_ram_flag(bool flag);
void set_rom_flag(bool flag);
void set_storage_flag(bool flag);

// Writes "ACBrightNess" (on external power) or "BrightNess" and tells the backlight driver
// through the named event "BackLightChangeEvent".
void set_brightness(int brightness, bool external_power);

// True for a path with a drive ("C:\", "C:/"), a network name ("\\"), or a leading '\' or '/'.
bool is_absolute_path(const std::u16string& path);

}  // namespace today
