/*
 * Fills the gaps in a device's \Windows directory and file type registrations from two fixed
 * tables. The programs come first: a name missing from \Windows is copied there from the platform
 * directory. Then a file type whose extension key is missing gets its class, unless that class
 * exists, and last the extension key pointing to it. A failure is written to the message stream
 * and turns the final result false, but the remaining entries are still tried. Since existing
 * names and keys are skipped, a repeated call adds only what is absent.
 */
#include "device/shell_defaults.h"

#include <platform/files.h>
#include <platform/registry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "device/file_copy.h"
#include "files/device_path.h"
#include "kernel/device.h"
#include "kernel/modules.h"
#include "kernel/utf.h"

namespace shell_defaults {
namespace {

// One row holds both halves of a registration: the extension key, whose value is the class, and
// the class with its own values. In a command, "%1" takes the document's path, and the quotes
// around it keep a path with spaces in one argument.
struct DocumentType {
  const char16_t* extension;
  const char16_t* cls;
  const char16_t* name;
  const char16_t* icon;     // "DefaultIcon": the shell's picture of that number
  const char16_t* command;  // "shell\open\command"
};

// Rows that share a class must carry the same name, icon and command, because only the first one
// processed writes them.
constexpr DocumentType kTypes[] = {
    {u".txt", u"txtfile", u"Text Document", u"\\Windows\\ceshell.dll,-3", u"\"\\Windows\\pword.exe\" \"%1\""},
    {u".doc", u"docfile", u"Word Document", u"\\Windows\\ceshell.dll,-4", u"\"\\Windows\\pword.exe\" \"%1\""},
    {u".rtf", u"docfile", u"Word Document", u"\\Windows\\ceshell.dll,-4", u"\"\\Windows\\pword.exe\" \"%1\""},
    {u".pdf", u"pdffile", u"PDF Document", u"\\Windows\\ceshell.dll,-5", u"\"\\Windows\\pdfview.exe\" \"%1\""},
    {u".jpg", u"jpegfile", u"JPEG Picture", u"\\Windows\\ceshell.dll,-6", u"\"\\Windows\\pimg.exe\" \"%1\""},
    {u".jpeg", u"jpegfile", u"JPEG Picture", u"\\Windows\\ceshell.dll,-6", u"\"\\Windows\\pimg.exe\" \"%1\""},
    {u".gif", u"giffile", u"GIF Picture", u"\\Windows\\ceshell.dll,-6", u"\"\\Windows\\pimg.exe\" \"%1\""},
    {u".bmp", u"bmpfile", u"Bitmap Picture", u"\\Windows\\ceshell.dll,-6", u"\"\\Windows\\pimg.exe\" \"%1\""},
    {u".png", u"pngfile", u"PNG Picture", u"\\Windows\\ceshell.dll,-6", u"\"\\Windows\\pimg.exe\" \"%1\""},
    {u".mp3", u"mp3file", u"MP3 Sound", u"\\Windows\\ceshell.dll,-7", u"\"\\Windows\\wmplayer.exe\" \"%1\""},
    {u".wav", u"wavfile", u"Wave Sound", u"\\Windows\\ceshell.dll,-7", u"\"\\Windows\\wmplayer.exe\" \"%1\""},
    {u".wma", u"wmafile", u"Windows Media Sound", u"\\Windows\\ceshell.dll,-7", u"\"\\Windows\\wmplayer.exe\" \"%1\""},
};

// Programs of the device's own system, by the file built beside the stand-in library. The
// document types' programs, the file explorer that folders open in and the web browser that
// links open in are one viewer.
struct Program {
  const char* built;
  const char* name;  // in \Windows
};
// The names here must match the programs in the commands of kTypes, or a registered type would
// open nothing. The viewer is copied once for each name it serves.
constexpr Program kPrograms[] = {
    {"cplmain.cpl", "cplmain.cpl"}, {"ctlpnl.exe", "ctlpnl.exe"},   {"viewer.exe", "pword.exe"},
    {"viewer.exe", "pdfview.exe"},  {"viewer.exe", "pimg.exe"},     {"viewer.exe", "wmplayer.exe"},
    {"viewer.exe", "fexplore.exe"}, {"viewer.exe", "iexplore.exe"},
};

// Creating a key also creates the missing keys above it, so the path down to "command" needs no
// separate calls.
bool set_default(HKEY root, const std::u16string& key, const std::u16string& value) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  // The registry counts bytes including the terminator: "txtfile" is 7 characters, so (7 + 1) * 2
  // = 16.
  DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR));
  bool ok = RegSetValueExW(k, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size) == ERROR_SUCCESS;
  RegCloseKey(k);
  return ok;
}

bool key_exists(HKEY root, const std::u16string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Copies a host file to a new device file through a temporary name, keeping its mode.
bool copy_to_device(const std::string& from, const std::u16string& to) {
  auto host = device::host_path(to);
  auto temp = device::host_path(to + u".installing");
  if (!host || !temp) return false;
  bool ok = device_files::copy_file_new(from, *temp);
  // The rename comes only after a complete copy, so a copy cut short never appears under the final
  // name, which provide would take as present.
  ok = ok && std::rename(temp->c_str(), host->c_str()) == 0;
  if (!ok) ::unlink(temp->c_str());
  return ok;
}

}  // namespace

bool provide(std::ostream& messages) {
  bool ok = true;
  // The result is not checked: the directory usually exists already, and if it cannot be made the
  // copies below fail and are reported.
  CreateDirectoryW(u"\\Windows", nullptr);
  for (const Program& program : kPrograms) {
    std::u16string target = u"\\Windows\\" + utf::from_utf8(program.name);
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    std::string source = modules::platform_dir() + "/" + program.built;
    if (!copy_to_device(source, target)) {
      messages << "device: cannot put " << program.name << " into \\Windows (from " << source << ")\n";
      ok = false;
    }
  }
  for (const DocumentType& type : kTypes) {
    if (key_exists(HKEY_CLASSES_ROOT, type.extension)) continue;
    // A class the device already has (another extension's, or the user's) keeps its values.
    std::u16string cls = type.cls;
    // On a device with neither key, .doc writes all the values of docfile and then its own key;
    // .rtf then finds docfile present and writes only its extension key.
    bool done = (key_exists(HKEY_CLASSES_ROOT, cls) ||
                 (set_default(HKEY_CLASSES_ROOT, cls, type.name) &&
                  set_default(HKEY_CLASSES_ROOT, cls + u"\\DefaultIcon", type.icon) &&
                  set_default(HKEY_CLASSES_ROOT, cls + u"\\shell\\open\\command", type.command))) &&
                set_default(HKEY_CLASSES_ROOT, type.extension, cls);
    if (!done) {
      messages << "device: cannot register " << utf::to_utf8(type.extension) << "\n";
      ok = false;
    }
  }
  return ok;
}

}  // namespace shell_defaults
