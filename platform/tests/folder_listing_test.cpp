// Folder listings as a file browser reads them: FindFirstFile/FindNextFile with "*", folders told
// from files, names in any script that open again as listed, and storage cards at the root.
#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/shellapi.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_testing::TempDevice;

struct Entry {
  std::u16string name;
  DWORD attributes = 0;
  bool operator==(const Entry&) const = default;
};

std::string show(const std::u16string& s);

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << show(entry.name) << " 0x" << std::hex << entry.attributes;
}

// What FindFirstFile/FindNextFile report for a mask, in order; empty when the search fails.
std::vector<Entry> list(const std::u16string& mask) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(mask.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return entries;
  do entries.push_back({data.cFileName, data.dwFileAttributes});
  while (FindNextFileW(h, &data));
  FindClose(h);
  return entries;
}

std::string show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c);
  return out;
}

void touch(const std::string& host) { std::ofstream(host, std::ios::binary) << "x"; }

constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kCard = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

// Folders and files of one folder come in the device's name order, non-ASCII names as they were
// written, and every listed name, joined to its folder, opens again as the same entry and has
// the shell's icon of its kind. At the root a storage card is a folder with
// FILE_ATTRIBUTE_TEMPORARY; a folder of the same name further down is a plain folder.
TEST(FolderListing, NamesInAnyScriptOpenAgainAndCardsShowAtTheRoot) {
  TempDevice dev;
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  const std::string docs = dev.root() + "/My Documents";
  fs::create_directories(docs + "/Bilder");
  fs::create_directories(docs + "/\xC3\xA9t\xC3\xA9");  // "été"
  fs::create_directories(docs + "/Storage Card");
  touch(docs + "/\xC3\x84rger.txt");              // "Ärger.txt"
  touch(docs + "/\xE6\x97\xA5\xE6\x9C\xAC.png");  // "日本.png"
  touch(docs + "/photo.JPG");
  touch(docs + "/\xF0\x9F\x98\x80.txt");  // a name outside the BMP (a surrogate pair)
  fs::create_directories(dev.root() + "/Storage Card/Fotos");

  struct Case {
    std::u16string folder;
    std::vector<Entry> entries;
  } cases[] = {
      {u"\\My Documents",
       {{u"Bilder", kFolder},
        {u"photo.JPG", kFile},
        {u"Storage Card", kFolder},
        {u"\u00C4rger.txt", kFile},
        {u"\u00E9t\u00E9", kFolder},
        {u"\u65E5\u672C.png", kFile},
        {u"\U0001F600.txt", kFile}}},
      {u"\\",
       {{u"My Documents", kFolder},
        {u"Program Files", kFolder},
        {u"Storage Card", kCard},
        {u"temp", kFolder},
        {u"Windows", kFolder}}},
      {u"/", {}},  // the same root, the other separator
      {u"\\storage card", {{u"Fotos", kFolder}}},
  };
  cases[2].entries = cases[1].entries;
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.folder));
    const std::u16string prefix = c.folder.size() == 1 ? c.folder : c.folder + u"\\";
    const std::vector<Entry> listed = list(prefix + u"*");
    ASSERT_EQ(listed.size(), c.entries.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE(show(listed[i].name));
      EXPECT_EQ(listed[i], c.entries[i]);
      EXPECT_EQ(GetFileAttributesW((prefix + listed[i].name).c_str()), listed[i].attributes);
      EXPECT_EQ(list(prefix + listed[i].name), std::vector<Entry>{listed[i]});
      const std::u16string& name = listed[i].name;
      const int icon = (listed[i].attributes & FILE_ATTRIBUTE_DIRECTORY) ? SHELL_ICON_FOLDER
                       : name.ends_with(u".txt")                         ? SHELL_ICON_TEXT
                                                                         : SHELL_ICON_PICTURE;
      SHFILEINFOW info{};
      EXPECT_NE(SHGetFileInfoW((prefix + name).c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX), 0u);
      EXPECT_EQ(info.iIcon, icon);
    }
  }
}

// The host may hold names the device's file system cannot: names with the characters a device
// path refuses. A listing leaves them out rather than hand out a name that opens nothing.
TEST(FolderListing, NamesTheDeviceCannotHoldAreLeftOut) {
  TempDevice dev;
  const std::string folder = dev.root() + "/temp/odd";
  fs::create_directories(folder);
  for (const char* name :
       {"good.txt", "a:b.txt", "why?.txt", "star*.txt", "pipe|.txt", "quote\".txt", "lt<.txt", "gt>.txt", "tab\t.txt"})
    touch(folder + "/" + name);
  fs::create_directories(folder + "/dir:colon");
  fs::create_directories(folder + "/Sub");
  EXPECT_EQ(list(u"\\temp\\odd\\*"), (std::vector<Entry>{{u"good.txt", kFile}, {u"Sub", kFolder}}));
  EXPECT_EQ(list(u"\\temp\\odd\\*.txt"), (std::vector<Entry>{{u"good.txt", kFile}}));
}

// A host name that is not UTF-8 is listed with each byte that begins no UTF-8 sequence as the
// unpaired unit U+DC00 + the byte, and that name leads back to the same host file: it reads,
// and it goes when deleted.
TEST(FolderListing, NamesThatAreNotUtf8AreListedUnderNamesThatLeadBackToThem) {
  TempDevice dev;
  const std::string folder = dev.root() + "/temp/odd";
  fs::create_directories(folder);
  struct Case {
    const char* host;
    std::u16string name;
  } cases[] = {
      {"bad\xFF.txt", u"bad" + std::u16string(1, 0xDCFF) + u".txt"},
      {"good.txt", u"good.txt"},
      {"over\xC0\xAF.txt", u"over" + std::u16string{0xDCC0, 0xDCAF} + u".txt"},  // an overlong '/'
      {"\xC3\xA9t\xE9", u"\u00E9t" + std::u16string(1, 0xDCE9)},                 // UTF-8, then Latin-1
  };
  for (const Case& c : cases) std::ofstream(folder + "/" + c.host, std::ios::binary) << c.host;
  std::vector<Entry> expected;
  for (const Case& c : cases) expected.push_back({c.name, kFile});
  EXPECT_EQ(list(u"\\temp\\odd\\*"), expected);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const std::u16string path = u"\\temp\\odd\\" + c.name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[64];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, bytes, sizeof bytes, &got, nullptr));
    CloseHandle(file);
    EXPECT_EQ(std::string(bytes, got), c.host);
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(fs::exists(folder + "/" + c.host));
  }
}
