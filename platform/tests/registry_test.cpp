/*
 * Tests the registry calls against a temporary device that keeps its registry in a text file.
 * Small helpers wrap creating, setting and querying, and the tests follow values from a call into
 * the file and back, through a fresh parse, another process or a reset of the device. Later tests
 * disturb that path on purpose with concurrent writers, forks during a call, writers killed
 * midway, spoilt files and keys nested too deep. Each test makes its TempDevice before its first
 * registry call, and HalvaneResetDevice stands where the next read has to come from the file.
 */
#include <platform/registry.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "registry/registry_tree.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kRegistryFile = "\\.platform\\registry.txt";

// The stored form of a string: UTF-16, low byte first, with a two-byte terminator. "abc" becomes
// 61 00 62 00 63 00 00 00, 8 bytes. Units are copied one by one, so lone surrogates and inner
// zeros pass through unchanged.
Bytes text_bytes(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Low byte first: 0xDEADBEEF gives EF BE AD DE.
Bytes dword_bytes(DWORD n) { return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}; }

// A failure is recorded but does not stop the test, so a caller that cannot go on with a null key
// has to check for it. The caller closes the key.
HKEY create(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, disposition), ERROR_SUCCESS);
  return key;
}

LONG set(HKEY key, const char16_t* name, DWORD type, const Bytes& data) {
  return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// What a query gave. The data stays empty when the value could not be read, so status has to be
// looked at to tell that from an empty value.
struct Read {
  LONG status;
  DWORD type = 0;
  Bytes data;
};

// Asks twice: first without a buffer to learn the size, then with one of just that size. A writer
// may change the value between the two calls, in which case status is that of the second call and
// the data is cut or extended to the size it reported.
Read query(HKEY key, const char16_t* name) {
  Read r;
  DWORD size = 0;
  r.status = RegQueryValueExW(key, name, nullptr, &r.type, nullptr, &size);
  if (r.status != ERROR_SUCCESS) return r;
  r.data.resize(size);
  r.status = RegQueryValueExW(key, name, nullptr, &r.type, r.data.data(), &size);
  r.data.resize(size);
  return r;
}

// Forks a child running `body`; its exit code, or -1 when it had to be killed after the time-out.
template <class F>
int in_child(F body, int timeout_ms = 20000) {
  pid_t pid = ::fork();
  // _exit keeps the child from running the destructors and exit handlers copied from the parent,
  // which would otherwise clean up the device the parent is still using.
  if (pid == 0) ::_exit(body());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  // Polls instead of blocking, so that a child stuck on a lock runs into the deadline and does not
  // hang the test run.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one; death by a signal gives -1
  // as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Registry, CreateOpenAndCaseInsensitiveNames) {
  halvane_testing::TempDevice dev;
  DWORD disposition = 0;
  HKEY key =
      create(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Today\\Items\\OMBRIX Halvane", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(set(key, u"Enabled", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  RegCloseKey(key);

  key = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\microsoft\\TODAY\\items\\ombrix halvane", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  Read r = query(key, u"ENABLED");
  EXPECT_EQ(r.status, ERROR_SUCCESS);
  EXPECT_EQ(r.data, dword_bytes(1));
  RegCloseKey(key);

  // The name keeps the case it was created with.
  HKEY items = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\microsoft\\today\\items", 0, KEY_READ, &items),
            ERROR_SUCCESS);
  WCHAR name[64];
  // On entry the room in the buffer, on return the length without the terminator, which is why the
  // string is built from name and length.
  DWORD length = 64;
  ASSERT_EQ(RegEnumKeyExW(items, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"OMBRIX Halvane");
  RegCloseKey(items);

  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Nowhere", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND)
      << "roots are separate trees";
  HKEY bad = nullptr;
  // Two backslashes in a row would make a key with an empty name, so the path is refused as a
  // whole.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &bad, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST(Registry, QueryReportsSizeTypeAndMoreData) {
  halvane_testing::TempDevice dev;
  HKEY key = create(HKEY_CURRENT_USER, u"Software\\OMBRIX");
  struct Case {
    const char16_t* name;
    DWORD type;
    Bytes data;
  };
  const Case cases[] = {
      {u"Text", REG_SZ, text_bytes(u"abc")},         // 8 bytes: UTF-16 with the terminator
      {u"Empty", REG_SZ, text_bytes(u"")},           // 2 bytes
      {u"Log", REG_DWORD, dword_bytes(0xDEADBEEF)},  //
      {u"Blob", REG_BINARY, Bytes{1, 0, 255}},       // odd sizes are kept
      {u"Nothing", REG_BINARY, Bytes{}},             //
      {u"Path", REG_EXPAND_SZ, text_bytes(u"%x%")},  //
      {u"", REG_SZ, text_bytes(u"default value")},   // the key's default value
  };
  for (const Case& c : cases) ASSERT_EQ(set(key, c.name, c.type, c.data), ERROR_SUCCESS);
  EXPECT_EQ(query(key, u"Empty").data.size(), 2u);
  EXPECT_EQ(query(key, u"Text").data.size(), 8u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // The odd starting type shows that the call really writes it. With no buffer the query still
    // succeeds and reports type and size.
    DWORD type = 99, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    if (!c.data.empty()) {
      // One byte of room is too little for the non-empty values here, which have 3 bytes or more.
      // The call has to fail with ERROR_MORE_DATA and yet report the full size and the type, so
      // that a caller can retry.
      BYTE one = 0x5A;
      type = 99;
      size = 1;
      LONG status = RegQueryValueExW(key, c.name, nullptr, &type, &one, &size);
      EXPECT_EQ(status, c.data.size() > 1 ? ERROR_MORE_DATA : ERROR_SUCCESS);
      EXPECT_EQ(size, c.data.size());
      EXPECT_EQ(type, c.type);
    }
    // Three bytes more than needed, filled with a marker. The size must shrink to that of the
    // value, for "Text" from 11 to 8, and the marker right behind the value must survive.
    Bytes buffer(c.data.size() + 3, 0xEE);
    size = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
    ASSERT_EQ(size, c.data.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), c.data);
    EXPECT_EQ(buffer[size], 0xEE) << "nothing written past the value";
  }
  // A null name is the default value too; replacing a value keeps one value.
  EXPECT_EQ(query(key, nullptr).data, text_bytes(u"default value"));
  // Names match without regard to case, so this replaces "Text", type and data together, and does
  // not add a second value.
  ASSERT_EQ(set(key, u"TEXT", REG_DWORD, dword_bytes(7)), ERROR_SUCCESS);
  Read r = query(key, u"text");
  EXPECT_EQ(r.type, REG_DWORD);
  EXPECT_EQ(r.data, dword_bytes(7));

  EXPECT_EQ(query(key, u"Missing").status, ERROR_FILE_NOT_FOUND);
  BYTE b;
  // A buffer without a size is refused, since the call could not know how much room there is.
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, &b, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteValueW(key, u"Log"), ERROR_SUCCESS);
  EXPECT_EQ(query(key, u"Log").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, u"Log"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(Registry, AccessRightsAndStaleHandles) {
  halvane_testing::TempDevice dev;
  // Three handles with different rights follow: this one for everything, one that may only read
  // and one that may only write. The rights go with the handle, not with the key, so the same
  // value can be refused through one and changed through another.
  HKEY full = create(HKEY_CURRENT_USER, u"Software\\A\\B");
  ASSERT_EQ(set(full, u"v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);

  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\A", 0, KEY_READ, &reader), ERROR_SUCCESS);
  HKEY child = nullptr;
  EXPECT_EQ(set(reader, u"v", REG_DWORD, dword_bytes(2)), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(reader, u"v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(reader, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(reader, u"B"), ERROR_ACCESS_DENIED);
  // Opening an existing key through a read-only handle is fine.
  ASSERT_EQ(RegCreateKeyExW(reader, u"b", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(query(child, u"v").data, dword_bytes(1));
  RegCloseKey(child);

  HKEY writer = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\A\\B", 0, KEY_WRITE, &writer), ERROR_SUCCESS);
  // KEY_WRITE does not include reading, even for a value that exists and can be overwritten
  // through the same handle.
  EXPECT_EQ(query(writer, u"v").status, ERROR_ACCESS_DENIED);
  EXPECT_EQ(set(writer, u"v", REG_DWORD, dword_bytes(3)), ERROR_SUCCESS);

  // A handle outlives its key: it reports the deletion instead of reading something else.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\A"), ERROR_SUCCESS);
  // Deleting A took B along, and both handles below were open on B. They stay valid as handles, so
  // the error is about the key; ERROR_INVALID_HANDLE comes once they are closed.
  EXPECT_EQ(query(full, u"v").status, ERROR_KEY_DELETED);
  EXPECT_EQ(set(writer, u"v", REG_DWORD, dword_bytes(3)), ERROR_KEY_DELETED);

  EXPECT_EQ(RegCloseKey(full), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(full), ERROR_INVALID_HANDLE);
  EXPECT_EQ(query(full, u"v").status, ERROR_INVALID_HANDLE);
  EXPECT_EQ(query(nullptr, u"v").status, ERROR_INVALID_HANDLE);
  // Closing a predefined root is accepted, unlike closing an ordinary handle twice.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  RegCloseKey(reader);
  RegCloseKey(writer);
}

TEST(Registry, DeleteKeyTakesSubkeysAndSparesRoots) {
  halvane_testing::TempDevice dev;
  RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Deep\\Deeper"));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Side"));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Software\\Kept"));
  // Deletes a key that has subkeys two levels down, under a name in another case. The sibling
  // "Kept" shows that the deletion stays inside its branch.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"software\\GONE"), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Deep", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Gone", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Gone"), ERROR_FILE_NOT_FOUND);
  // An empty or null path means the key of the handle itself, here a root, which must not go. The
  // open of "Software" afterwards checks that nothing below it was removed either.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(Registry, EnumerationAndKeyInfo) {
  halvane_testing::TempDevice dev;
  HKEY key = create(HKEY_CLASSES_ROOT, u"Enum");
  // Created out of order on purpose. The enumeration is expected sorted without regard to case:
  // Alpha, beta, GAMMA. Comparing plain character codes would put GAMMA before beta.
  for (const char16_t* name : {u"beta", u"Alpha", u"GAMMA"}) RegCloseKey(create(key, name));
  ASSERT_EQ(set(key, u"z", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  ASSERT_EQ(set(key, u"LongerName", REG_SZ, text_bytes(u"hello")), ERROR_SUCCESS);

  std::vector<std::u16string> names;
  WCHAR name[16];
  // Too small for "Alpha", which needs five characters and a terminator.
  DWORD length = 3;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  for (DWORD i = 0;; ++i) {
    // Set again in each round, because the call replaces the room with the length of the name it
    // returned.
    length = 16;
    LONG status = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    names.emplace_back(name, length);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"GAMMA"}));

  // Values come in creation order, with their type and data.
  length = 16;
  // Index 1 is "LongerName", as "z" was set first. Its data "hello" takes (5 + 1) * 2 = 12 bytes,
  // so two bytes of room must fail and report 12.
  DWORD type = 0, size = 2;
  BYTE data[16];
  EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  length = 16;
  size = 16;
  ASSERT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"LongerName");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Bytes(data, data + size), text_bytes(u"hello"));
  length = 16;
  EXPECT_EQ(RegEnumValueW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subkeys = 0, longest_key = 0, values = 0, longest_name = 0, largest = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest_key, nullptr, &values, &longest_name,
                             &largest, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  // Name lengths count characters without the terminator: 5 for "Alpha" and "GAMMA", 10 for
  // "LongerName". The largest value is counted in bytes, terminator included.
  EXPECT_EQ(longest_key, 5u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(longest_name, 10u);
  EXPECT_EQ(largest, 12u);
  RegCloseKey(key);
}

TEST(Registry, FileKeepsEveryValueExactlyAndReadsLikeText) {
  halvane_testing::TempDevice dev;
  // The brackets in the name also delimit a key's header line in the file, and the accented letter
  // has to go through UTF-8, so both test the writing and the parsing of headers.
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Format \u00e9[x]");
  struct Case {
    std::u16string name;
    DWORD type;
    Bytes data;
  };
  // Mostly data that a readable text form could easily lose: line breaks and quotes, surrogates
  // without a partner, strings with no terminator, an odd number of bytes or zeros in the middle,
  // a REG_DWORD of two bytes and a type number without a name. Types and bytes have to come back
  // unchanged.
  std::vector<Case> cases = {
      {u"Enabled", REG_DWORD, dword_bytes(1)},
      {u"DLL", REG_SZ, text_bytes(u"\\Windows\\OmbrixHalvane.dll")},
      {u"Quote\"and\\", REG_SZ, text_bytes(u"line\nbreak\ttab \"q\" \u00e9\u4e2d\U0001F600 \x01\x7f")},
      {u"Lone", REG_SZ, text_bytes(std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00))},
      {u"Unterminated", REG_SZ, Bytes{'a', 0, 'b', 0}},
      {u"OddSize", REG_SZ, Bytes{'a', 0, 'b'}},
      {u"Inner zero", REG_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0}},
      {u"Expand", REG_EXPAND_SZ, text_bytes(u"%windows%\\x")},
      {u"Multi", REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
      {u"ShortDword", REG_DWORD, Bytes{1, 2}},
      {u"Binary", REG_BINARY, Bytes{0, 0xFF, 0x10}},
      {u"EmptyBinary", REG_BINARY, Bytes{}},
      {u"Other type", 0x12345, Bytes{9}},
      {u"", REG_SZ, text_bytes(u"")},
  };
  for (const Case& c : cases) ASSERT_EQ(set(key, c.name.c_str(), c.type, c.data), ERROR_SUCCESS);
  RegCloseKey(create(key, u"Empty child"));
  RegCloseKey(key);

  // Backslashes are doubled inside quoted values but stay single in the header line.
  std::string file = dev.read_file(kRegistryFile);
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\Format \xc3\xa9[x]]\n\"Enabled\"=dword:00000001\n"
                      "\"DLL\"=sz:\"\\\\Windows\\\\OmbrixHalvane.dll\"\n"),
            std::string::npos)
      << file;
  // A key without values still needs its header line, or it would be gone after the next load.
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\Format \xc3\xa9[x]\\Empty child]"), std::string::npos);

  // Another process sees exactly what was stored, and so does this one after a fresh parse.
  registry::Tree tree;
  registry::ParseReport report;
  registry::parse(file, tree, report);
  EXPECT_EQ(report.bad_lines, 0u) << report.first_problem << " at line " << report.first_bad_line;
  // Writing the parsed tree out again must give the same bytes, so loading and saving an untouched
  // registry does not alter the file.
  EXPECT_EQ(registry::serialize(tree), file);

  // Makes the queries below answer from the file and not from memory. The key was closed before
  // this and is opened anew.
  HalvaneResetDevice();
  // Opened with a capital accented letter where the name was made with a small one: ignoring case
  // is not limited to ASCII.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\format \u00c9[X]", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const Case& c : cases) {
    Read r = query(key, c.name.c_str());
    EXPECT_EQ(r.status, ERROR_SUCCESS);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.data, c.data) << "value " << cases.size();
  }
  RegCloseKey(key);
}

