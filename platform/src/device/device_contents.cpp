#include "device/device_contents.h"

#include <platform/files.h>
#include <platform/registry.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "device/sample_pictures.h"
#include "kernel/device.h"
#include "kernel/utf.h"

namespace device_contents {
namespace {

// The note that the contents were put in place, under the stand-in's own state.
std::string note_path() { return device::state_dir() + "/contents.txt"; }

// The Start menu's shortcuts: their file names and commands. Shortcuts are text in the system
// code page: the command's length, '#', the command.
struct Shortcut {
  const char16_t* name;
  const char16_t* command;
};
constexpr Shortcut kShortcuts[] = {
    {u"Browser.lnk", u"\"\\Windows\\iexplore.exe\" \"http://www.example.org/\""},
    {u"File Explorer.lnk", u"\"\\Windows\\fexplore.exe\" \"\\My Documents\""},
    {u"Pictures.lnk", u"\"\\Windows\\pimg.exe\" \"\\My Documents\""},
    {u"Settings.lnk", u"\"\\Windows\\ctlpnl.exe\""},
};
constexpr char16_t kProgramsFolder[] = u"\\Windows\\Start Menu\\Programs";

constexpr char16_t kBacklightKey[] = u"ControlPanel\\Backlight";
// The levels a device comes with: on battery a little dimmer than on external power.
constexpr struct {
  const char16_t* name;
  DWORD level;
} kBacklight[] = {{u"BrightNess", 3}, {u"ACBrightNess", 4}};

constexpr char kCardNote[] = "The storage card.\r\nPictures and documents kept here stay when the device is reset.\r\n";
constexpr char kCardList[] = "Milk\r\nBread\r\nStamps\r\nBatteries for the torch\r\n";

// Makes each folder of a device path that is missing.
bool make_folders(const std::u16string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != u'\\') continue;
    if (!CreateDirectoryW(path.substr(0, i).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

// Writes a new device file; a file already there is the user's and stays as it is.
bool write_new(const std::u16string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

std::string shortcut_text(const std::u16string& command) {
  const std::string narrow = utf::to_utf8(command);  // the commands are ASCII: the code page agrees
  return std::to_string(command.size()) + "#" + narrow;
}

bool provide_shortcuts() {
  if (!make_folders(kProgramsFolder)) return false;
  bool ok = true;
  for (const Shortcut& s : kShortcuts)
    ok = write_new(std::u16string(kProgramsFolder) + u"\\" + s.name, shortcut_text(s.command)) && ok;
  return ok;
}

bool provide_pictures() {
  if (!make_folders(u"\\My Documents")) return false;
  const std::optional<std::string> jpeg = sample_pictures::sunset_jpeg();
  const std::optional<std::string> gif = sample_pictures::tiles_gif();
  bool ok = jpeg && write_new(u"\\My Documents\\Sunset.jpg", *jpeg);
  ok = gif && write_new(u"\\My Documents\\Tiles.gif", *gif) && ok;
  return write_new(u"\\My Documents\\Hills.bmp", sample_pictures::hills_bmp()) && ok;
}

// The first storage card device.conf names (by default "Storage Card"), with a few files; none
// when it names none.
bool provide_card() {
  std::istringstream names(device::conf("storage_cards").value_or("Storage Card"));
  std::string first;
  std::getline(names, first, ',');
  first.erase(0, first.find_first_not_of(" \t"));
  first.erase(first.find_last_not_of(" \t") + 1);
  if (first.empty()) return true;
  const std::u16string card = u"\\" + utf::from_utf8(first);
  if (!make_folders(card + u"\\Documents")) return false;
  bool ok = write_new(card + u"\\Readme.txt", kCardNote);
  ok = write_new(card + u"\\Documents\\Shopping.txt", kCardList) && ok;
  const std::optional<std::string> jpeg = sample_pictures::sunset_jpeg();
  return jpeg && write_new(card + u"\\Sunset.jpg", *jpeg) && ok;
}

bool provide_backlight() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kBacklightKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = true;
  for (const auto& value : kBacklight) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, value.name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) continue;
    ok = RegSetValueExW(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.level),
                        sizeof value.level) == ERROR_SUCCESS &&
         ok;
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace

bool provide(std::ostream& messages) {
  if (std::ifstream(note_path())) return true;
  const struct {
    const char* what;
    bool (*put)();
  } parts[] = {{"the Start menu's shortcuts", provide_shortcuts},
               {"the pictures in \\My Documents", provide_pictures},
               {"the storage card's files", provide_card},
               {"the backlight's settings", provide_backlight}};
  bool ok = true;
  for (const auto& part : parts) {
    if (part.put()) continue;
    messages << "device: cannot put " << part.what << " in place\n";
    ok = false;
  }
  // Noted only once all is there: a device that lacked something gets it at the next install.
  if (ok) {
    std::ofstream note(note_path(), std::ios::trunc);
    note << "# The device's own contents (Start menu, pictures, storage card, backlight) are in place.\n";
    ok = static_cast<bool>(note.flush());
  }
  return ok;
}

}  // namespace device_contents
