// The shell's file information: system icons by kind and document type, and shortcut targets.
//
// The system pictures are drawn from the character maps below (16 x 16, one character per
// pixel), enlarged by whole pixels to the icon size the screen's density asks for.
#include <platform/files.h>
#include <platform/registry.h>
#include <platform/shellapi.h>
#include <platform/user.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "files/device_path.h"
#include "kernel/resources.h"

namespace {

// '.' shows the background; the other characters are colours (0xRRGGBB).
struct Ink {
  char key;
  uint32_t rgb;
};
// The '.' of the maps has no entry here, because make_system_icon tests for it before it asks
// ink_of for a colour.
constexpr Ink kInks[] = {
    {'k', 0x000000}, {'w', 0xFFFFFF}, {'G', 0x808080}, {'l', 0xC0C0C0}, {'y', 0xF0C020}, {'Y', 0xC08000},
    {'b', 0x2050D0}, {'c', 0x60A0F0}, {'r', 0xD02020}, {'g', 0x20A040}, {'o', 0xF08000}, {'p', 0x8040C0},
};

using Map = std::array<const char*, 16>;

// The generic file: a page with a folded corner.
constexpr Map kFile = {"...kkkkkkkk.....", "...kwwwwwwkk....", "...kwwwwwwklk...", "...kwwwwwwkkkk..",
                       "...kwwwwwwwwwk..", "...kwwwwwwwwwk..", "...kwwwwwwwwwk..", "...kwwwwwwwwwk..",
                       "...kwwwwwwwwwk..", "...kwwwwwwwwwk..", "...kwwwwwwwwwk..", "...kwwwwwwwwwk..",
                       "...kwwwwwwwwwk..", "...kwwwwwwwwwk..", "...kkkkkkkkkkk..", "................"};
// The folder: a yellow folder with its tab at the upper left.
constexpr Map kFolder = {"................", "................", "..kkkkk.........", ".kyyyyyk........",
                         ".kyyyyyykkkkkkk.", ".kYYYYYYYYYYYYk.", ".kyyyyyyyyyyyyk.", ".kyyyyyyyyyyyyk.",
                         ".kyyyyyyyyyyyyk.", ".kyyyyyyyyyyyyk.", ".kyyyyyyyyyyyyk.", ".kyyyyyyyyyyyyk.",
                         ".kyyyyyyyyyyyyk.", ".kkkkkkkkkkkkkk.", "................", "................"};
// A program: a window with a title bar.
constexpr Map kProgram = {"................", "................", "kkkkkkkkkkkkkkkk", "kbbbbbbbbbbbwrwk",
                          "kbbbbbbbbbbbrwrk", "kkkkkkkkkkkkkkkk", "kwwwwwwwwwwwwwwk", "kwllllwwwwwwwwwk",
                          "kwwwwwwwwwwwwwwk", "kwlllllllwwwwwwk", "kwwwwwwwwwwwwwwk", "kwllllllwwwwwwwk",
                          "kwwwwwwwwwwwwwwk", "kkkkkkkkkkkkkkkk", "................", "................"};
// A text document: the page of kFile with grey lines of writing.
constexpr Map kText = {"...kkkkkkkk.....", "...kwwwwwwkk....", "...kwwwwwwklk...", "...kwwwwwwkkkk..",
                       "...kwwwwwwwwwk..", "...kwGGGGGGwwk..", "...kwwwwwwwwwk..", "...kwGGGGGGGwk..",
                       "...kwwwwwwwwwk..", "...kwGGGGGwwwk..", "...kwwwwwwwwwk..", "...kwGGGGGGGwk..",
                       "...kwwwwwwwwwk..", "...kwGGGGwwwwk..", "...kkkkkkkkkkk..", "................"};
// A word-processor document: blue lines under a blue heading.
constexpr Map kDocument = {"...kkkkkkkk.....", "...kwwwwwwkk....", "...kwwwwwwklk...", "...kbbbbbbkkkk..",
                           "...kbbbbbbbbbk..", "...kwwwwwwwwwk..", "...kwccccccwwk..", "...kwwwwwwwwwk..",
                           "...kwcccccccwk..", "...kwwwwwwwwwk..", "...kwccccccwwk..", "...kwwwwwwwwwk..",
                           "...kwcccccccwk..", "...kwwwwwwwwwk..", "...kkkkkkkkkkk..", "................"};
// A PDF document: the page with a red sign above a red band.
constexpr Map kPdf = {"...kkkkkkkk.....", "...kwwwwwwkk....", "...kwwwwwwklk...", "...kwwwwwwkkkk..",
                      "...kwwwwwwwwwk..", "...kwwwrrwwwwk..", "...kwwrwwrwwwk..", "...kwwrwwrwwwk..",
                      "...kwwwrrrwwwk..", "...kwwwwwrwwwk..", "...krrrrrrrrrk..", "...krwrrwrrwrk..",
                      "...krrrrrrrrrk..", "...kwwwwwwwwwk..", "...kkkkkkkkkkk..", "................"};
// A picture: a framed landscape with a sun.
constexpr Map kPicture = {"................", "kkkkkkkkkkkkkkkk", "kccccccccccccook", "kcccccccccccoook",
                          "kccccccccccccook", "kcccccccccccccck", "kcccccgcccccccck", "kccccgggccccccck",
                          "kcccgggggccgccck", "kccgggggggggggck", "kcgggggggggggggk", "kggggggggggggggk",
                          "kggggggggggggggk", "kkkkkkkkkkkkkkkk", "................", "................"};
// A sound: a pair of notes.
constexpr Map kSound = {"................", "......kkkkkkkkk.", "......kpppppppk.", "......kpkkkkkpk.",
                        "......kpk....kpk", "......kpk....kpk", "......kpk....kpk", "......kpk....kpk",
                        "......kpk....kpk", "...kkkkpk.kkkkpk", "..kpppppk.kppppk", ".kppppppkkpppppk",
                        ".kppppppkkpppppk", "..kppppk..kpppk.", "...kkkk....kkk..", "................"};

// Runs at compile time in the static_assert below. make_system_icon reads columns 0 to 15 of a row
// unchecked, so a row that is a character short would make it read past the string. A map with too
// few rows fails here as well, since its last pointers are null and cannot be read in a constant
// expression.
constexpr bool rows_of_16(const Map& map) {
  for (const char* row : map) {
    int n = 0;
    while (row[n]) ++n;
    if (n != 16) return false;
  }
  return true;
}
static_assert(rows_of_16(kFile) && rows_of_16(kFolder) && rows_of_16(kProgram) && rows_of_16(kText) &&
              rows_of_16(kDocument) && rows_of_16(kPdf) && rows_of_16(kPicture) && rows_of_16(kSound));

// Indexed directly by the SHELL_ICON_ numbers, so the order must follow those constants. An entry
// left out at the end would be a null pointer, which make_system_icon would dereference.
constexpr const Map* kPictures[SHELL_ICON_COUNT] = {&kFile,     &kFolder, &kProgram, &kText,
                                                    &kDocument, &kPdf,    &kPicture, &kSound};

// Any nonzero value: the stand-in's image list is not a real object.
constexpr DWORD_PTR kSystemImageList = 0x5157;

// A character without an entry in kInks comes out magenta, a colour the table does not use, so a
// slip in a map shows on the screen.
uint32_t ink_of(char key) {
  for (const Ink& ink : kInks)
    if (ink.key == key) return ink.rgb;
  return 0xFF00FF;
}

// Scales one of the maps to size x size pixels and makes an icon from a colour bitmap and a mask.
// Returns null for an index or size out of range or when a bitmap cannot be made; otherwise the
// icon belongs to the caller.
HICON make_system_icon(int index, int size) {
  if (index < 0 || index >= SHELL_ICON_COUNT || size <= 0 || size > 256) return nullptr;
  const Map& map = *kPictures[index];
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size;
  // A negative height asks for a top-down bitmap, so that row 0 of the memory is the top row, as
  // in the maps.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour) return nullptr;
  // The mask: one bit a pixel, rows padded to 16 bits, set where the background shows.
  size_t row = static_cast<size_t>((size + 15) / 16 * 2);
  // Starting from zero, every pixel is opaque until its bit is set. The row length is in bytes: a
  // size of 20 gives 35 / 16 * 2 = 4 bytes, a size of 16 gives 31 / 16 * 2 = 2.
  std::vector<uint8_t> mask(row * static_cast<size_t>(size), 0);
  auto* out = static_cast<uint32_t*>(bits);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Picks the nearest map cell by integer division. At size 32, x = 10 and x = 11 both give
      // column 5, and the last x, 31, gives 15; since x and y stay below size, the index cannot
      // reach 16.
      char key = map[static_cast<size_t>(y * 16 / size)][x * 16 / size];
      bool clear = key == '.';
      // Background pixels must be 0 in the colour bitmap: where the mask is set, the colour is
      // combined with the screen by XOR, and any other value would tint what lies behind.
      out[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = clear ? 0 : ink_of(key);
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte 1
      // of the row.
      if (clear)
        mask[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  HBITMAP mask_bitmap = CreateBitmap(size, size, 1, 1, mask.data());
  HICON icon = nullptr;
  if (mask_bitmap) {
    // TRUE makes it an icon rather than a cursor. CreateIconIndirect copies both bitmaps, which is
    // why they are deleted below whether or not it succeeds.
    ICONINFO icon_info{TRUE, static_cast<DWORD>(size / 2), static_cast<DWORD>(size / 2), mask_bitmap, colour};
    icon = CreateIconIndirect(&icon_info);
  }
  DeleteObject(mask_bitmap);
  DeleteObject(colour);
  return icon;
}

// Folds ASCII letters only and leaves the length as it is, so a position found in the result is
// also valid in the original; command_target depends on that.
std::u16string lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// Accepts both kinds of slash. A path that ends in one gives an empty name.
std::u16string file_name_of(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// ".txt" for "\a\b.TXT"; empty when the name has no dot.
std::u16string extension_of(const std::u16string& path) {
  // The folders are cut off first, so that a dot in a folder's name is not taken for an extension:
  // "\a.b\c" has none.
  std::u16string name = file_name_of(path);
  size_t dot = name.find_last_of(u'.');
  return dot == std::u16string::npos ? std::u16string() : lower(name.substr(dot));
}

// Strips spaces and tabs at both ends; a text of nothing else becomes empty.
std::u16string trim(const std::u16string& s) {
  size_t a = s.find_first_not_of(u" \t");
  if (a == std::u16string::npos) return {};
  size_t b = s.find_last_not_of(u" \t");
  return s.substr(a, b - a + 1);
}

// Reads the default value of a key below HKEY_CLASSES_ROOT. No result means that the key is
// missing, or its value is absent, not a string or too long for the buffer; an empty string is a
// result of its own, which callers test for separately.
std::optional<std::u16string> class_default(const std::u16string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::u16string> value;
  WCHAR buffer[MAX_PATH];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegQueryValueExW(k, u"", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The size comes back in bytes and may or may not count a terminator, so the text is taken by
    // length and then cut at its first null. When there is none, find returns npos and the minimum
    // keeps the whole text.
    std::u16string text(buffer, std::min<size_t>(size / sizeof(WCHAR), MAX_PATH));
    text.resize(std::min(text.size(), text.find(u'\0')));
    value = text;
  }
  RegCloseKey(k);
  return value;
}

// Where a picture comes from: a system picture, or an icon resource of a module.
struct IconSource {
  // Kept meaningful even when a module is set: it is the picture SHGetFileInfoW falls back to when
  // the module's icon does not load.
  int index = SHELL_ICON_FILE;
  std::u16string module;  // empty for a system picture
  int resource = 0;
};

// "<module>,<number>": the shell's own module names a system picture, any other a resource.
std::optional<IconSource> parse_icon_location(const std::u16string& location) {
  // The last comma separates the number, so a module path may contain commas itself: "\a,b.dll,3"
  // is module "\a,b.dll" and number 3.
  size_t comma = location.rfind(u',');
  if (comma == std::u16string::npos) return std::nullopt;
  std::u16string module = trim(location.substr(0, comma));
  if (module.size() >= 2 && module.front() == u'"' && module.back() == u'"')
    module = module.substr(1, module.size() - 2);
  std::u16string digits = trim(location.substr(comma + 1));
  // A minus sign is accepted and dropped: "x.dll,-101" and "x.dll,101" both mean resource 101.
  bool negative = !digits.empty() && digits[0] == u'-';
  if (negative) digits.erase(0, 1);
  // Five digits at most keep the number at 99999 or below, so the sum that follows cannot overflow
  // an int.
  if (module.empty() || digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
    return std::nullopt;
  int number = 0;
  for (char16_t c : digits) number = number * 10 + (c - u'0');
  IconSource source;
  // Compared by file name without case, so the folder written before the module does not matter.
  if (lower(file_name_of(module)) == u"ceshell.dll") {
    if (number >= SHELL_ICON_COUNT) return std::nullopt;
    source.index = number;
  } else {
    source.module = module;
    source.resource = number;
  }
  return source;
}

// A program shows the first icon it carries (its lowest-numbered), as the shell's icon
// extraction takes index 0; one without icons shows the system's program picture.
IconSource program_source(const std::u16string& path) {
  // A path that has no host path is treated like a program without icons.
  const std::optional<std::string> host = device::host_path(path);
  const std::optional<WORD> first = host ? resources::first_in_file(*host, resources::icon) : std::nullopt;
  if (!first) return IconSource{SHELL_ICON_PROGRAM, {}, 0};
  return IconSource{SHELL_ICON_PROGRAM, path, *first};
}

// Follows the registry from the extension to its class, and from the class to its DefaultIcon
// value. A missing or malformed step ends in the generic file picture. The extension is expected
// in lower case with its dot, as extension_of returns it.
IconSource type_source(const std::u16string& extension) {
  if (extension == u".exe") return IconSource{SHELL_ICON_PROGRAM, {}, 0};
  if (extension.empty()) return IconSource{};
  auto cls = class_default(extension);
  if (!cls || cls->empty()) return IconSource{};
  auto location = class_default(*cls + u"\\DefaultIcon");
  if (!location) return IconSource{};
  return parse_icon_location(*location).value_or(IconSource{});
}

// The fixed names come before the registry, so a class registered for ".exe" or ".lnk" does not
// change them. For other extensions the name is the default value of the class, and "File" when
// there is none.
std::u16string type_name(const std::u16string& extension, bool folder) {
  if (folder) return u"Folder";
  if (extension == u".exe") return u"Application";
  if (extension == u".lnk") return u"Shortcut";
  auto cls = extension.empty() ? std::nullopt : class_default(extension);
  if (cls && !cls->empty()) {
    auto name = class_default(*cls);
    if (name && !name->empty()) return *name;
  }
  return u"File";
}

// A shortcut is a short text file in the system code page: a number, '#', the command, and
// optionally '?' and an icon location.
struct Shortcut {
  std::u16string command;
  std::u16string icon_location;
};

// A longer file is not refused; what lies beyond this many bytes is simply not read.
constexpr DWORD kMaxShortcutBytes = 4096;

// Gives no result when the file cannot be opened or read, is empty, or does not have the format.
// The last error stays as the file calls left it, and SHGetShortcutTarget uses it to tell these
// cases apart.
std::optional<Shortcut> read_shortcut(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  char bytes[kMaxShortcutBytes];
  DWORD read = 0;
  BOOL ok = ReadFile(file, bytes, sizeof bytes, &read, nullptr);
  CloseHandle(file);
  if (!ok || read == 0) return std::nullopt;
  std::string narrow(bytes, read);
  // Only the first line counts; without a line break the minimum keeps all that was read.
  narrow.resize(std::min(narrow.size(), narrow.find_first_of("\r\n")));
  std::u16string text(narrow.size(), u'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), text.data(),
                              static_cast<int>(text.size()));
  // A failed conversion leaves an empty text, which the format check below turns down.
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  size_t at = text.find_first_not_of(u" \t");
  if (at != std::u16string::npos && (text[at] == u'-' || text[at] == u'+')) ++at;
  // Finds the end of the number. In "18#\a\b.exe", at is 0 and digits is 2, so the command starts
  // at position 3. The number has to be there, but its value is not used.
  size_t digits = at == std::u16string::npos ? std::u16string::npos : text.find_first_not_of(u"0123456789", at);
  if (digits == std::u16string::npos || digits == at || text[digits] != u'#') return std::nullopt;
  Shortcut s;
  s.command = text.substr(digits + 1);
  // A '?' cannot be part of a file name, so the first one ends the command.
  size_t question = s.command.find(u'?');
  if (question != std::u16string::npos) {
    s.icon_location = s.command.substr(question + 1);
    s.command.resize(question);
  }
  return s;
}

// The file a shortcut's command starts: the quoted part, or the text up to ".exe", or all.
std::u16string command_target(const std::u16string& command) {
  std::u16string c = trim(command);
  if (!c.empty() && c[0] == u'"') {
    size_t close = c.find(u'"', 1);
    return close == std::u16string::npos ? c.substr(1) : c.substr(1, close - 1);
  }
  // Cuts off arguments after an unquoted program: "\a\b.exe -x" becomes "\a\b.exe". A name without
  // any slash is then looked for in \Windows.
  size_t exe = lower(c).find(u".exe");
  if (exe != std::u16string::npos) c.resize(exe + 4);
  if (!c.empty() && c.find_first_of(u"\\/") == std::u16string::npos) c = u"\\Windows\\" + c;
  return c;
}

// Loads the module as data, so none of its code runs. The icon is requested without sharing and
// therefore stays valid after FreeLibrary. Null tells the caller to use a system picture.
HICON resource_icon(const IconSource& source, int size) {
  HMODULE module = LoadLibraryExW(source.module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return nullptr;
  auto icon = static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(static_cast<WORD>(source.resource)), IMAGE_ICON, size, size, 0));
  FreeLibrary(module);
  return icon;
}

// Copies what fits, always terminates it and returns false if the text was cut. The capacity must
// be at least 1, because capacity - 1 would wrap around at 0.
bool copy_text(const std::u16string& text, WCHAR* target, size_t capacity) {
  size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, target);
  target[n] = 0;
  return n == text.size();
}

}  // namespace

// Works out one IconSource for the path and then fills in the fields the flags ask for.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT, UINT flags) {
  if (!path || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string file(path);
  if (file.size() >= MAX_PATH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool folder = false;
  // With this flag the path need not exist: the caller's attributes decide whether it is a folder,
  // and later steps go by the extension without opening the file.
  if (flags & SHGFI_USEFILEATTRIBUTES) {
    folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  } else {
    DWORD found = GetFileAttributesW(file.c_str());
    if (found == INVALID_FILE_ATTRIBUTES) return 0;  // GetFileAttributes set the error
    folder = (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  // A folder named "x.exe" must not pass for a program, so folders get no extension.
  std::u16string extension = folder ? std::u16string() : extension_of(file);

  // Starts as the generic file picture, which is what a shortcut that cannot be read keeps.
  IconSource source;
  if (folder) {
    source.index = SHELL_ICON_FOLDER;
  } else if (extension == u".lnk" && !(flags & SHGFI_USEFILEATTRIBUTES)) {
    // A shortcut shows the icon it names, or its target's; a target that is a shortcut again
    // is not followed.
    auto shortcut = read_shortcut(file);
    std::optional<IconSource> named = shortcut ? parse_icon_location(shortcut->icon_location) : std::nullopt;
    if (named) {
      source = *named;
    } else if (shortcut && !trim(shortcut->command).starts_with(u":")) {
      // A command that starts with ':' does not come here, as it is not taken for a path, and
      // keeps the generic picture.
      std::u16string target = command_target(shortcut->command);
      DWORD target_attributes = GetFileAttributesW(target.c_str());
      bool target_folder =
          target_attributes != INVALID_FILE_ATTRIBUTES && (target_attributes & FILE_ATTRIBUTE_DIRECTORY);
      std::u16string target_extension = extension_of(target);
      // The order matters: a folder called "x.exe" is caught first, and a program is opened for
      // its icon only when it exists. A missing program still gets the program picture from
      // type_source.
      source = target_folder                 ? IconSource{SHELL_ICON_FOLDER, {}, 0}
               : target_extension == u".lnk" ? IconSource{}
               : target_extension == u".exe" && target_attributes != INVALID_FILE_ATTRIBUTES
                   ? program_source(target)
                   : type_source(target_extension);
    }
  } else if (extension == u".exe" && !(flags & SHGFI_USEFILEATTRIBUTES)) {
    source = program_source(file);
  } else {
    source = type_source(extension);
  }

  int size = GetSystemMetrics((flags & SHGFI_SMALLICON) ? SM_CXSMICON : SM_CXICON);
  info->hIcon = nullptr;
  // Icons from modules are numbered after the system pictures, so the two ranges do not overlap:
  // resource 3 becomes SHELL_ICON_COUNT + 3.
  if (flags & (SHGFI_ICON | SHGFI_SYSICONINDEX))
    info->iIcon = source.module.empty() ? source.index : SHELL_ICON_COUNT + source.resource;
  if (flags & SHGFI_ICON) {
    HICON icon = source.module.empty() ? nullptr : resource_icon(source, size);
    // A module without that icon leaves the document its type's generic picture (a program the
    // program picture).
    if (!icon) {
      // Keeps the index in step with the picture that is really handed out.
      if (!source.module.empty()) info->iIcon = source.index;
      icon = make_system_icon(source.index, size);
    }
    // The caller owns this icon and has to destroy it.
    info->hIcon = icon;
  }
  if (flags & SHGFI_ATTRIBUTES) info->dwAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (flags & SHGFI_DISPLAYNAME) copy_text(file_name_of(file), info->szDisplayName, MAX_PATH);
  if (flags & SHGFI_TYPENAME) copy_text(type_name(extension, folder), info->szTypeName, 80);
  return (flags & SHGFI_SYSICONINDEX) ? kSystemImageList : 1;
}

BOOL SHGetShortcutTarget(LPCWSTR shortcut, LPWSTR target, int size) {
  if (!shortcut || !target || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clears the error so that a failure can be told apart afterwards: if it is still ERROR_SUCCESS,
  // the file was read but is no shortcut; otherwise the file call's own error is kept.
  SetLastError(ERROR_SUCCESS);
  auto s = read_shortcut(shortcut);
  if (!s) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_BAD_FORMAT);
    return FALSE;
  }
  // On too small a buffer the target still holds the terminated beginning of the command, but the
  // call fails.
  if (!copy_text(trim(s->command), target, static_cast<size_t>(size))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}