TEST(Registry, EachDeviceHasItsOwnRegistry) {
  {
    // The inner scope ends the first device before the second is made, so anything still found
    // afterwards would have leaked through the process's own memory.
    halvane_testing::TempDevice first;
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\OMBRIX");
    ASSERT_EQ(set(key, u"Log", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  halvane_testing::TempDevice second;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\OMBRIX", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, SeesWritesOfOtherProcessesAndEditsByHand) {
  halvane_testing::TempDevice dev;
  HKEY key = create(HKEY_CURRENT_USER, u"Software\\Shared");
  ASSERT_EQ(set(key, u"Value", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  ASSERT_EQ(query(key, u"Value").data, dword_bytes(1));  // cached in this process now

  // The fork gives the child a copy of the parent's cached registry, but its writes change only
  // its own memory and the file. The parent therefore has to notice the changed file. The
  // different exit codes tell which step failed.
  int code = in_child([] {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
    if (set(k, u"Value", REG_DWORD, dword_bytes(2)) != ERROR_SUCCESS) return 2;
    if (set(k, u"FromChild", REG_SZ, text_bytes(u"hi")) != ERROR_SUCCESS) return 3;
    return RegCloseKey(k) == ERROR_SUCCESS ? 0 : 4;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(query(key, u"Value").data, dword_bytes(2));
  EXPECT_EQ(query(key, u"FromChild").data, text_bytes(u"hi"));

  // The parent's writes go on from the child's state, not from its own stale copy.
  ASSERT_EQ(set(key, u"Parent", REG_DWORD, dword_bytes(3)), ERROR_SUCCESS);
  code = in_child([] {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
    return query(k, u"FromChild").data == text_bytes(u"hi") && query(k, u"Parent").data == dword_bytes(3) ? 0 : 2;
  });
  EXPECT_EQ(code, 0);

  // An edit by hand is seen on the next call.
  std::string file = dev.read_file(kRegistryFile);
  size_t at = file.find("\"Parent\"=dword:00000003");
  ASSERT_NE(at, std::string::npos);
  // Replaces the 23 characters of the old value line with two lines, so the edit both changes a
  // value and adds one. The handle stays open throughout and no reset is made.
  file.replace(at, 23, "\"Parent\"=dword:00000004\n\"Hand\"=sz:\"made\"");
  dev.write_file(kRegistryFile, file);
  EXPECT_EQ(query(key, u"Parent").data, dword_bytes(4));
  EXPECT_EQ(query(key, u"Hand").data, text_bytes(u"made"));
  RegCloseKey(key);
}

// Writers in several processes and threads at once lose none of each other's values.
TEST(Registry, ConcurrentWritersLoseNothing) {
  halvane_testing::TempDevice dev;
  // 3 processes with 2 threads of 40 writes should leave 240 values.
  constexpr int processes = 3, threads = 2, writes = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<std::thread> workers;
      bool failed = false;
      for (int t = 0; t < threads; ++t) {
        workers.emplace_back([p, t, &failed] {
          for (int i = 0; i < writes; ++i) {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Busy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) != ERROR_SUCCESS) {
              failed = true;
              return;
            }
            // Process, thread and counter make the name unique, as in "2.1.39". No writer replaces
            // another's value, so a lost write shows as a missing value in the count.
            std::string name = std::to_string(p) + "." + std::to_string(t) + "." + std::to_string(i);
            std::u16string wide(name.begin(), name.end());
            if (set(key, wide.c_str(), REG_DWORD, dword_bytes(DWORD(i))) != ERROR_SUCCESS) failed = true;
            RegCloseKey(key);
          }
        });
      }
      for (auto& w : workers) w.join();
      ::_exit(failed ? 1 : 0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (pid_t pid : children) {
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      // After the kill the loop goes around again, and waitpid then collects the child. Its status
      // is that of a signal, so the check below fails.
      if (std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Busy", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, DWORD(processes * threads * writes));
  // The last write of the last thread in the last process; its content is checked as well as its
  // presence.
  EXPECT_EQ(query(key, u"2.1.39").data, dword_bytes(39));
  RegCloseKey(key);
}

// A child forked while another thread is inside a registry call starts with a usable registry.
TEST(Registry, ForkDuringAnotherThreadsCallLeavesTheChildAWorkingRegistry) {
  halvane_testing::TempDevice dev;
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Busy");
    // Writes without a pause, so that the forks below are likely to fall inside a call. A forked
    // child holds a copy of just the forking thread: a lock held by this one at that moment would
    // stay locked there for good.
    for (DWORD n = 0; !stop; ++n) set(key, u"n", REG_DWORD, dword_bytes(n));
    RegCloseKey(key);
  });
  for (int round = 0; round < 20; ++round) {
    // The five-second limit turns a child stuck on such a lock into -1, which fails the round
    // instead of stopping the test.
    int code = in_child(
        [] {
          HKEY key = nullptr;
          if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) != ERROR_SUCCESS)
            return 1;
          return set(key, u"v", REG_DWORD, dword_bytes(1)) == ERROR_SUCCESS ? 0 : 2;
        },
        5000);
    EXPECT_EQ(code, 0) << "round " << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Ends the writer's loop before the join; a std::thread destroyed while still joinable would
  // terminate the program.
  stop = true;
  busy.join();
}

// A writer killed at random moments never leaves a registry that is unreadable or holds
// half a value: every value names its own counter and length, so a torn one shows.
TEST(Registry, WriterKilledAtRandomMomentsLeavesAWholeRegistry) {
  halvane_testing::TempDevice dev;
  // Counter, filler, counter again: 5 gives "5:xxxxx:5", and 1301 has 1301 % 300 = 101 filler
  // characters. The changing length makes leftovers of a longer or shorter value visible.
  auto payload = [](unsigned n) {
    std::string digits = std::to_string(n);
    std::string text = digits + ":" + std::string(n % 300, 'x') + ":" + digits;
    return std::u16string(text.begin(), text.end());
  };
  // Reads the counter in front of the first colon, builds the value that belongs to it and
  // compares byte for byte, so a mix of two writes fails even when both ends look right.
  auto whole = [&](const Read& r) {
    if (r.type != REG_SZ || r.data.size() < 2 || r.data.size() % 2) return false;
    std::u16string text;
    // Stops before the last two bytes, which are the terminator; the final comparison covers
    // those.
    for (size_t i = 0; i + 2 < r.data.size(); i += 2) text += char16_t(r.data[i] | (r.data[i + 1] << 8));
    size_t colon = text.find(u':');
    // At most nine digits, so that the number below stays within 32 bits.
    if (colon == std::u16string::npos || colon == 0 || colon > 9) return false;
    unsigned n = 0;
    for (size_t i = 0; i < colon; ++i) n = n * 10 + unsigned(text[i] - u'0');
    return r.data == text_bytes(payload(n));
  };

  // The fixed seed repeats the same random draws from run to run, though the moment at which a
  // kill lands still depends on the machine.
  std::mt19937 random(20261216);
  size_t values_seen = 0;
  for (int round = 0; round < 60; ++round) {
    // The kills start only once the writer has finished one whole round of writes, however
    // slowly this machine lets it start: otherwise a kill before its first write proves nothing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      HKEY loop = nullptr;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Loop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &loop,
                          nullptr) != ERROR_SUCCESS)
        ::_exit(1);
      // Runs until it is killed. Starting at round * 1000 gives each round other counters, and so
      // other contents, than the one before it starts with.
      for (unsigned n = static_cast<unsigned>(round) * 1000;; ++n) {
        // The counter goes round V0 to V7, so values are mostly replaced and the file stays small
        // while its content keeps changing.
        std::u16string name = u"V" + std::u16string(1, char16_t(u'0' + n % 8));
        set(loop, name.c_str(), REG_SZ, text_bytes(payload(n)));
        std::u16string child = u"K" + std::u16string(1, char16_t(u'0' + n % 5));
        HKEY k = nullptr;
        if (RegCreateKeyExW(loop, child.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ==
            ERROR_SUCCESS) {
          set(k, u"v", REG_SZ, text_bytes(payload(n)));
          RegCloseKey(k);
        }
        // Removes the subkey two steps ahead: with n = 0, K0 is written and K2 deleted, to be made
        // again at n = 2. Kills can thus also hit the creation and deletion of keys.
        RegDeleteKeyW(loop, (u"K" + std::u16string(1, char16_t(u'0' + (n + 2) % 5))).c_str());
        // Signals once, after the first pass; the -1 keeps later passes from writing to the closed
        // pipe.
        if (ready[1] >= 0) {
          char done = 1;
          if (::write(ready[1], &done, 1) != 1) ::_exit(1);
          ::close(ready[1]);
          ready[1] = -1;
        }
      }
    }
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    // The parent has closed its copy of the write end first. If the writer dies early, the pipe
    // then reports its end, read returns 0 and the wait fails at once instead of after 20 seconds.
    pollfd wait_ready{ready[0], POLLIN, 0};
    char done = 0;
    const bool wrote = ::poll(&wait_ready, 1, 20000) == 1 && ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    // Must come before the assertion, which leaves the test on failure and would let the endless
    // writer run on.
    if (!wrote) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(wrote) << "round " << round << ": the writer never finished its first writes";
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(50, 20000)(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    // Once the writer has been collected, nothing else changes the file, so the checks below see
    // one settled state.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    std::string file = dev.read_file(kRegistryFile);
    registry::Tree tree;
    registry::ParseReport report;
    // Parsed directly as well as through the calls below, because bad_lines shows damage that the
    // calls could pass over by reading the rest.
    registry::parse(file, tree, report);
    ASSERT_EQ(report.bad_lines, 0u) << "round " << round << ": " << report.first_problem;

    HKEY loop = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Loop", 0, KEY_READ, &loop) != ERROR_SUCCESS) continue;
    WCHAR name[32];
    for (DWORD i = 0;; ++i) {
      DWORD length = 32;
      if (RegEnumValueW(loop, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      Read r = query(loop, name);
      ASSERT_TRUE(whole(r)) << "round " << round;
      ++values_seen;
    }
    for (DWORD i = 0;; ++i) {
      DWORD length = 32;
      if (RegEnumKeyExW(loop, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY k = nullptr;
      ASSERT_EQ(RegOpenKeyExW(loop, name, 0, KEY_READ, &k), ERROR_SUCCESS);
      Read r = query(k, u"v");
      // A kill between making the subkey and setting its value leaves it without "v". That is a
      // complete state and is allowed; a value that exists has to be whole.
      if (r.status == ERROR_SUCCESS) {
        ASSERT_TRUE(whole(r)) << "round " << round;
      }
      RegCloseKey(k);
    }
    RegCloseKey(loop);
    // No lock is left behind: this process can still write.
    HKEY mine = create(HKEY_CURRENT_USER, u"Parent");
    ASSERT_EQ(set(mine, u"round", REG_DWORD, dword_bytes(round)), ERROR_SUCCESS);
    RegCloseKey(mine);
  }
  // Without this the test would pass even if no round had found a value to check.
  EXPECT_GT(values_seen, 0u) << "the writer never got to write";
}

// A registry file spoilt by hand is reported, read as far as it goes, and kept aside
// before the next write replaces it.
TEST(Registry, SpoiltFileIsReportedAndTheRestIsKept) {
  const std::string good = "[HKEY_CURRENT_USER\\Software\\OMBRIX]\n\"Log\"=dword:00000001\n";
  std::mt19937 random(7);
  auto noise = [&](size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  };
  struct Case {
    const char* what;
    std::string text;
    int bad_line;  // 0: somewhere
    bool keeps_log;
  };
  // The good key stands before or after the damage, to show that reading goes on past it. Under
  // the unclosed header, "Log" = 2 must not fall to the key before, or the check for 1 would fail.
  // The nul case gives its length of 52, as the literal would otherwise end at its first zero
  // byte.
  const Case cases[] = {
      {"truncated line", good + "\"Language\"=sz:\"\\\\My Doc", 3, true},
      {"unknown root", "[HKEY_NOWHERE\\X]\n\"a\"=dword:1\n" + good, 1, true},
      {"unclosed header", good + "[HKEY_CURRENT_USER\\Software\n\"Log\"=dword:00000002\n", 3, true},
      {"empty key name", "[HKEY_CURRENT_USER\\\\Software]\n" + good, 1, true},
      {"bad value lines", good + "\"x\"=dword:zz\n\"y\"=hex:1,2\n\"z\"=what:1\nnonsense\n\"w\"=sz:\"a\"tail\n", 3,
       true},
      {"bad utf-8", good + "\"n\xff\"=dword:1\n", 3, true},
      {"random bytes inside", good + noise(3000) + "\n" + good, 0, true},
      {"random bytes only", noise(4096), 0, false},
      {"nul bytes", std::string("[HKEY_CURRENT_USER\\Software\\OMBRIX]\n\"Log\"=dword:0\0\0\n", 52) + good, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    halvane_testing::TempDevice dev;
    dev.write_file(kRegistryFile, c.text);
    // The file is read, and its damage reported, during the first registry call after it was put
    // there, so that call is the one captured.
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\OMBRIX", 0, KEY_ALL_ACCESS, &key);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(dev.root() + "/.platform/registry.txt:"), std::string::npos) << log;
    if (c.bad_line) {
      EXPECT_NE(log.find("registry.txt:" + std::to_string(c.bad_line) + ":"), std::string::npos) << log;
    }
    // One line of report for the whole file, however many lines are bad: the "bad value lines"
    // case has five.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    if (c.keeps_log) {
      ASSERT_EQ(opened, ERROR_SUCCESS);
      EXPECT_EQ(query(key, u"Log").data, dword_bytes(1));
      // Values under a header with an unknown root must not end up in another key.
      EXPECT_EQ(query(key, u"a").status, ERROR_FILE_NOT_FOUND);
      RegCloseKey(key);
    }
    // Writing goes on from what was read; the spoilt file is kept aside for its owner.
    testing::internal::CaptureStderr();
    // Creates instead of opening, since nothing survives in the case of random bytes alone and the
    // key may have to be made.
    key = create(HKEY_CURRENT_USER, u"Software\\OMBRIX");
    EXPECT_EQ(set(key, u"After", REG_DWORD, dword_bytes(5)), ERROR_SUCCESS);
    RegCloseKey(key);
    testing::internal::GetCapturedStderr();
    // Compared in full, so the copy holds what the owner had, byte for byte, and not what the
    // parser made of it.
    EXPECT_EQ(dev.read_file("\\.platform\\registry.broken.txt"), c.text);
    registry::Tree tree;
    registry::ParseReport report;
    registry::parse(dev.read_file(kRegistryFile), tree, report);
    EXPECT_EQ(report.bad_lines, 0u);
    // Drops what is in memory, so that the checks below prove the rewritten file holds both the
    // new value and what was rescued.
    HalvaneResetDevice();
    key = create(HKEY_CURRENT_USER, u"Software\\OMBRIX");
    EXPECT_EQ(query(key, u"After").data, dword_bytes(5));
    if (c.keeps_log) {
      EXPECT_EQ(query(key, u"Log").data, dword_bytes(1));
    }
    RegCloseKey(key);
  }
}

}  // namespace

namespace {

// "L1\L2\...\Ln".
std::u16string nested(int levels) {
  std::u16string path;
  for (int i = 1; i <= levels; ++i) {
    if (i > 1) path += u'\\';
    std::string name = "L" + std::to_string(i);
    path += std::u16string(name.begin(), name.end());
  }
  return path;
}

}  // namespace

// Keys nest at most 16 levels below their root, as on the device: deeper ones are refused
// when created, and dropped, with the report of a damaged file, when the file holds them.
TEST(Registry, KeysNestAtMostSixteenLevels) {
  halvane_testing::TempDevice dev;
  // Sixteen levels are still allowed; the refusals below begin at seventeen.
  HKEY deepest = create(HKEY_CURRENT_USER, nested(16).c_str());
  ASSERT_NE(deepest, nullptr);
  HKEY key = nullptr;
  // Depth counts from the root, not from the handle: a single name below a key at level 16 is
  // already too deep.
  EXPECT_EQ(RegCreateKeyExW(deepest, u"L17", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, nested(17).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_INVALID_PARAMETER);
  EXPECT_EQ(key, nullptr);
  // A path that is too deep is refused before its upper levels are made, so not even L1 is left
  // behind.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"L1", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(set(deepest, u"v", REG_DWORD, dword_bytes(16)), ERROR_SUCCESS);
  RegCloseKey(deepest);
  HalvaneResetDevice();  // read back from the file
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nested(16).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(query(key, u"v").data, dword_bytes(16));
  RegCloseKey(key);
  key = nullptr;

  // A file with a key 100,000 levels deep (200 KB on one line) between two good ones.
  std::string header = "[HKEY_LOCAL_MACHINE";
  for (int i = 0; i < 100000; ++i) header += "\\k";
  const std::string text = "[HKEY_CURRENT_USER\\Software\\Before]\n\"a\"=dword:00000001\n\n" + header +
                           "]\n\"deep\"=dword:00000002\n\n[HKEY_CURRENT_USER\\Software\\After]\n\"b\"=dword:00000003\n";
  dev.write_file(kRegistryFile, text);
  HalvaneResetDevice();
  // Loaded and written in a child first: with no bound, that one crashes or runs for minutes.
  auto child = halvane_testing::run_in_child(
      [] {
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Later", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr) != ERROR_SUCCESS)
          return 1;
        const DWORD one = 1;
        // Repeated so that a cost carried along with each write would add up and run into the time
        // limit.
        for (int i = 0; i < 20; ++i)
          if (RegSetValueExW(k, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) != ERROR_SUCCESS) return 2;
        RegCloseKey(k);
        return 0;
      },
      20000);
  ASSERT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("registry.txt:4: key nested too deep"), std::string::npos) << child.output;

  // What was read around the deep key is all there, and the file no longer holds it.
  HalvaneResetDevice();
  // The child's writes have replaced the file, and these calls load the new one. Were the deep key
  // still in it, the time limit and the size check below would show that.
  auto started = std::chrono::steady_clock::now();
  for (const char16_t* path : {u"Software\\Before", u"Software\\After", u"Software\\Later"}) {
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(set(key, u"x", REG_DWORD, dword_bytes(7)), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // The deep key is dropped as a whole and not cut at level 16, so its first level does not exist
  // either.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"k", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  std::string written = dev.read_file(kRegistryFile);
  EXPECT_LT(written.size(), 1000u);
  EXPECT_EQ(written.find("\"deep\""), std::string::npos);
}
