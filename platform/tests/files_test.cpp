/*
 * Exercises the device's file, search, folder and shell calls against a device root that is an
 * ordinary host folder, and compares what the calls report with what the host folder then holds.
 * Tests that touch files build a TempDevice first, and the device paths they use afterwards are
 * expected to resolve under its root. Small helpers wrap opening, reading, writing and searching;
 * failures travel through the last-error code, so it has to be read before another call can
 * replace it. Tables of cases carry the rules, while sharing, dying holders and a full store are
 * tried from child processes that answer by exit code or signal.
 */
#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/shell.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/device_path.h"
#include "files/host_name.h"

namespace {

namespace fs = std::filesystem;
using halvane_testing::TempDevice;

// Narrows every UTF-16 unit to one char, so it is exact for ASCII only and is not a UTF-8
// conversion. It serves for failure messages and for comparing names known to be ASCII; names with
// other characters are compared as std::u16string instead.
std::string u8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

DWORD last_error() { return GetLastError(); }

// Failure comes back as INVALID_HANDLE_VALUE, not as null, with the reason in the last error. The
// caller owns a valid handle and must close it, because an open left behind would take part in
// later sharing checks on the same file.
HANDLE open(const char16_t* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS,
                     nullptr);
}

// Reads from the handle's current position and leaves the position at the end of the file. A
// failed ReadFile ends the loop just as the end of the file does, so a failure shows up as missing
// content in the caller's comparison.
std::string read_all(HANDLE h) {
  std::string out;
  // Deliberately tiny, so that longer content takes several calls and the position has to advance
  // between them: 11 bytes arrive as 7, then 4, then a read of 0 that ends the loop.
  char buffer[7];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
  return out;
}

// The assertions leave this helper only. After a short or failed write the calling test is marked
// as failed but carries on with its next statement.
void write(HANDLE h, const std::string& bytes) {
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
  ASSERT_EQ(put, bytes.size());
}

// The names FindFirstFile/FindNextFile report for a mask, in order; "!<error>" when the search fails.
std::vector<std::string> find(const std::u16string& mask) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(mask.c_str(), &data);
  // The error becomes the single entry of the result, for example "!2" for ERROR_FILE_NOT_FOUND,
  // so one comparison covers both a listing and a failure. There is no search handle to close on
  // this path.
  if (h == INVALID_HANDLE_VALUE) return {"!" + std::to_string(last_error())};
  // FindFirstFileW has already filled in the first match, so the name is stored before the search
  // is advanced.
  do names.push_back(u8(data.cFileName));
  while (FindNextFileW(h, &data));
  // FindNextFileW returns false both at the end and on a failure; only the code tells them apart.
  // It is checked before FindClose, which could replace it.
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

}  // namespace

// Existing components are matched whatever their case and come back as the host spells them, while
// a last component that does not exist yet keeps the caller's spelling. Either slash separates,
// repeated slashes and "." vanish, ".." steps back inside the root, and a path without a leading
// slash starts at the root too.
TEST(DevicePath, ResolvesCaseInsensitivelyAndKeepsCase) {
  TempDevice dev;
  dev.write_file("\\My Documents\\Notes.TXT", "x");
  struct Case {
    const char16_t* path;
    const char* host;  // relative to the root
  } cases[] = {
      {u"\\my documents\\notes.txt", "/My Documents/Notes.TXT"},
      {u"/MY DOCUMENTS/NOTES.TXT", "/My Documents/Notes.TXT"},
      {u"\\\\My Documents\\.\\\\notes.txt", "/My Documents/Notes.TXT"},
      {u"\\windows\\Start menu\\New File.Dat", "/Windows/Start Menu/New File.Dat"},  // a new name keeps its case
      {u"\\Temp\\..\\Windows\\", "/Windows"},
      {u"\\", ""},
      {u"windows", "/Windows"},
  };
  for (const Case& c : cases) {
    auto host = device::host_path(c.path);
    // Stops the test here because the next line dereferences the result, which is empty for a
    // refused path.
    ASSERT_TRUE(host) << u8(c.path);
    EXPECT_EQ(*host, dev.root() + c.host) << u8(c.path);
  }
  // The way back from host to device: the root itself becomes a single backslash, and a host path
  // outside the root gives an empty string.
  EXPECT_EQ(device::device_path_from_host(dev.root() + "/My Documents/Notes.TXT"), u"\\My Documents\\Notes.TXT");
  EXPECT_EQ(device::device_path_from_host(dev.root()), u"\\");
  EXPECT_EQ(device::device_path_from_host("/etc/passwd"), u"");
  // Non-ASCII names fold too.
  dev.write_file("\\temp\\\xC3\x84rger.txt", "x");  // "Ärger.txt"
  // The device path has the small letter U+00E4 and the host file the capital U+00C4, so the match
  // depends on folding beyond ASCII. value_or turns a failed lookup into an ordinary mismatch.
  EXPECT_EQ(device::host_path(u"\\TEMP\\\u00E4RGER.TXT").value_or(""), dev.root() + "/temp/\xC3\x84rger.txt");
  // An ASCII name finds a host name that folds to it from beyond ASCII ("L\u0131st.txt", dotless i).
  dev.write_file("\\temp\\L\xC4\xB1st.txt", "x");
  EXPECT_EQ(device::host_path(u"\\temp\\LIST.TXT").value_or(""), dev.root() + "/temp/L\xC4\xB1st.txt");
}

