// The shell's file information and the control panel that the device's own system brings.
#include <platform/cpl.h>
#include <platform/files.h>
#include <platform/imaging.h>
#include <platform/registry.h>
#include <platform/shell.h>
#include <platform/shellapi.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/installer.h"

using halvane_testing::DibTarget;
using halvane_testing::TempDevice;

namespace {

// The defaults are those of a call that gave nothing: answer 0, index -1 and no icon. The icon
// belongs to the caller, who destroys it.
struct Fetched {
  DWORD_PTR answer = 0;
  int index = -1;
  HICON icon = nullptr;
};

// Asks for the icon and its index in one call, with the case's flags added. The attributes count
// only together with SHGFI_USEFILEATTRIBUTES, when the path need not exist.
Fetched fetch(const std::u16string& path, UINT flags, DWORD attributes = 0) {
  SHFILEINFOW info{};
  // 0 can be a real index, so -1 is set beforehand to show a record that the call left alone.
  info.iIcon = -1;
  Fetched f;
  f.answer = SHGetFileInfoW(path.c_str(), attributes, &info, sizeof info, flags | SHGFI_ICON | SHGFI_SYSICONINDEX);
  f.index = info.iIcon;
  f.icon = info.hIcon;
  return f;
}

// The icon's pixels on white.
std::vector<uint32_t> pixels_of(HICON icon) {
  // 40 x 40 has room for a 32-pixel icon as well as a small one. With a null icon the canvas stays
  // blank, which compares unequal to any icon that paints something.
  DibTarget target(40, 40);
  if (icon) DrawIconEx(target.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  return std::vector<uint32_t>(target.pixels(), target.pixels() + 40 * 40);
}

int width_of(HICON icon) {
  ICONINFO info{};
  // A null or invalid icon gives width 0, which fails the caller's comparison.
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// Reaches a system picture the way a document type does: the extension names a class, and the
// class's DefaultIcon names the picture. Index 2, for instance, registers ".tc" as "testclassc"
// with "\Windows\ceshell.dll,-2". The index becomes a single digit, so it must stay within 0 to 9.
std::vector<uint32_t> system_picture(int index, bool small) {
  // A document type of the shell's own picture for each index, through a class of the test's.
  std::u16string ext = u".t" + std::u16string(1, static_cast<char16_t>(u'a' + index));
  std::u16string cls = u"testclass" + std::u16string(1, static_cast<char16_t>(u'a' + index));
  std::u16string location = u"\\Windows\\ceshell.dll,-" + std::u16string(1, static_cast<char16_t>(u'0' + index));
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, ext.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  // Registry sizes are in bytes and include the closing zero: "testclassc" has 10 characters, so
  // (10 + 1) * 2 = 22.
  RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(cls.c_str()), DWORD((cls.size() + 1) * 2));
  RegCloseKey(key);
  RegCreateKeyExW(HKEY_CLASSES_ROOT, (cls + u"\\DefaultIcon").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                 DWORD((location.size() + 1) * 2));
  RegCloseKey(key);
  // SHGFI_USEFILEATTRIBUTES makes the extension alone decide, so no such file has to be written.
  Fetched f = fetch(u"x" + ext, SHGFI_USEFILEATTRIBUTES | (small ? SHGFI_SMALLICON : 0));
  // Without this check a wrong registration could fall back to the generic picture and still
  // return pixels.
  EXPECT_EQ(f.index, index);
  auto pixels = pixels_of(f.icon);
  DestroyIcon(f.icon);
  return pixels;
}

std::string registry_default(const std::u16string& key_path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  WCHAR buffer[MAX_PATH] = {};
  // Holds back one character of the zeroed buffer, so the text is terminated even if the stored
  // value has no closing zero.
  DWORD size = sizeof buffer - 2;
  DWORD type = 0;
  RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  std::u16string wide(buffer);
  // Cuts each character to one byte, which is enough for the plain ASCII paths and class names
  // read here.
  return std::string(wide.begin(), wide.end());
}

}  // namespace

// Folders, programs, document types, unknown files and shortcuts each get their picture, at
// the size asked for; a missing file gets nothing unless only its type is asked for.
TEST(ShellFileInfo, IconsByKindTypeAndShortcut) {
  TempDevice dev;
  // The links from .txt, .pdf and the other types to their pictures come from these defaults, so
  // they have to be there before the first fetch.
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  // One byte of content is no program with icons inside, so the generic program picture is
  // expected.
  dev.write_file("\\Windows\\tool.exe", "x");
  dev.write_file("\\My Documents\\notes.txt", "x");
  dev.write_file("\\My Documents\\data.xyz", "x");
  dev.write_file("\\My Documents\\report.PDF", "x");
  // A shortcut is a number, '#' and a command. The 23 matches the command's length here, but the
  // number need not match: Bare.lnk has 5 before 8 characters and must work as well.
  dev.write_file("\\Windows\\Start Menu\\Programs\\Tool.lnk", "23#\"\\Windows\\tool.exe\" -go");
  // The target is a bare file name without a folder, and still gets the program picture.
  dev.write_file("\\Windows\\Start Menu\\Programs\\Bare.lnk", "5#tool.exe");
  dev.write_file("\\Windows\\Start Menu\\Programs\\Docs.lnk", "9#\\My Documents");
  // The part after '?' names an icon and wins over the target: the target is a program, yet the
  // picture shown is SHELL_ICON_PICTURE.
  dev.write_file("\\Windows\\Start Menu\\Programs\\Pic.lnk", "9#\\Windows\\tool.exe?\\Windows\\ceshell.dll,-6");
  // The command ends at the line break. The song itself is never written, so the sound picture
  // must come from the target's type alone.
  dev.write_file("\\Windows\\Start Menu\\Programs\\Song.lnk", "9#\\My Documents\\song.mp3\r\nsecond line");
  // Without a number and '#' this is no shortcut, and it is shown as an ordinary file of unknown
  // type.
  dev.write_file("\\Windows\\Start Menu\\Programs\\Broken.lnk", "no number here");

  struct Case {
    std::u16string path;
    UINT flags;
    DWORD attributes;
    int index;  // -1: the call fails
  } cases[] = {
      {u"\\My Documents", 0, 0, SHELL_ICON_FOLDER},
      {u"\\", SHGFI_SMALLICON, 0, SHELL_ICON_FOLDER},
      {u"\\Windows\\tool.exe", 0, 0, SHELL_ICON_PROGRAM},
      {u"\\My Documents\\notes.txt", 0, 0, SHELL_ICON_TEXT},
      {u"\\My Documents\\report.PDF", SHGFI_SMALLICON, 0, SHELL_ICON_PDF},
      {u"\\My Documents\\data.xyz", 0, 0, SHELL_ICON_FILE},
      {u"\\My Documents\\missing.txt", 0, 0, -1},
      {u"\\My Documents\\missing.doc", SHGFI_USEFILEATTRIBUTES, 0, SHELL_ICON_DOCUMENT},
      {u"\\My Documents\\missing.jpg", SHGFI_USEFILEATTRIBUTES, 0, SHELL_ICON_PICTURE},
      {u"anything", SHGFI_USEFILEATTRIBUTES, FILE_ATTRIBUTE_DIRECTORY, SHELL_ICON_FOLDER},
      {u"\\Windows\\Start Menu\\Programs\\Tool.lnk", 0, 0, SHELL_ICON_PROGRAM},
      {u"\\Windows\\Start Menu\\Programs\\Bare.lnk", 0, 0, SHELL_ICON_PROGRAM},
      {u"\\Windows\\Start Menu\\Programs\\Docs.lnk", 0, 0, SHELL_ICON_FOLDER},
      {u"\\Windows\\Start Menu\\Programs\\Pic.lnk", 0, 0, SHELL_ICON_PICTURE},
      {u"\\Windows\\Start Menu\\Programs\\Song.lnk", 0, 0, SHELL_ICON_SOUND},
      {u"\\Windows\\Start Menu\\Programs\\Broken.lnk", 0, 0, SHELL_ICON_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    Fetched f = fetch(c.path, c.flags, c.attributes);
    // A failed call must leave no icon behind. The checks below need one, so the case ends here.
    if (c.index < 0) {
      EXPECT_EQ(f.answer, 0u);
      EXPECT_EQ(f.icon, nullptr);
      continue;
    }
    EXPECT_NE(f.answer, 0u);
    EXPECT_EQ(f.index, c.index);
    // The index is the same for both sizes, so only the width shows whether SHGFI_SMALLICON was
    // followed. It is compared with the system metrics instead of fixed numbers.
    EXPECT_EQ(width_of(f.icon),
              (c.flags & SHGFI_SMALLICON) ? GetSystemMetrics(SM_CXSMICON) : GetSystemMetrics(SM_CXICON));
    DestroyIcon(f.icon);
  }
}

// Every system picture differs from every other at both sizes, so a user tells them apart.
TEST(ShellFileInfo, SystemPicturesDiffer) {
  TempDevice dev;
  // The second round registers the same extensions and classes again with the same values, so only
  // the size asked for changes.
  for (bool small : {true, false}) {
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 0; i < SHELL_ICON_COUNT; ++i) pictures.push_back(system_picture(i, small));
    // Starting b at a + 1 compares each pair once and never a picture with itself.
    for (int a = 0; a < SHELL_ICON_COUNT; ++a)
      for (int b = a + 1; b < SHELL_ICON_COUNT; ++b) EXPECT_NE(pictures[a], pictures[b]) << a << " vs " << b;
  }
}

// A document type may name an icon resource of a module of its own; a module without that
// icon leaves the generic file picture.
TEST(ShellFileInfo, DefaultIconFromAModule) {
  TempDevice dev;
  // The fixture library, which holds icon 116, stands in for a viewer's own module.
  std::filesystem::copy_file(HALVANE_TEST_EXPORTS, dev.host_path("\\Windows\\viewer.dll"));
  // Writes the two links that the shell follows: from the extension to its class, and from the
  // class's DefaultIcon to the module and icon number. Sizes are in bytes with the closing zero.
  auto register_type = [](const std::u16string& ext, const std::u16string& cls, const std::u16string& location) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, ext.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(cls.c_str()), DWORD((cls.size() + 1) * 2));
    RegCloseKey(key);
    RegCreateKeyExW(HKEY_CLASSES_ROOT, (cls + u"\\DefaultIcon").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                   DWORD((location.size() + 1) * 2));
    RegCloseKey(key);
  };
  // The number after the comma is a resource number with a minus sign, so -116 means
  // MAKEINTRESOURCEW(116). The library has no icon 999, which makes the second type the fallback
  // case.
  register_type(u".view", u"viewfile", u"\\Windows\\viewer.dll,-116");
  register_type(u".none", u"nonefile", u"\\Windows\\viewer.dll,-999");

  Fetched own = fetch(u"a.view", SHGFI_USEFILEATTRIBUTES);
  // Indexes below SHELL_ICON_COUNT belong to the system pictures; a module's icon is numbered
  // after them by its resource number, so the two cannot be confused.
  EXPECT_EQ(own.index, SHELL_ICON_COUNT + 116);
  HICON reference =
      static_cast<HICON>(LoadImageW(LoadLibraryExW(u"\\Windows\\viewer.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE),
                                    MAKEINTRESOURCEW(116), IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(reference, nullptr);
  // The index alone does not prove the right picture, so the pixels are compared with the same
  // icon loaded directly at 32 x 32.
  EXPECT_EQ(pixels_of(own.icon), pixels_of(reference));
  Fetched none = fetch(u"a.none", SHGFI_USEFILEATTRIBUTES);
  EXPECT_EQ(none.index, SHELL_ICON_FILE);
  EXPECT_NE(none.icon, nullptr);
  for (HICON icon : {own.icon, none.icon, reference}) DestroyIcon(icon);
}

// A program shows the first icon it carries, itself and through a shortcut to it; one without
// icons, or asked for by its type only, shows the program picture.
TEST(ShellFileInfo, AProgramShowsItsOwnIcon) {
  TempDevice dev;
  std::filesystem::create_directories(dev.host_path("\\Program Files\\Tool"));
  // The library's file under a program's name serves as a program that carries an icon; it is only
  // read here, never started.
  std::filesystem::copy_file(HALVANE_TEST_EXPORTS, dev.host_path("\\Program Files\\Tool\\Tool.exe"));
  // A single byte carries no icons, so this file must fall back to the program picture.
  dev.write_file("\\Windows\\plain.exe", "x");
  // The path contains a space, so it is quoted, and the icon lookup has to take the quotes off
  // before it opens the file.
  dev.write_file("\\Windows\\Start Menu\\Programs\\Tool.lnk", "30#\"\\Program Files\\Tool\\Tool.exe\"");
  HICON reference = static_cast<HICON>(
      LoadImageW(LoadLibraryExW(u"\\Program Files\\Tool\\Tool.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE),
                 MAKEINTRESOURCEW(116), IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(reference, nullptr);
  // The last case names the same file as the first but asks by type only, so the icon inside the
  // file must not be used.
  const struct {
    std::u16string path;
    UINT flags;
    int index;
  } cases[] = {
      {u"\\Program Files\\Tool\\Tool.exe", 0, SHELL_ICON_COUNT + 116},
      {u"\\Windows\\Start Menu\\Programs\\Tool.lnk", 0, SHELL_ICON_COUNT + 116},
      {u"\\Windows\\plain.exe", 0, SHELL_ICON_PROGRAM},
      {u"\\Program Files\\Tool\\Tool.exe", SHGFI_USEFILEATTRIBUTES, SHELL_ICON_PROGRAM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    Fetched f = fetch(c.path, c.flags);
    EXPECT_EQ(f.index, c.index);
    // Works in both directions: the program's own icon must match the reference, and the generic
    // picture must not.
    EXPECT_EQ(pixels_of(f.icon) == pixels_of(reference), c.index == SHELL_ICON_COUNT + 116);
    DestroyIcon(f.icon);
  }
  DestroyIcon(reference);
}

TEST(ShellFileInfo, NamesAndShortcutTargets) {
  TempDevice dev;
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  dev.write_file("\\My Documents\\notes.txt", "x");
  SHFILEINFOW info{};
  // No icon flag is given, so hIcon keeps the null it started with, which is checked below, and
  // there is nothing to destroy.
  ASSERT_NE(SHGetFileInfoW(u"\\My Documents\\notes.txt", 0, &info, sizeof info, SHGFI_DISPLAYNAME | SHGFI_TYPENAME),
            0u);
  EXPECT_EQ(std::u16string(info.szDisplayName), u"notes.txt");
  EXPECT_EQ(std::u16string(info.szTypeName), u"Text Document");
  EXPECT_EQ(info.hIcon, nullptr);

  // The accepted forms show the rules: the text from '?' on is cut off, blanks and a minus sign
  // before the number are allowed, and a line end is dropped. Rejected are a file without a number
  // before '#', one without '#' right after the number, and an empty file.
  struct Case {
    std::string bytes;
    std::u16string target;  // empty: not a shortcut
  } cases[] = {
      {"23#\"\\Windows\\tool.exe\" -go?\\Windows\\x.dll,-1", u"\"\\Windows\\tool.exe\" -go"},
      {"  -4#\\My Documents\\a.txt\r\n", u"\\My Documents\\a.txt"},
      {"0#:MSWORD", u":MSWORD"},
      {"\xe9t\xe9#x", u""},
      {"12 \\Windows\\tool.exe", u""},
      {"#\\Windows\\tool.exe", u""},
      {"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Every case overwrites the same file, so a target remembered from the case before would show
    // up as a mismatch.
    dev.write_file("\\temp\\s.lnk", c.bytes);
    WCHAR target[MAX_PATH] = {};
    BOOL ok = SHGetShortcutTarget(u"\\temp\\s.lnk", target, MAX_PATH);
    EXPECT_EQ(ok != FALSE, !c.target.empty());
    if (ok) {
      EXPECT_EQ(std::u16string(target), c.target);
    }
  }
  dev.write_file("\\temp\\s.lnk", "1#\\Windows\\a-rather-long-target.exe");
  WCHAR small[8];
  // The target is far longer than the 7 characters that fit beside the closing zero. The call has
  // to fail with its own error code instead of cutting the path short.
  EXPECT_FALSE(SHGetShortcutTarget(u"\\temp\\s.lnk", small, 8));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(SHGetShortcutTarget(u"\\temp\\missing.lnk", small, 8));
  // The target of a shortcut written in the system code page.
  dev.write_file("\\temp\\s.lnk", "1#\\My Documents\\caf\xe9.txt");
  WCHAR target[MAX_PATH] = {};
  // Byte E9 must become U+00E9. Read as UTF-8, a lone E9 before a full stop would be invalid, so
  // this fails if the text is not converted from the code page.
  ASSERT_TRUE(SHGetShortcutTarget(u"\\temp\\s.lnk", target, MAX_PATH));
  EXPECT_EQ(std::u16string(target), u"\\My Documents\\caf\u00e9.txt");
}

// The control panel and the document types go in where the device lacks them; what the user
// set up stays.
TEST(ShellDefaults, ProvidedOnlyWhereMissing) {
  TempDevice dev;
  // The user's file and type are set up before the defaults are provided, because the order is
  // what the test is about.
  dev.write_file("\\Windows\\ctlpnl.exe", "the user's own");
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, u".txt", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  // 18 bytes are the 8 characters of "myeditor" and the closing zero, at 2 bytes each.
  RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"myeditor"), 18);
  RegCloseKey(key);

  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  EXPECT_EQ(dev.read_file("\\Windows\\ctlpnl.exe"), "the user's own");
  // The string is split after \x7f because a hex escape takes in every hex digit that follows, and
  // the E of ELF would be read as one.
  EXPECT_EQ(dev.read_file("\\Windows\\cplmain.cpl").substr(0, 4),
            "\x7f"
            "ELF");
  EXPECT_EQ(registry_default(u".txt"), "myeditor");
  // With .txt taken by the user, the whole default type is left out, so its class is not created
  // either.
  EXPECT_EQ(registry_default(u"txtfile"), "<none>");
  EXPECT_EQ(registry_default(u".mp3"), "mp3file");
  // Program and document are quoted separately; EveryProgramTheShellNamesIsThere relies on the
  // leading quote to cut out the program.
  EXPECT_EQ(registry_default(u"mp3file\\shell\\open\\command"), "\"\\Windows\\wmplayer.exe\" \"%1\"");
  EXPECT_EQ(registry_default(u".doc"), "docfile");
  EXPECT_EQ(registry_default(u"docfile\\DefaultIcon"), "\\Windows\\ceshell.dll,-4");

  // A document opens in the program of its type; the journal shows it.
  dev.write_file("\\My Documents\\song.mp3", "x");
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Asks for the process handle back, which the test needs to end the player again.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"\\My Documents\\song.mp3";
  EXPECT_TRUE(ShellExecuteExW(&info));  // the player is there, and a program of this host
  std::string journal = dev.read_file("\\.platform\\launch.log");
  EXPECT_NE(journal.find("\tstarted "), std::string::npos) << journal;
  EXPECT_NE(journal.find("via \\Windows\\wmplayer.exe"), std::string::npos) << journal;
  // The player would otherwise run on after the test, so it is ended before its handle is closed.
  if (info.hProcess) {
    TerminateProcess(info.hProcess, 0);
    CloseHandle(info.hProcess);
  }
}

// Every program that a registered document type's command names, and the file explorer that
// folders open in, is a program of the device after the defaults are provided.
TEST(ShellDefaults, EveryProgramTheShellNamesIsThere) {
  TempDevice dev;
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  std::vector<std::u16string> programs{u"\\Windows\\fexplore.exe"};
  WCHAR name[MAX_PATH];
  DWORD length = MAX_PATH;
  // RegEnumKeyExW replaces length with the length of the name it found, so it is set back to
  // MAX_PATH before each call; otherwise a short name would leave too little room for the next.
  // The limit of 1000 keeps the loop finite.
  for (DWORD i = 0; i < 1000 && (length = MAX_PATH, RegEnumKeyExW(HKEY_CLASSES_ROOT, i, name, &length, nullptr, nullptr,
                                                                  nullptr, nullptr) == ERROR_SUCCESS);
       ++i) {
    const std::string command = registry_default(std::u16string(name) + u"\\shell\\open\\command");
    // Keys without an open command, such as the extensions themselves, name no program and are
    // passed over.
    if (command == "<none>") continue;
    ASSERT_EQ(command.front(), '"') << command;
    // Takes the text between the first two quotes. For "\Windows\wmplayer.exe" "%1" the second
    // quote is at position 22, so 21 characters are taken from position 1.
    const std::string program = command.substr(1, command.find('"', 1) - 1);
    programs.emplace_back(program.begin(), program.end());
  }
  // The file explorer is in the list from the start, so at least five more must come from the
  // registry. An enumeration that finds nothing cannot pass.
  EXPECT_GE(programs.size(), 6u);
  for (const std::u16string& program : programs) {
    const std::string host = dev.host_path(std::string(program.begin(), program.end()));
    std::ifstream in(host, std::ios::binary);
    // Zeroed first, so a missing or very short file compares unequal to the ELF mark instead of
    // leaving stray bytes.
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4),
              "\x7f"
              "ELF")
        << host;
  }
}

// The device's contents come with its first installation: the Start menu's shortcuts to the
// system's programs, pictures a person can open, a storage card with files, the backlight's
// levels. Later installations bring back nothing the user took away or changed.
TEST(ShellDefaults, DeviceInstallProvidesThemAndTheDevicesContents) {
  TempDevice dev;
  // The package lies beside the device's folder, not in it, so it is not part of the device and
  // the test removes it itself at the end.
  const std::string package = dev.root() + "-package";
  std::filesystem::create_directories(package + "/Program Files/Halvane");
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // installer reads the package.
  std::ofstream(package + "/Program Files/Halvane/readme.txt") << "x";
  std::ostringstream messages;
  EXPECT_EQ(installer::install(package, messages), 0) << messages.str();
  EXPECT_TRUE(dev.exists("\\Windows\\cplmain.cpl"));
  EXPECT_TRUE(dev.exists("\\Windows\\ctlpnl.exe"));
  EXPECT_EQ(registry_default(u".jpg"), "jpegfile");

  // Each shortcut starts a program the device has, and shows a program's icon.
  int shortcuts = 0;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(u"\\Windows\\Start Menu\\Programs\\*.lnk", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // FindFirstFileW already returns the first shortcut, so the body has to run once before
  // FindNextFileW is asked for more.
  do {
    ++shortcuts;
    const std::u16string path = std::u16string(u"\\Windows\\Start Menu\\Programs\\") + found.cFileName;
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    WCHAR target[MAX_PATH];
    ASSERT_TRUE(SHGetShortcutTarget(path.c_str(), target, MAX_PATH));
    const std::u16string command = target;
    // The line below searches for the closing quote from position 1, which is only right when the
    // command starts with a quote.
    ASSERT_EQ(command.front(), u'"');
    const std::u16string program = command.substr(1, command.find(u'"', 1) - 1);
    EXPECT_EQ(dev.read_file(std::string(program.begin(), program.end())).substr(0, 4),
              "\x7f"
              "ELF");
    Fetched f = fetch(path, 0);
    // The generic program picture is expected, not an index above SHELL_ICON_COUNT, so no icon of
    // the program's own is found for these targets.
    EXPECT_EQ(f.index, SHELL_ICON_PROGRAM);
    DestroyIcon(f.icon);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // A lower bound, so a shortcut can be added without changing the test.
  EXPECT_GE(shortcuts, 4);

  // The pictures open in the device's image decoder at the size of a screen.
  for (const char* name : {"\\My Documents\\Sunset.jpg", "\\My Documents\\Tiles.gif", "\\My Documents\\Hills.bmp",
                           "\\Storage Card\\Sunset.jpg"}) {
    SCOPED_TRACE(name);
    // Holds the picture's bytes and how far the decoder has read. The decoder gets its address
    // through lParam, so it has to live until the decoding call returns.
    struct Source {
      std::string bytes;
      size_t at = 0;
    } source{dev.read_file(name)};
    ASSERT_FALSE(source.bytes.empty());
    BYTE buffer[1024];
    HBITMAP bitmap = nullptr;
    DecompressImageInfo info{};
    info.dwSize = sizeof info;
    // The decoder fetches the file through this buffer in pieces of at most 1024 bytes, so the
    // callback must be able to continue where it stopped.
    info.pbBuffer = buffer;
    info.dwBufferMax = sizeof buffer;
    info.phBM = &bitmap;
    info.iBitDepth = 24;
    // At 100 percent and with limits of 1000, a picture of 240 x 320 is not scaled, so the size
    // checked below is the file's own.
    info.iScale = 100;
    info.iMaxWidth = info.iMaxHeight = 1000;
    info.lParam = reinterpret_cast<LPARAM>(&source);
    // A plain function pointer is needed, so the lambda captures nothing and finds its state
    // through param. A file of 2500 bytes is handed over as 1024, 1024 and 452 bytes, and after
    // that 0 tells the decoder that the data has ended.
    info.pfnGetData = [](LPSTR out, DWORD size, LPARAM param) -> DWORD {
      auto* s = reinterpret_cast<Source*>(param);
      const size_t n = std::min<size_t>(size, s->bytes.size() - s->at);
      std::copy_n(s->bytes.data() + s->at, n, out);
      s->at += n;
      return static_cast<DWORD>(n);
    };
    ASSERT_EQ(DecompressImageIndirect(&info), S_OK);
    BITMAP b{};
    GetObjectW(bitmap, sizeof b, &b);
    EXPECT_EQ(b.bmWidth, 240);
    EXPECT_EQ(b.bmHeight, 320);
    // The decoder creates a bitmap for each picture and leaves it to the caller to delete.
    DeleteObject(bitmap);
  }

  // The storage card is one, with its files; the backlight has its levels.
  const DWORD card = GetFileAttributesW(u"\\Storage Card");
  // Has to come before the mask test: INVALID_FILE_ATTRIBUTES has every bit set and would pass it.
  ASSERT_NE(card, INVALID_FILE_ATTRIBUTES);
  // Windows CE marks the folder of a removable card as a directory that is also temporary;
  // programs look for cards by this pair.
  EXPECT_EQ(card & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY),
            DWORD{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY});
  EXPECT_TRUE(dev.exists("\\Storage Card\\Readme.txt"));
  EXPECT_TRUE(dev.exists("\\Storage Card\\Documents\\Shopping.txt"));
  // A missing key, a missing value and a value of another type all give -1, so "greater than 0"
  // proves that a level is there, and -1 later shows that it is still gone.
  auto backlight = [](const char16_t* name) {
    HKEY key = nullptr;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD ? static_cast<int>(value) : -1;
  };
  EXPECT_GT(backlight(u"BrightNess"), 0);
  EXPECT_GT(backlight(u"ACBrightNess"), 0);

  // What the user removes or changes stays so.
  ASSERT_TRUE(DeleteFileW(u"\\My Documents\\Tiles.gif"));
  ASSERT_TRUE(DeleteFileW(u"\\Windows\\Start Menu\\Programs\\Pictures.lnk"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // Only the value goes and the key stays, so the second installation must not take a missing
  // value as something to fill in.
  RegDeleteValueW(key, u"BrightNess");
  RegCloseKey(key);
  // Installs the same package onto the same device, so the installer has to notice that the
  // contents were already provided once.
  EXPECT_EQ(installer::install(package, messages), 0) << messages.str();
  EXPECT_FALSE(dev.exists("\\My Documents\\Tiles.gif"));
  EXPECT_FALSE(dev.exists("\\Windows\\Start Menu\\Programs\\Pictures.lnk"));
  EXPECT_EQ(backlight(u"BrightNess"), -1);
  // TempDevice was given no knowledge of this folder, so it is deleted by hand.
  std::filesystem::remove_all(package);
}

namespace {

std::vector<std::string> cpl_log(const TempDevice& dev) {
  // Without a log file the result is an empty list, so a test sees "no calls" and not a failed
  // read.
  std::istringstream in(dev.exists("\\.platform\\cpl.log") ? dev.read_file("\\.platform\\cpl.log") : "");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The applet library answers the protocol with its applets' names and records each call.
TEST(ControlPanel, LibraryAnswersTheAppletProtocol) {
  TempDevice dev;
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  HMODULE library = LoadLibraryW(u"\\Windows\\cplmain.cpl");
  ASSERT_NE(library, nullptr);
  // The cast goes through void* because GetProcAddressW returns a general function type that
  // differs from the applet's entry point.
  auto entry = reinterpret_cast<APPLET_PROC>(reinterpret_cast<void*>(GetProcAddressW(library, u"CPlApplet")));
  ASSERT_NE(entry, nullptr);
  // The calls follow the protocol's order: CPL_INIT, then the count, then the questions about
  // single applets, and CPL_EXIT last, before the library is freed.
  EXPECT_EQ(entry(nullptr, CPL_INIT, 0, 0), 1);
  // With 24 applets the valid numbers are 0 to 23, which makes 24 the first number to be refused
  // below.
  EXPECT_EQ(entry(nullptr, CPL_GETCOUNT, 0, 0), 24);
  NEWCPLINFOW info{};
  // The caller states which record layout it passes by its size, and the library has to check that
  // before it writes a name.
  info.dwSize = NEWCPLINFO_DEVICE_SIZE;
  // For this message 0 means that the record was filled; any other answer is a refusal.
  EXPECT_EQ(entry(nullptr, CPL_NEWINQUIRE, 4, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(std::u16string(info.szName), u"Memory");
  NEWCPLINFOW other{};
  other.dwSize = 100;  // a record the library does not know is left alone
  EXPECT_NE(entry(nullptr, CPL_NEWINQUIRE, 4, reinterpret_cast<LPARAM>(&other)), 0);
  EXPECT_EQ(other.szName[0], 0);
  // Now the record states its full size and the applet numbers are wrong instead: 24 is one past
  // the end and -1 lies before the start. The name must stay empty after both.
  other.dwSize = sizeof other;
  EXPECT_NE(entry(nullptr, CPL_NEWINQUIRE, 24, reinterpret_cast<LPARAM>(&other)), 0);
  EXPECT_NE(entry(nullptr, CPL_NEWINQUIRE, -1, reinterpret_cast<LPARAM>(&other)), 0);
  EXPECT_EQ(other.szName[0], 0);
  EXPECT_EQ(entry(nullptr, CPL_EXIT, 0, 0), 0);
  FreeLibrary(library);
  // Each line holds the message, its first parameter and the answer. Refused calls are logged as
  // well, with answer 1, and -1 is written as a signed number.
  std::vector<std::string> expected = {"CPL_INIT 0 -> 1",       "CPL_GETCOUNT 0 -> 24",   "CPL_NEWINQUIRE 4 -> 0",
                                       "CPL_NEWINQUIRE 4 -> 1", "CPL_NEWINQUIRE 24 -> 1", "CPL_NEWINQUIRE -1 -> 1",
                                       "CPL_EXIT 0 -> 0"};
  EXPECT_EQ(cpl_log(dev), expected);
}

TEST(ControlPanel, DeviceConfChangesTheAnswers) {
  // The last two settings replace the usual answers of 24 applets and 1 for CPL_INIT.
  TempDevice dev("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\ncpl_applets=10\ncpl_init=0\n");
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  HMODULE library = LoadLibraryW(u"\\Windows\\cplmain.cpl");
  auto entry = reinterpret_cast<APPLET_PROC>(reinterpret_cast<void*>(GetProcAddressW(library, u"CPlApplet")));
  ASSERT_NE(entry, nullptr);
  // An answer of 0 to CPL_INIT tells a host that the library could not start. The library stays
  // callable all the same, and the count still answers.
  EXPECT_EQ(entry(nullptr, CPL_INIT, 0, 0), 0);
  EXPECT_EQ(entry(nullptr, CPL_GETCOUNT, 0, 0), 10);
  FreeLibrary(library);
}

// The host program shows a window named after the applet and tab it was asked to open.
TEST(ControlPanel, HostNamesAppletAndTab) {
  TempDevice dev;
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  // The numbers after the library's name are the applet and, if given, the tab. Applet 4 is
  // Memory, as in the library's own answer; 99 is beyond its 24 applets and gets a title made from
  // the number; an empty command line gives the panel's own title.
  struct Case {
    std::u16string command_line;
    std::u16string title;
  } cases[] = {
      {u"cplmain.cpl,4,2", u"Memory, tab 2"},
      {u"cplmain.cpl,16", u"Clock & Alarms"},
      {u"cplmain.cpl,99", u"Applet 99"},
      {u"", u"Control Panel"},
  };
  // Not const, because CreateProcessW takes a command line that it may write to, and data() must
  // give a writable buffer.
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.title.begin(), c.title.end()));
    PROCESS_INFORMATION process{};
    // The program is named in the first argument, so the command line holds only the arguments and
    // does not repeat the program's name.
    ASSERT_TRUE(CreateProcessW(u"\\Windows\\ctlpnl.exe", c.command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &process));
    HWND window = nullptr;
    // The window belongs to another process and appears some time after the start. The loop looks
    // every 25 ms, up to 400 times, so it gives up after about 10 seconds.
    for (int i = 0; i < 400 && !window; ++i) {
      window = FindWindowW(u"CtlPnl", nullptr);
      if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_NE(window, nullptr);
    WCHAR title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::u16string(title), c.title);
    TerminateProcess(process.hProcess, 0);
    // Ending a process does not wait for it. The test waits up to 20 seconds here, and then for
    // the window to vanish, or the next case could find this window and read the old title.
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Gone from the window list before the next start.
    for (int i = 0; i < 400 && FindWindowW(u"CtlPnl", nullptr); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}