// Three kinds of refusal are kept apart. Leaving the root, by ".." or through a link, is access
// denied; a missing folder on the way, or an empty path, is path not found; a reserved character
// is an invalid name. In "\a\..\..\x" the first ".." returns to the root and the second one would
// climb above it.
TEST(DevicePath, RefusesPathsLeavingTheRootAndBadNames) {
  TempDevice dev;
  fs::create_symlink("/tmp", dev.root() + "/outside");
  // The link points at a file that does not exist, so following it with a creating open would make
  // that file. The process id keeps the name apart from those of other runs.
  fs::create_symlink("/tmp/halvane-no-such-file-" + std::to_string(::getpid()), dev.root() + "/temp/dangling");
  fs::create_symlink(dev.root() + "/My Documents", dev.root() + "/docs");  // stays inside: fine
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
      {u"\\a\\..\\..\\x", ERROR_ACCESS_DENIED},
      {u"..", ERROR_ACCESS_DENIED},
      {u"\\outside", ERROR_ACCESS_DENIED},
      {u"\\OUTSIDE\\x", ERROR_ACCESS_DENIED},
      {u"\\temp\\dangling", ERROR_ACCESS_DENIED},
      {u"\\missing\\x.txt", ERROR_PATH_NOT_FOUND},
      {u"", ERROR_PATH_NOT_FOUND},
      {u"\\temp\\a*b", ERROR_INVALID_NAME},
      {u"\\temp\\a:b", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    // Clears the code left by the previous row, which could otherwise satisfy this row's
    // comparison without the call having set anything.
    SetLastError(0);
    EXPECT_FALSE(device::host_path(c.path)) << u8(c.path);
    EXPECT_EQ(last_error(), c.error) << u8(c.path);
  }
  // The link leads to a folder under the root, so it may be followed. x.txt does not exist there,
  // and a missing last component is still a valid path.
  EXPECT_TRUE(device::host_path(u"\\docs\\x.txt"));

  // Through the file API: nothing outside is read, listed or created.
  EXPECT_EQ(open(u"\\temp\\dangling", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // Asks the host directly about the link's target: the refused CREATE_ALWAYS must not have made
  // the file behind the link.
  EXPECT_FALSE(fs::exists("/tmp/halvane-no-such-file-" + std::to_string(::getpid())));
  EXPECT_EQ(GetFileAttributesW(u"\\outside"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(find(u"\\outside\\*"), std::vector<std::string>{"!" + std::to_string(ERROR_ACCESS_DENIED)});
  // The mask would match the link "outside" by name. Since that link leads out of the root it is
  // left out of the listing, and the search ends as if nothing matched.
  EXPECT_EQ(find(u"\\o*"), std::vector<std::string>{"!" + std::to_string(ERROR_FILE_NOT_FOUND)});
}

// Calls `visit` with every string of up to `longest` letters of `alphabet`.
template <typename Text, typename Visit>
void each_string(const Text& alphabet, size_t longest, Visit visit) {
  // The current string as indexes into the alphabet, used like the digits of a counter with the
  // fastest one first. It starts empty, so the empty string is visited first.
  std::vector<size_t> at;
  for (;;) {
    Text text;
    for (size_t i : at) text += alphabet[i];
    visit(text);
    // Adds one to the counter, and a digit that reaches the alphabet's size returns to 0 and
    // carries into the next. With the letters a and b and a longest length of 2 the visits are "",
    // a, b, aa, ba, ab, bb.
    size_t k = 0;
    while (k < at.size() && ++at[k] == alphabet.size()) at[k++] = 0;
    // The carry ran off the end, so every string of this length has been visited. The counter then
    // grows by one digit, all of them being 0 again, or the walk ends at the longest length.
    if (k == at.size()) {
      if (at.size() == longest) return;
      at.push_back(0);
    }
  }
}

// Host names and device names map one to one. Every host name, whatever its bytes, reads as a
// device text that leads back to it; every device name has a host name that reads back as it,
// except some holding the units that stand for bytes (U+DC80..U+DCFF), which are refused. The
// alphabets make every kind of sequence meet every other: ASCII, lead and continuation bytes, the
// bytes of a surrogate's three, pairs, unpaired units and the units of bytes.
TEST(HostNames, MapOneToOne) {
  const std::string bytes = {'a', '\x80', '\x90', '\xA0', '\xB2', '\xBF', '\xC3', '\xED', '\xF0', '\xFF'};
  // Ten bytes in strings of up to four give 1 + 10 + 100 + 1000 + 10000 = 11111 host names. A
  // failed assertion leaves only the lambda, so the walk goes on and reports further failing names
  // as well.
  each_string(bytes, 4, [](const std::string& host) {
    const std::optional<std::string> back = device::host_name(device::device_text(host));
    ASSERT_TRUE(back && *back == host) << testing::PrintToString(host);
  });

  const std::u16string units = {u'a', 0xE9, 0xFFFD, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xDC80, 0xDCC3, 0xDCA9, 0xDCED};
  // Host names produced so far, with the device text each came from. An emplace that finds its key
  // taken means two device texts share a host name, which would make them one file.
  std::map<std::string, std::u16string> named;
  each_string(units, 4, [&](const std::u16string& text) {
    const std::optional<std::string> host = device::host_name(text);
    bool byte_units = false;
    for (size_t i = 0; i < text.size(); ++i) {
      // A low unit directly after a high surrogate belongs to a pair and stands for a character,
      // not for a byte. So 0xD800 0xDC80 must have a host name, while 0xDC80 at the start or after
      // "a" marks the text as one that may be refused.
      const bool paired = i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
      byte_units |= text[i] >= 0xDC80 && text[i] <= 0xDCFF && !paired;
    }
    if (!byte_units) {
      ASSERT_TRUE(host) << testing::PrintToString(text);
    }
    // Reached without a host name only for texts holding byte units, since the assertion above has
    // already left the lambda for the others.
    if (!host) return;
    ASSERT_EQ(device::device_text(*host), text);
    ASSERT_TRUE(named.emplace(*host, text).second) << testing::PrintToString(text);
  });

  // A unit standing for a byte is 0xDC00 plus that byte, so 0xDCC3 0xDCA9 would give the bytes C3
  // A9. Those are the UTF-8 of U+00E9, which already owns that host name, hence the refusal. The
  // pair 0xD800 0xDC80 is 0x10000 + 0x80 = U+10080. One literal is written in two pieces because a
  // hex escape would swallow the following "a" as another digit.
  const struct {
    std::u16string text;
    std::optional<std::string> host;
  } cases[] = {
      {u"\u00E9\uFFFD\U00010000", "\xC3\xA9\xEF\xBF\xBD\xF0\x90\x80\x80"},  // valid: UTF-8, as ever
      {{0xD800}, "\xED\xA0\x80"},
      {{0xDC00}, "\xED\xB0\x80"},
      {{0xDC80, u'a', 0xDCFF},
       "\x80"
       "a\xFF"},
      {{0xD800, 0xDC80, 0xDCFF}, "\xF0\x90\x82\x80\xFF"},  // a pair (U+10080), then a byte
      {{0xDCC3, 0xDCA9}, std::nullopt},                    // reads as U+00E9
      {{0xDCED, 0xDCA0, 0xDC80}, std::nullopt},            // reads as U+D800
      // The three bytes of a high surrogate before a low unit would read as a pair: bytes instead.
      {{0xDCED, 0xDCA0, 0xDC80, 0xDC00}, "\xED\xA0\x80\xED\xB0\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(device::host_name(c.text), c.host) << testing::PrintToString(c.text);
}

// Device names that differ only in an unpaired surrogate name files of their own, which a listing
// gives back under those names; a name with U+FFFD keeps the host name it always had. A name whose
// host name would read back as another name is refused, and nothing is made.
TEST(Files, NamesWithUnpairedSurrogatesAreFilesOfTheirOwn) {
  TempDevice dev;
  auto lone = [](std::u16string units) { return u"lone" + units + u".txt"; };
  struct Case {
    std::u16string name;
    std::string host;
  } cases[] = {
      {lone({0xD800}), "lone\xED\xA0\x80.txt"},
      {lone({0xDC00}), "lone\xED\xB0\x80.txt"},
      {lone({0xDBFF}), "lone\xED\xAF\xBF.txt"},
      {lone({0xDFFF}), "lone\xED\xBF\xBF.txt"},
      {lone({0xDBFF, 0xD800}), "lone\xED\xAF\xBF\xED\xA0\x80.txt"},
      {lone({0xDC80}), "lone\x80.txt"},
      {lone({0xFFFD}), "lone\xEF\xBF\xBD.txt"},
  };
  for (const Case& c : cases) {
    // CREATE_NEW makes a collision visible: if two of these names led to one host file, the second
    // open would fail.
    HANDLE h = open((u"\\My Documents\\" + c.name).c_str(), GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.host;
    // The content is the expected host name, so reading a file back later shows exactly which host
    // file a device name reached.
    write(h, c.host);
    CloseHandle(h);
  }
  std::vector<std::u16string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(open((u"\\My Documents\\" + c.name).c_str(), GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    HANDLE h = open((u"\\my documents\\" + c.name).c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_all(h), c.host);
    CloseHandle(h);
    EXPECT_EQ(dev.read_file("\\My Documents\\" + c.host), c.host);
    expected.push_back(c.name);
  }
  // The listing is expected in the order of compare_names, so the same function sorts the
  // expectation; ordering by raw units is not assumed to agree with it.
  std::sort(expected.begin(), expected.end(),
            [](const std::u16string& a, const std::u16string& b) { return device::compare_names(a, b) < 0; });
  std::vector<std::u16string> listed;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(u"\\My Documents\\lone*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do listed.push_back(data.cFileName);
  while (FindNextFileW(search, &data));
  FindClose(search);
  EXPECT_EQ(listed, expected);

  // The two units would become the bytes C3 A9 on the host and read back as U+00E9, a different
  // name. Both creating the file and asking for its attributes must therefore report an invalid
  // name.
  const std::u16string joined = u"\\My Documents\\" + std::u16string{0xDCC3, 0xDCA9} + u".txt";
  EXPECT_EQ(open(joined.c_str(), GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(GetFileAttributesW(joined.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_INVALID_NAME));
  // Counts the host's own entries, so a file left behind by the refused create would show even if
  // the device's listing hid it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dev.root() + "/My Documents"), fs::directory_iterator()),
            static_cast<long>(std::size(cases)));
}

TEST(Files, CreationDispositions) {
  TempDevice dev;
  // The expected code applies to successful opens too. CREATE_ALWAYS and OPEN_ALWAYS on an
  // existing file return a valid handle and still set ERROR_ALREADY_EXISTS, which is how a caller
  // learns that the file was there before.
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;
    const char* content;  // the file's content afterwards ("-" for no file)
  } cases[] = {
      {CREATE_NEW, false, true, NO_ERROR, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, NO_ERROR, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
      {OPEN_EXISTING, true, true, NO_ERROR, "old"},
      {OPEN_ALWAYS, false, true, NO_ERROR, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
      {TRUNCATE_EXISTING, true, true, NO_ERROR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << (c.exists ? " existing" : " missing"));
    ::unlink(dev.host_path("\\temp\\f.txt").c_str());
    if (c.exists) dev.write_file("\\temp\\f.txt", "old");
    // An arbitrary code that no row expects: rows with NO_ERROR pass only if a successful open
    // resets the last error instead of leaving it alone.
    SetLastError(12345);
    HANDLE h = open(u"\\TEMP\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(last_error(), c.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // Read on the host after the handle is closed. It separates the dispositions that empty an
    // existing file from those that keep "old", and shows that a failed open made no file.
    EXPECT_EQ(dev.exists("\\temp\\f.txt") ? dev.read_file("\\temp\\f.txt") : std::string("-"), c.content);
  }
  // Created with the case given; missing folder; a folder is not a file.
  HANDLE h = open(u"\\temp\\MiXed.Txt", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(dev.root() + "/temp/MiXed.Txt"));
  EXPECT_EQ(open(u"\\nowhere\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The folder exists, so the refusal is access denied rather than file not found.
  EXPECT_EQ(open(u"\\Windows", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Files, ReadWriteSeekAndSize) {
  TempDevice dev;
  HANDLE h = open(u"\\temp\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  write(h, "hello world");
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  EXPECT_EQ(read_all(h), "world");
  // Starts at a value the read cannot produce for one byte, so the 0 checked below must have been
  // stored by ReadFile itself.
  DWORD got = 99;
  char c;
  EXPECT_TRUE(ReadFile(h, &c, 1, &got, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(got, 0u);
  // The positions follow from the 11 bytes written: 5 back from the end is 6, then 2 back from
  // there is 4, which leaves the 7 bytes "o world" to read.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 4u);
  EXPECT_EQ(read_all(h), "o world");

  SetLastError(0);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 11u);  // a failed move leaves the position
  // The failed move above left ERROR_NEGATIVE_SEEK behind, so this shows that a successful move
  // clears the code. Callers rely on it, because INVALID_SET_FILE_POINTER can also be the low half
  // of a valid position.
  EXPECT_EQ(last_error(), static_cast<DWORD>(NO_ERROR));

  // Beyond the end is allowed; a write there extends the file with zeros.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_END), 15u);
  // The position is 11 + 4 = 15, so this single byte makes the size 16 and bytes 11 to 14 become
  // the gap.
  write(h, "!");
  EXPECT_EQ(GetFileSize(h, nullptr), 16u);
  LONG high = 0;
  // With a pointer for the high half the distance is a 64-bit value, and the high half of the new
  // position is stored back through it. SetEndOfFile then cuts the file at position 3, leaving
  // "hel".
  EXPECT_EQ(SetFilePointer(h, 3, &high, FILE_BEGIN), 3u);
  EXPECT_EQ(high, 0);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(dev.read_file("\\temp\\data.bin"), "hel");

  // Access is checked against the handle's rights; a closed handle is gone.
  h = open(u"\\temp\\data.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  DWORD put = 0;
  EXPECT_FALSE(WriteFile(h, "x", 1, &put, nullptr));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, &c, 1, &got, nullptr));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
}

TEST(Files, ShareModes) {
  TempDevice dev;
  dev.write_file("\\temp\\s.txt", "keep");
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  // A second open succeeds when each side shares what the other side asks for. Reading with read
  // and write shared, followed by writing with only write shared, fails because the writer does
  // not tolerate the existing reader. An open with access 0 asks for nothing, so in the last row
  // even an unshared read-write open gets through.
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second_opens;
  } cases[] = {
      {R, SR, R, SR, true},       {R, SR, W, SR, false},          {R, SR | SW, W, SR, true},
      {R, SR | SW, W, SW, false}, {R, SR | SW, W, SR | SW, true}, {W, 0, R, SR | SW, false},
      {W, SR, R, SR | SW, true},  {W, SR, R, SR, false},          {R | W, SR | SW, R | W, SR | SW, true},
      {0, 0, R | W, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
    HANDLE first = open(u"\\temp\\s.txt", c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Spelt in another case on purpose: sharing goes by the file reached, not by the text of the
    // path.
    HANDLE second = open(u"\\TEMP\\S.TXT", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
  }
  // A refused CREATE_ALWAYS leaves the content alone; delete and rename wait for the last close.
  HANDLE reader = open(u"\\temp\\s.txt", R, SR, OPEN_EXISTING);
  // The sharing check has to come before the truncation that CREATE_ALWAYS implies, otherwise a
  // refused open would already have emptied the file.
  EXPECT_EQ(open(u"\\temp\\s.txt", W, SR, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(dev.read_file("\\temp\\s.txt"), "keep");
  EXPECT_FALSE(DeleteFileW(u"\\temp\\s.txt"));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileW(u"\\temp\\s.txt", u"\\temp\\t.txt"));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(reader);
  EXPECT_TRUE(DeleteFileW(u"\\temp\\s.txt"));
}

TEST(Files, ShareModesHoldAcrossProcesses) {
  TempDevice dev;
  dev.write_file("\\temp\\s.txt", "keep");
  HANDLE h = open(u"\\temp\\s.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Returns 0 for a successful open and the error code otherwise, so it can serve directly as a
  // child's exit code. ERROR_SHARING_VIOLATION is 32 and fits the eight bits a host exit status
  // carries.
  auto try_open = [] {
    HANDLE other = open(u"\\temp\\s.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (other == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    CloseHandle(other);
    return 0;
  };
  auto child = halvane_testing::run_in_child(try_open, 10000);
  EXPECT_EQ(child.exit_code, ERROR_SHARING_VIOLATION) << child.output;
  CloseHandle(h);
  EXPECT_EQ(halvane_testing::run_in_child(try_open, 10000).exit_code, 0);

  // A process that dies holding a file does not lock it out for ever.
  auto holder = halvane_testing::run_in_child(
      [] {
        HANDLE held = open(u"\\temp\\s.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
        if (held == INVALID_HANDLE_VALUE) return 1;
        ::_exit(0);  // no close
      },
      10000);
  EXPECT_EQ(holder.exit_code, 0);
  // The dead child still had the file open without sharing. This open succeeds only if its record
  // no longer counts once the process is gone.
  HANDLE again = open(u"\\temp\\s.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

// The table a thread keeps between opens holds every open through opens of other files, refused
// opens and refused deletes, none of which changes it.
TEST(Files, OpensLeavingTheTableAloneKeepTheOthersOpens) {
  TempDevice dev;
  dev.write_file("\\temp\\a.txt", "a");
  dev.write_file("\\temp\\b.txt", "b");
  HANDLE held = open(u"\\temp\\a.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // True only for a sharing violation; any other failure, or a successful open, counts as not
  // refused. An unexpected handle is closed so that it cannot influence the next check.
  auto refused = [] {
    HANDLE other = open(u"\\temp\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (other == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(other);
    return false;
  };
  // The steps are repeated because each round starts from whatever the previous opens, closes and
  // refused deletes left in the table. The hold on a.txt is checked after each kind of step, and
  // at the end of a round also from another process.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HANDLE b = open(u"\\temp\\b.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(refused());
    CloseHandle(b);
    EXPECT_FALSE(DeleteFileW(u"\\temp\\a.txt"));
    EXPECT_TRUE(refused());
    EXPECT_EQ(halvane_testing::run_in_child([&] { return refused() ? 0 : 1; }, 10000).exit_code, 0);
  }
  CloseHandle(held);
  EXPECT_FALSE(refused());
  // The exit codes are the reverse of those in the loop: once the holder has closed the file, 0
  // means that the child could open it.
  EXPECT_EQ(halvane_testing::run_in_child([&] { return refused() ? 1 : 0; }, 10000).exit_code, 0);
}

// A process that dies while it records an open (stopped here by a file-size limit below the size
// of the table it writes) leaves the opens of the others recorded.
TEST(Files, AProcessDyingWhileItRecordsAnOpenLeavesTheOthersOpensInForce) {
  TempDevice dev;
  std::vector<std::u16string> names;
  std::vector<HANDLE> held;
  // Six opens make the table long enough for the size limit used below. The names are built from a
  // single digit, so the count must stay below ten.
  for (int i = 0; i < 6; ++i) {
    dev.write_file("\\temp\\held" + std::to_string(i) + ".txt", "x");
    names.push_back(u"\\temp\\held" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".txt");
    held.push_back(open(names.back().c_str(), GENERIC_WRITE, 0, OPEN_EXISTING));
    ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
  }
  constexpr rlim_t kLimit = 64;
  // Guards the setup: the table must be well above the limit, or the child could record its open
  // without hitting it and the test would prove nothing.
  ASSERT_GT(fs::file_size(dev.root() + "/.platform/open-files"), 2 * kLimit);
  auto child = halvane_testing::run_in_child(
      [] {
        // Set inside the child, so the parent's own writes stay unlimited. The signal keeps its
        // default action here, which ends the process in the middle of a write.
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        HANDLE h = open(u"\\temp\\new.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
        return h == INVALID_HANDLE_VALUE ? 1 : 0;
      },
      10000);
  EXPECT_EQ(child.signal, SIGXFSZ) << child.output;
  // All six must still be refused, which fails if the interrupted write cut or replaced the table
  // that the other processes read.
  for (const std::u16string& name : names) {
    HANDLE other = open(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
  for (HANDLE h : held) CloseHandle(h);
}

// A store that takes no more fails a write as the device's full store does; a host file-size
// limit (the signal it raises ignored) stands in for the full store.
TEST(Files, AWriteTheStoreCannotTakeFailsAsDiskFull) {
  TempDevice dev;
  auto child = halvane_testing::run_in_child(
      [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        HANDLE h = open(u"\\temp\\big.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (h == INVALID_HANDLE_VALUE) return 1;
        // Twice the limit of 4096 bytes, so the store cannot take the whole buffer and WriteFile
        // must not report success.
        const std::string bytes(8192, 'x');
        DWORD written = 0;
        const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        // Taken before CloseHandle, which could replace the code. The exit codes then tell the
        // outcomes apart: 1 for a failed open, 2 for a write that claimed success, 3 for a wrong
        // error, 0 for ERROR_DISK_FULL.
        const DWORD error = GetLastError();
        CloseHandle(h);
        return ok ? 2 : error == ERROR_DISK_FULL ? 0 : 3;
      },
      10000);
  EXPECT_EQ(child.exit_code, 0) << child.output;
}

TEST(Files, DeleteMoveAndCopy) {
  TempDevice dev;
  dev.write_file("\\temp\\a.txt", "A");
  dev.write_file("\\temp\\b.txt", "B");
  // Read-only whoever runs the test: the device goes by the attribute, not the host's rights.
  dev.write_file("\\temp\\ro.txt", "R");
  fs::permissions(dev.root() + "/temp/ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The lambdas capture nothing, so they convert to plain function pointers. Each row must fail
  // without changing anything, because later rows use the same files and their contents are
  // compared after the loop.
  struct Failure {
    const char* what;
    BOOL (*call)();
    DWORD error;
  } failures[] = {
      {"delete missing", [] { return DeleteFileW(u"\\temp\\none.txt"); }, ERROR_FILE_NOT_FOUND},
      {"delete in missing folder", [] { return DeleteFileW(u"\\none\\a.txt"); }, ERROR_PATH_NOT_FOUND},
      {"delete folder", [] { return DeleteFileW(u"\\temp"); }, ERROR_ACCESS_DENIED},
      {"move onto existing", [] { return MoveFileW(u"\\temp\\a.txt", u"\\temp\\B.TXT"); }, ERROR_ALREADY_EXISTS},
      {"move missing", [] { return MoveFileW(u"\\temp\\none.txt", u"\\temp\\c.txt"); }, ERROR_FILE_NOT_FOUND},
      {"move into missing folder", [] { return MoveFileW(u"\\temp\\a.txt", u"\\none\\a.txt"); }, ERROR_PATH_NOT_FOUND},
      {"replace a folder", [] { return MoveFileExW(u"\\temp\\a.txt", u"\\Windows", MOVEFILE_REPLACE_EXISTING); },
       ERROR_ACCESS_DENIED},
      {"replace a read-only file",
       [] { return MoveFileExW(u"\\temp\\a.txt", u"\\temp\\ro.txt", MOVEFILE_REPLACE_EXISTING); }, ERROR_ACCESS_DENIED},
      {"delete a read-only file", [] { return DeleteFileW(u"\\temp\\ro.txt"); }, ERROR_ACCESS_DENIED},
      {"copy onto existing", [] { return CopyFileW(u"\\temp\\a.txt", u"\\temp\\b.txt", TRUE); }, ERROR_FILE_EXISTS},
  };
  for (const Failure& f : failures) {
    SetLastError(0);
    EXPECT_FALSE(f.call()) << f.what;
    EXPECT_EQ(last_error(), f.error) << f.what;
  }
  EXPECT_EQ(dev.read_file("\\temp\\a.txt"), "A");
  EXPECT_EQ(dev.read_file("\\temp\\b.txt"), "B");
  EXPECT_EQ(dev.read_file("\\temp\\ro.txt"), "R");

  EXPECT_TRUE(MoveFileExW(u"\\temp\\A.txt", u"\\temp\\b.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(dev.exists("\\temp\\a.txt"));
  EXPECT_EQ(dev.read_file("\\temp\\b.txt"), "A");
  EXPECT_TRUE(MoveFileW(u"\\temp\\b.txt", u"\\temp\\Renamed.TXT"));  // a new name keeps the case given
  EXPECT_TRUE(fs::exists(dev.root() + "/temp/Renamed.TXT"));
  // Source and destination are the same file to a case-insensitive lookup, so the check for an
  // existing destination must not refuse this move. The host entry still has to take the new
  // spelling, which the next two lines check.
  EXPECT_TRUE(MoveFileW(u"\\temp\\renamed.txt", u"\\temp\\RENAMED.txt"));  // case only
  EXPECT_TRUE(fs::exists(dev.root() + "/temp/RENAMED.txt"));
  EXPECT_FALSE(fs::exists(dev.root() + "/temp/Renamed.TXT"));
  // The whole temp folder changes place here, so the following steps reach the file through its
  // new parent.
  EXPECT_TRUE(MoveFileW(u"\\temp", u"\\My Documents\\moved"));  // folders move too
  EXPECT_EQ(dev.read_file("\\My Documents\\moved\\RENAMED.txt"), "A");
  EXPECT_TRUE(CopyFileW(u"\\My Documents\\moved\\renamed.txt", u"\\Windows\\copy.txt", TRUE));
  EXPECT_EQ(dev.read_file("\\Windows\\copy.txt"), "A");
  EXPECT_TRUE(DeleteFileW(u"\\windows\\COPY.TXT"));
  EXPECT_FALSE(dev.exists("\\Windows\\copy.txt"));
}

TEST(Files, DirectoriesAndAttributes) {
  TempDevice dev;
  dev.write_file("\\temp\\f.txt", "abc");
  fs::create_directory(dev.root() + "/Storage Card");
  EXPECT_TRUE(CreateDirectoryW(u"\\temp\\Sub", nullptr));
  EXPECT_TRUE(fs::is_directory(dev.root() + "/temp/Sub"));
  EXPECT_FALSE(CreateDirectoryW(u"\\TEMP\\sub", nullptr));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"\\none\\sub", nullptr));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  struct Case {
    const char16_t* path;
    DWORD attributes;
  } cases[] = {
      {u"\\", FILE_ATTRIBUTE_DIRECTORY},
      {u"\\temp\\sub", FILE_ATTRIBUTE_DIRECTORY},
      {u"\\storage card", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY},
      {u"\\temp\\F.TXT", FILE_ATTRIBUTE_ARCHIVE},
      {u"\\temp\\none", INVALID_FILE_ATTRIBUTES},
  };
  // The order of the rows matters: the last one is the missing file, and the line after the loop
  // checks the error which that call left behind.
  for (const Case& c : cases) EXPECT_EQ(GetFileAttributesW(c.path), c.attributes) << u8(c.path);
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The folder still holds f.txt and Sub, so the removal must be refused rather than take the
  // contents along.
  EXPECT_FALSE(RemoveDirectoryW(u"\\temp"));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"\\temp\\f.txt"));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(RemoveDirectoryW(u"\\"));
  EXPECT_TRUE(RemoveDirectoryW(u"\\temp\\SUB"));
  EXPECT_FALSE(RemoveDirectoryW(u"\\temp\\sub"));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, StorageCardsComeFromDeviceConf) {
  // The card list has a blank after the comma, and CF is still recognised below. Naming cards
  // replaces the default one: "Storage Card" exists as a folder but loses the temporary attribute
  // that marks a card.
  TempDevice dev("storage_cards=SD Card, CF\ncard_total=1000\ncard_free=250\ndisk_total=5000\ndisk_free=4000\n");
  for (const char* dir : {"SD Card", "CF", "Storage Card"}) fs::create_directory(dev.root() + "/" + dir);
  dev.write_file("\\SD Card\\x.txt", "x");
  EXPECT_EQ(GetFileAttributesW(u"\\sd card"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
  EXPECT_EQ(GetFileAttributesW(u"\\CF"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card"), FILE_ATTRIBUTE_DIRECTORY);

  ULARGE_INTEGER available{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\SD Card\\", &available, &total, &free));
  EXPECT_EQ(total.QuadPart, 1000u);
  EXPECT_EQ(free.QuadPart, 250u);
  EXPECT_EQ(available.QuadPart, 250u);
  // Without a path the figures are those of the object store, taken from disk_total and disk_free,
  // while a path on a card gets the card's figures. Results the caller does not want may be null.
  ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, nullptr, &total, &free));
  EXPECT_EQ(total.QuadPart, 5000u);
  EXPECT_EQ(free.QuadPart, 4000u);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\none", nullptr, &total, nullptr));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Without sizes in device.conf the object store and the cards are those of a device of its kind.
TEST(Files, DiskFreeSpaceLikeADeviceWithoutConf) {
  constexpr ULONGLONG MB = 1024 * 1024;
  const struct {
    const char* conf;
    const char16_t* folder;
    ULONGLONG total, free;
  } cases[] = {
      {"platform=PocketPC\n", u"\\My Documents", 32 * MB, 19 * MB},
      {"platform=PocketPC\n", u"\\Storage Card\\", 128 * MB, 87 * MB},
      {"platform=SmartPhone\n", u"\\", 12 * MB, 7 * MB},
      {"platform=SmartPhone\n", u"\\Storage Card", 64 * MB, 41 * MB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.conf) + u8(c.folder));
    // The configuration is given when the device is built, so each row needs a device of its own.
    // The card folder has to exist as well, since a path to a missing folder is refused.
    TempDevice dev(c.conf);
    fs::create_directory(dev.root() + "/Storage Card");
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(c.folder, &available, &total, &free));
    EXPECT_EQ(total.QuadPart, c.total);
    EXPECT_EQ(free.QuadPart, c.free);
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(free.QuadPart, total.QuadPart);
    EXPECT_LE(available.QuadPart, free.QuadPart);
  }
}

TEST(Find, WildcardRules) {
  TempDevice dev;
  for (const char* name : {"README", "a.txt", "B.TXT", "ab.txt", "c.tar.gz", "abc", "x.TxT2"})
    dev.write_file(std::string("\\temp\\w\\") + name, "");
  fs::create_directory(dev.root() + "/temp/w/Sub.dir");
  using Names = std::vector<std::string>;
  // "*.*" also takes names without a dot, while "*." takes those alone: abc and README. "?" stands
  // for exactly one character, so "*.TXT?" finds x.TxT2 but not a.txt. "*t*z" has to try later
  // places for its stars to find c.tar.gz. A mask without wildcards matches the whole name, so
  // "ab" finds nothing. The expected order ignores case, which puts abc before B.TXT.
  struct Case {
    const char16_t* mask;
    Names expected;
  } cases[] = {
      {u"*", {"a.txt", "ab.txt", "abc", "B.TXT", "c.tar.gz", "README", "Sub.dir", "x.TxT2"}},
      {u"*.*", {"a.txt", "ab.txt", "abc", "B.TXT", "c.tar.gz", "README", "Sub.dir", "x.TxT2"}},
      {u"*.txt", {"a.txt", "ab.txt", "B.TXT"}},
      {u"?.txt", {"a.txt", "B.TXT"}},
      {u"a?c", {"abc"}},
      {u"a*", {"a.txt", "ab.txt", "abc"}},
      {u"*.", {"abc", "README"}},
      {u"readme.*", {"README"}},
      {u"*.gz", {"c.tar.gz"}},
      {u"*.TXT?", {"x.TxT2"}},
      {u"*a*t", {"a.txt", "ab.txt"}},
      {u"*t*z", {"c.tar.gz"}},
      {u"ab", {"!" + std::to_string(ERROR_FILE_NOT_FOUND)}},
      {u"*.bmp", {"!" + std::to_string(ERROR_FILE_NOT_FOUND)}},
  };
  for (const Case& c : cases) EXPECT_EQ(find(u"\\temp\\w\\" + std::u16string(c.mask)), c.expected) << u8(c.mask);
}

TEST(Find, RecordsOrderAndTheRoot) {
  TempDevice dev;
  dev.write_file("\\My Documents\\zeta.txt", "");
  dev.write_file("\\My Documents\\Alpha.txt", std::string(1234, 'x'));
  dev.write_file("\\My Documents\\beta.txt", "");
  fs::create_directory(dev.root() + "/Storage Card");
  EXPECT_EQ(find(u"\\my documents\\*.*"), (std::vector<std::string>{"Alpha.txt", "beta.txt", "zeta.txt"}));
  // The stand-in's own state never shows in the device's root.
  dev.write_file("\\.platform\\x", "");
  EXPECT_EQ(find(u"\\*"),
            (std::vector<std::string>{"My Documents", "Program Files", "Storage Card", "temp", "Windows"}));
  // The file exists in the host folder, yet a search for its exact name reports it missing, just
  // as the listing above leaves it out.
  EXPECT_EQ(find(u"\\device.conf"), std::vector<std::string>{"!" + std::to_string(ERROR_FILE_NOT_FOUND)});
  EXPECT_EQ(find(u"\\none\\*"), std::vector<std::string>{"!" + std::to_string(ERROR_PATH_NOT_FOUND)});

  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"\\My Documents\\ALPHA.TXT", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  EXPECT_EQ(u8(data.cFileName), "Alpha.txt");
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  // FILETIME counts units of 100 nanoseconds from 1601 and time() counts seconds from 1970, so the
  // seconds between the two epochs are added before multiplying by ten million.
  const ULONGLONG now = (static_cast<ULONGLONG>(std::time(nullptr)) + 11644473600ull) * 10000000ull;
  for (const FILETIME& t : {data.ftCreationTime, data.ftLastWriteTime}) {
    ULONGLONG v = (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    // The smaller value is subtracted from the larger because an unsigned difference would wrap
    // around. The tolerance is five seconds.
    EXPECT_LT(v > now ? v - now : now - v, 5 * 10000000ull);
  }
  // A folder named without wildcards describes itself.
  h = FindFirstFileW(u"\\storage card", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(h);
  EXPECT_EQ(u8(data.cFileName), "Storage Card");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
  // The handle was already closed a few lines up, so closing it again must be reported as a
  // failure.
  EXPECT_FALSE(FindClose(h));
}

// A folder of up to 4096 matching names comes in name order; a larger one in an order of its own
// that holds while the folder does not change, read only as far as the caller goes.
TEST(Find, AFolderBeyondTheSortedBoundIsReadAsFarAsTheCallerGoes) {
  TempDevice dev;
  struct Case {
    const char* folder;
    int files;
    bool sorted;
  } cases[] = {{"at", 4096, true}, {"beyond", 5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string host = dev.root() + "/temp/" + c.folder;
    fs::create_directories(host);
    // Created from the last name to the first, so that the host's order is not the name order.
    for (int i = c.files - 1; i >= 0; --i) std::ofstream(host + "/f" + std::to_string(10000 + i) + ".txt");
    std::ofstream(host + "/other.dat");
    const std::u16string mask = u"\\temp\\" + std::u16string(c.folder, c.folder + std::strlen(c.folder)) + u"\\*.txt";

    // Starts counting before the search begins, so the names read for finding the first entry are
    // included in the figures below.
    halvane_testing::SearchRecorder recorder;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(mask.c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(FindNextFileW(h, &data));
    FindClose(h);
    // One entry from FindFirstFileW and ten from FindNextFileW. For the larger folder the bound
    // checked next is 4097 + 3 = 4100 names out of the 5003 the host lists: one match beyond 4096
    // is enough to know that the folder will not be sorted.
    EXPECT_EQ(recorder.entries(), 11u);
    // The host folder also lists ".", ".." and other.dat.
    EXPECT_LE(recorder.names_read(), c.sorted ? static_cast<uint64_t>(c.files) + 3 : 4097u + 3u);

    const std::vector<std::string> names = find(mask);
    ASSERT_EQ(names.size(), static_cast<size_t>(c.files));
    if (c.sorted) {
      // Plain string order is enough here because the numbers in the names run from 10000 and have
      // five digits throughout.
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    }
    // With the count already checked, no duplicates means that every file was reported once,
    // including those read after the sorted bound was passed. The second search then has to give
    // the same order.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(find(mask), names);
  }
}

// An entry names the object it leads to: a link to a folder has that folder's identifier.
TEST(Find, EntriesIdentifyTheObjectTheyLeadTo) {
  TempDevice dev;
  fs::create_directories(dev.root() + "/temp/a/b");
  dev.write_file("\\temp\\a\\file.txt", "x");
  // Makes a loop: "up" sits two levels below the folder it leads back to, so a path can pass
  // through the same folder repeatedly.
  fs::create_directory_symlink(dev.root() + "/temp/a", dev.root() + "/temp/a/b/up");
  // The record starts zeroed, so a failed search yields 0, which the check on the first identifier
  // rules out.
  auto identity = [](const char16_t* path) {
    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileW(path, &data);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << u8(path);
    FindClose(h);
    return data.dwOID;
  };
  const DWORD a = identity(u"\\temp\\a");
  EXPECT_NE(a, 0u);
  EXPECT_EQ(identity(u"\\temp\\a\\b\\up"), a);
  EXPECT_EQ(identity(u"\\temp\\a\\b\\u*"), a);
  // Goes round the loop once and ends on the link again, in another case. The identifier depends
  // on the folder reached and not on the route to it.
  EXPECT_EQ(identity(u"\\TEMP\\A\\B\\UP\\B\\up"), a);
  const DWORD others[] = {identity(u"\\temp"), identity(u"\\temp\\a\\b"), identity(u"\\temp\\a\\file.txt")};
  for (DWORD other : others) EXPECT_NE(other, a);
  EXPECT_NE(others[0], others[1]);
}

TEST(Files, FileTimeOfHandle) {
  TempDevice dev;
  HANDLE h = open(u"\\temp\\t.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME created{}, written{};
  ASSERT_TRUE(GetFileTime(h, &created, nullptr, &written));
  SYSTEMTIME now{};
  GetSystemTime(&now);
  FILETIME now_ft{};
  SystemTimeToFileTime(&now, &now_ft);
  ULONGLONG a = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  // Both times are joined from their halves into 64-bit counts, since the halves cannot be
  // subtracted separately.
  ULONGLONG b = (static_cast<ULONGLONG>(now_ft.dwHighDateTime) << 32) | now_ft.dwLowDateTime;
  EXPECT_LT(a > b ? a - b : b - a, 5 * 10000000ull);
  EXPECT_LE(CompareFileTime(&created, &written), 0);
  CloseHandle(h);
}

TEST(Shell, SpecialFolders) {
  struct Case {
    int csidl;
    const char* path;
  } cases[] = {
      {CSIDL_PERSONAL, "\\My Documents"},         {CSIDL_WINDOWS, "\\Windows"},
      {CSIDL_STARTUP, "\\Windows\\StartUp"},      {CSIDL_PROGRAMS, "\\Windows\\Start Menu\\Programs"},
      {CSIDL_STARTMENU, "\\Windows\\Start Menu"}, {CSIDL_PROGRAM_FILES, "\\Program Files"},
  };
  for (const Case& c : cases) {
    LPITEMIDLIST list = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, c.csidl, &list), S_OK);
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(u8(path), c.path);
    // SHGetSpecialFolderLocation allocates the list and hands it to the caller, who frees it with
    // CoTaskMemFree.
    CoTaskMemFree(list);
  }
  // A non-null marker that is never dereferenced: the check below passes only if the failing call
  // itself resets the pointer to null.
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7777, &list), E_INVALIDARG);
  EXPECT_EQ(list, nullptr);
}

TEST(Files, ExclusiveOpensNeverOverlapBetweenProcesses) {
  TempDevice dev;
  dev.write_file("\\temp\\token", "free");
  // Each side takes the file without sharing, checks nobody else holds it, and gives it back.
  auto work = [] {
    for (int round = 0; round < 100; ++round) {
      HANDLE h;
      // Retries for as long as the other side holds the file. Any other error ends the work with
      // 2, so an unrelated failure cannot keep the loop spinning.
      while ((h = open(u"\\temp\\token", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING)) == INVALID_HANDLE_VALUE)
        if (GetLastError() != ERROR_SHARING_VIOLATION) return 2;
      char state[4] = {};
      DWORD n = 0;
      ReadFile(h, state, 4, &n, nullptr);
      // Between the two writes below the file says "busy". Reading that, or anything else but
      // "free", means that two exclusive opens overlapped.
      if (std::string(state, n) != "free") return 3;
      // The read moved the position to 4, so without going back the write would append instead of
      // replacing the word.
      SetFilePointer(h, 0, nullptr, FILE_BEGIN);
      WriteFile(h, "busy", 4, &n, nullptr);
      SetFilePointer(h, 0, nullptr, FILE_BEGIN);
      WriteFile(h, "free", 4, &n, nullptr);
      CloseHandle(h);
    }
    return 0;
  };
  // Both sides run at once: the child is forked before the parent starts its rounds.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child on the spot, so it neither runs the test's destructors on the shared
  // device folder nor continues with the parent's test run.
  if (child == 0) ::_exit(work());
  EXPECT_EQ(work(), 0);
  int status = 0;
  // Polls every 10 milliseconds instead of blocking, so a child that never gets the file is killed
  // and reaped after about 20 seconds and cannot hang the run.
  for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 10) {
    if (waited > 20000) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the child did not finish";
    }
    ::usleep(10000);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dev.read_file("\\temp\\token"), "free");
}

// The stand-in's own state (the registry and its lock, the share table, kernel objects) and
// device.conf sit in the device root but are not part of the device: no device path reaches
// them, however it is spelt and whichever function takes it. To the device they are not there.
TEST(DevicePath, StateOfTheStandInIsOutOfReach) {
  TempDevice dev;
  const std::string registry = "[HKEY_CURRENT_USER\\Software]\n";
  dev.write_file("\\.platform\\registry.txt", registry);
  fs::create_directories(dev.root() + "/.platform/objects");
  // A real program and a real library are put there, so that a refusal to start or load them comes
  // from the path and not from a file of the wrong kind.
  fs::copy_file(HALVANE_TEST_CHILD, dev.root() + "/.platform/prog.exe");
  fs::copy_file(HALVANE_TEST_EXPORTS, dev.root() + "/.platform/lib.dll");
  dev.write_file("\\temp\\x.txt", "x");
  const std::string conf = dev.read_file("\\device.conf");

  const char16_t* spellings[] = {
      u"\\.platform\\registry.txt",
      u"/.PLATFORM/Registry.Txt",
      u".platform\\registry.txt",
      u"\\x\\..\\.platform\\registry.txt",
      u"\\temp\\..\\.Platform\\registry.txt",
      u"\\\\.\\.platform\\\\registry.txt",
      u"\\.platform",
      u"\\.platform\\",
      u"/.platform/objects",
      u"\\.platform\\new.txt",
      u"\\.platform\\new\\x",
      u"\\.platform\\prog.exe",
      u"\\.platform\\lib.dll",
      u"\\device.conf",
      u"\\DEVICE.CONF",
      u"/Device.Conf",
      u"\\temp\\..\\device.conf",
  };
  struct Call {
    const char* name;
    std::function<bool(const std::u16string&)> refused;  // true when the call failed as it must
  };
  auto missing = [] { return last_error() == ERROR_FILE_NOT_FOUND || last_error() == ERROR_PATH_NOT_FOUND; };
  // find returns its error as the single entry, and missing then reads the same code again, which
  // still stands because find makes no further call after a failed search.
  auto search_fails = [&](const std::u16string& mask) {
    std::vector<std::string> names = find(mask);
    return names.size() == 1 && names[0][0] == '!' && missing();
  };
  // A handle that should not exist is closed before reporting, so one failing case does not leave
  // an open that changes the outcome of later ones.
  auto no_handle = [&](HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return missing();
    CloseHandle(h);
    return false;
  };
  const Call calls[] = {
      {"CreateFile read",
       [&](auto& p) { return no_handle(open(p.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)); }},
      {"CreateFile create", [&](auto& p) { return no_handle(open(p.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS)); }},
      {"CreateFile new", [&](auto& p) { return no_handle(open(p.c_str(), GENERIC_WRITE, 0, CREATE_NEW)); }},
      {"DeleteFile", [&](auto& p) { return !DeleteFileW(p.c_str()) && missing(); }},
      {"MoveFile from", [&](auto& p) { return !MoveFileW(p.c_str(), u"\\temp\\moved") && missing(); }},
      {"MoveFile to", [&](auto& p) { return !MoveFileW(u"\\temp\\x.txt", p.c_str()) && missing(); }},
      {"MoveFileEx over",
       [&](auto& p) { return !MoveFileExW(u"\\temp\\x.txt", p.c_str(), MOVEFILE_REPLACE_EXISTING) && missing(); }},
      {"CopyFile from", [&](auto& p) { return !CopyFileW(p.c_str(), u"\\temp\\copy", FALSE) && missing(); }},
      {"CopyFile to", [&](auto& p) { return !CopyFileW(u"\\temp\\x.txt", p.c_str(), FALSE) && missing(); }},
      {"CreateDirectory", [&](auto& p) { return !CreateDirectoryW(p.c_str(), nullptr) && missing(); }},
      {"RemoveDirectory", [&](auto& p) { return !RemoveDirectoryW(p.c_str()) && missing(); }},
      {"GetFileAttributes",
       [&](auto& p) { return GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES && missing(); }},
      {"FindFirstFile", [&](auto& p) { return search_fails(p); }},
      {"FindFirstFile inside", [&](auto& p) { return search_fails(p + u"\\*"); }},
      {"GetDiskFreeSpaceEx",
       [&](auto& p) {
         ULARGE_INTEGER free_bytes;
         return !GetDiskFreeSpaceExW(p.c_str(), &free_bytes, nullptr, nullptr) && missing();
       }},
      // Programs and libraries are found through the same paths: none is started or loaded from there.
      {"LoadLibrary",
       [&](auto& p) {
         // Only the null result is checked, not the error code. A module that did load is released
         // again so that it does not stay in the test process.
         HMODULE module = LoadLibraryW(p.c_str());
         if (module) FreeLibrary(module);
         return module == nullptr;
       }},
      {"CreateProcess",
       [&](auto& p) {
         PROCESS_INFORMATION info{};
         if (!CreateProcessW(p.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
           return true;
         WaitForSingleObject(info.hProcess, 10000);
         CloseHandle(info.hProcess);
         CloseHandle(info.hThread);
         return false;
       }},
  };
  for (const char16_t* spelling : spellings) {
    // The calls run one after another on the same device, and several of them use \temp\x.txt as
    // their source. It survives only if every move is refused, so one failure here can bring
    // others after it.
    for (const Call& call : calls) {
      SetLastError(0);
      EXPECT_TRUE(call.refused(spelling)) << call.name << " " << u8(spelling) << ": error " << last_error();
    }
  }
  // Links inside the device that lead there are refused like links leading out of it; behind a
  // link back to the root, the names are missing as they are in the root.
  fs::create_symlink(dev.root() + "/.platform", dev.root() + "/temp/state");
  fs::create_symlink(dev.root() + "/device.conf", dev.root() + "/temp/conf");
  fs::create_symlink(dev.root(), dev.root() + "/temp/up");
  struct Linked {
    const char16_t* path;
    DWORD error;
  };
  // The codes differ by how the path fails. A link leading straight into the state is access
  // denied. Behind the link to the root the names are simply missing: .platform is a missing
  // folder on the way, giving path not found, and Device.conf a missing last name, giving file not
  // found.
  for (const Linked& c : {Linked{u"\\temp\\state\\registry.txt", ERROR_ACCESS_DENIED},
                          Linked{u"\\temp\\state", ERROR_ACCESS_DENIED}, Linked{u"\\temp\\conf", ERROR_ACCESS_DENIED},
                          Linked{u"\\temp\\up\\.platform\\registry.txt", ERROR_PATH_NOT_FOUND},
                          Linked{u"\\temp\\up\\Device.conf", ERROR_FILE_NOT_FOUND}}) {
    EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES) << u8(c.path);
    EXPECT_EQ(last_error(), c.error) << u8(c.path);
    EXPECT_EQ(open(c.path, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE) << u8(c.path);
  }
  // Shows that the link back to the root works as such, so the refusals above are due to the names
  // behind it.
  EXPECT_NE(GetFileAttributesW(u"\\temp\\up\\temp\\x.txt"), INVALID_FILE_ATTRIBUTES);
  // Nothing changed there, nothing came out of it.
  EXPECT_EQ(dev.read_file("\\.platform\\registry.txt"), registry);
  EXPECT_EQ(dev.read_file("\\device.conf"), conf);
  EXPECT_TRUE(fs::is_directory(dev.root() + "/.platform/objects"));
  EXPECT_FALSE(fs::exists(dev.root() + "/.platform/new.txt"));
  EXPECT_FALSE(fs::exists(dev.root() + "/.platform/new"));
  EXPECT_FALSE(fs::exists(dev.root() + "/temp/moved"));
  EXPECT_FALSE(fs::exists(dev.root() + "/temp/copy"));
  EXPECT_FALSE(fs::exists(dev.root() + "/temp/child.txt"));
  EXPECT_EQ(dev.read_file("\\temp\\x.txt"), "x");
  // The names stay free inside other folders, and other spellings are other names.
  HANDLE h = open(u"\\temp\\.platform", GENERIC_WRITE, 0, CREATE_NEW);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // The name is reserved only directly under the root, so a folder may carry it elsewhere.
  EXPECT_TRUE(CreateDirectoryW(u"\\My Documents\\device.conf", nullptr));
  // Trailing dots and blanks are not stripped from a component. If they were, these two paths
  // would lead to the reserved folder.
  EXPECT_EQ(GetFileAttributesW(u"\\.platform.\\registry.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"\\.platform \\registry.txt"), INVALID_FILE_ATTRIBUTES);
}

// CreateFile checks the path and then opens it: a symbolic link swapped in between must not
// be followed out of the device, nor the file behind it truncated.
TEST(Files, LinkSwappedInAfterTheCheckIsNotFollowed) {
  TempDevice dev;
  const std::string outside = "/tmp/halvane-outside-" + std::to_string(::getpid());
  { std::ofstream(outside) << "precious"; }
  const std::string target = dev.root() + "/temp/f.txt";
  std::atomic<bool> stop{false};
  // Replaces the target again and again, a plain file on even turns and a link to the outside file
  // on odd ones. Both are prepared under another name and renamed over the target, and a rename
  // swaps the entry in one step, so after the first turn there is no moment without an entry.
  std::thread swapper([&] {
    const std::string file = dev.root() + "/temp/.swap-file", link = dev.root() + "/temp/.swap-link";
    for (int i = 0; !stop; ++i) {
      if (i % 2) {
        ::unlink(link.c_str());
        // rename acts on the link itself and does not follow it, so the link becomes the entry
        // that the other thread opens.
        if (::symlink(outside.c_str(), link.c_str()) == 0) ::rename(link.c_str(), target.c_str());
      } else {
        std::ofstream(file) << "inside";
        ::rename(file.c_str(), target.c_str());
      }
    }
  });
  // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the outside file if the link were followed.
  // OPEN_ALWAYS keeps the content, but the write below would then turn "precious" into "wrecious".
  const DWORD dispositions[] = {CREATE_ALWAYS, TRUNCATE_EXISTING, OPEN_ALWAYS};
  int opened = 0;
  for (int i = 0; i < 3000; ++i) {
    HANDLE h =
        open(u"\\temp\\f.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, dispositions[i % 3]);
    // A refused open is a normal result here, for instance when the link is in place, so it is
    // skipped rather than counted as a failure.
    if (h == INVALID_HANDLE_VALUE) continue;
    ++opened;
    DWORD put = 0;
    WriteFile(h, "w", 1, &put, nullptr);
    CloseHandle(h);
  }
  stop = true;
  // The thread uses local variables by reference and keeps swapping until it sees the flag, so it
  // has to end before the outside file is read and removed.
  swapper.join();
  std::ifstream in(outside);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::unlink(outside.c_str());
  EXPECT_EQ(content, "precious");
  // If every open had failed, the outside file would be untouched without the race having been
  // tried, so at least one success is required.
  EXPECT_GT(opened, 0);  // the plain file was opened now and then
}
