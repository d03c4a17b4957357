/*
 * Checks the registry helpers, mostly against the registry of a TempDevice, which the tests count
 * on to start without a Software key. Values go through the helpers, or are planted and inspected
 * with raw API calls where the stored type and bytes matter. The two readers answer differently
 * for a value that is absent or of the wrong type: the string reader returns false, the DWORD
 * reader true as long as the key opens. Both leave the caller's variable unchanged then.
 */
#include <base/io/Registry.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool key_exists(HKEY root, const char16_t* subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Bypasses the helpers so that a value can have a type or length they would not write. It returns
// void because the ASSERT macros need that; a failure leaves this function, not the calling test.
void set_raw(const char16_t* subkey, const char16_t* name, DWORD type, const Bytes& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

// size goes in as the buffer's capacity and comes back as the stored byte count, which trims the
// result. A value over 64 bytes would fail the query. A null name asks for the key's default
// value.
Bytes get_raw(const char16_t* subkey, const char16_t* name, DWORD& type) {
  HKEY key = nullptr;
  Bytes data(64);
  DWORD size = 64;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  data.resize(size);
  return data;
}

TEST(RegistryAccess, StartsWithAndSplitPath) {
  EXPECT_TRUE(starts_with(u"abc", u"ab"));
  EXPECT_TRUE(starts_with(u"abc", u""));
  EXPECT_FALSE(starts_with(u"ab", u"abc"));
  EXPECT_FALSE(starts_with(u"Abc", u"ab"));

  // The root name must match exactly, in upper case. A root alone, with or without the backslash,
  // gives an empty subkey; an unrecognised one gives a null root and an empty subkey.
  struct Case {
    std::u16string path;
    HKEY root;
    std::u16string subkey;
  };
  const Case cases[] = {
      {u"HKEY_CURRENT_USER\\Software\\x", HKEY_CURRENT_USER, u"Software\\x"},
      {u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Today\\Items\\OMBRIX Halvane", HKEY_LOCAL_MACHINE,
       u"Software\\Microsoft\\Today\\Items\\OMBRIX Halvane"},
      {u"HKEY_CLASSES_ROOT\\.txt", HKEY_CLASSES_ROOT, u".txt"},
      {u"HKEY_USERS\\Default", HKEY_USERS, u"Default"},
      {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, u""},
      {u"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE, u""},
      {u"hkey_current_user\\x", nullptr, u""},
      {u"HKEY_CURRENT_CONFIG\\x", nullptr, u""},
      {u"", nullptr, u""},
  };
  for (const Case& c : cases) {
    // Both outputs start with leftovers, so a path that fails has to clear them, not just leave
    // them.
    std::u16string subkey = u"stale";
    HKEY root = HKEY_USERS;
    split_registry_path(c.path, subkey, root);
    EXPECT_EQ(root, c.root) << std::string(c.path.begin(), c.path.end());
    EXPECT_EQ(subkey, c.subkey) << std::string(c.path.begin(), c.path.end());
  }
}

TEST(RegistryAccess, WritesAndReadsBack) {
  halvane_testing::TempDevice dev;
  const std::u16string key = u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane";
  ASSERT_TRUE(registry_write_string(key, u"Language", u"\\Program Files\\Halvane\\English.lng \u00e9"));
  ASSERT_TRUE(registry_write_dword(key, u"RAM", 0x12345678));
  ASSERT_TRUE(registry_write_string(key, u"Empty", u""));

  std::u16string text = u"preset";
  // Subkey and value names are found whatever their case, but the root keeps its exact spelling,
  // since split_registry_path() is case-sensitive.
  EXPECT_TRUE(registry_read_string(u"HKEY_CURRENT_USER\\software\\ombrix\\HALVANE", u"language", text));
  EXPECT_EQ(text, u"\\Program Files\\Halvane\\English.lng \u00e9");
  DWORD number = 0;
  EXPECT_TRUE(registry_read_dword(key, u"RAM", number));
  EXPECT_EQ(number, 0x12345678u);

  // The empty text is stored as its terminator alone, and reads back as empty.
  DWORD type = 0;
  EXPECT_EQ(get_raw(u"Software\\OMBRIX\\Halvane", u"Empty", type), (Bytes{0, 0}));
  EXPECT_EQ(type, REG_SZ);
  text = u"preset";
  EXPECT_TRUE(registry_read_string(key, u"Empty", text));
  EXPECT_EQ(text, u"");

  // The default value of a key has the empty name.
  ASSERT_TRUE(registry_write_string(key, u"", u"default"));
  EXPECT_TRUE(registry_read_string(key, u"", text));
  EXPECT_EQ(text, u"default");
  // Seven characters and the terminator, two bytes each, make 16.
  EXPECT_EQ(get_raw(u"Software\\OMBRIX\\Halvane", nullptr, type).size(), 16u);
}

TEST(RegistryAccess, ReadsNeverCreateKeys) {
  halvane_testing::TempDevice dev;
  std::u16string text = u"preset";
  DWORD number = 7;
  EXPECT_FALSE(registry_read_string(u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Rai\\:MSNAME", u"1", text));
  EXPECT_FALSE(registry_read_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", number));
  EXPECT_EQ(text, u"preset");
  EXPECT_EQ(number, 7u);
  // A failed read must not leave even the first part of the path behind.
  EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, u"Software"));
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, u"Software"));

  // An existing key without the value: the DWORD reader answers true and keeps the default.
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Other", 1));
  EXPECT_TRUE(registry_read_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", number));
  EXPECT_EQ(number, 7u);
  EXPECT_FALSE(registry_read_string(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", text));
}

TEST(RegistryAccess, UnrecognisedRootFailsAndTouchesNothing) {
  halvane_testing::TempDevice dev;
  std::u16string text = u"preset";
  DWORD number = 7;
  for (const char16_t* path :
       {u"hkey_current_user\\Software\\X", u"HKEY_CURRENT_CONFIG\\Software\\X", u"Software\\X"}) {
    EXPECT_FALSE(registry_write_string(path, u"v", u"x"));
    EXPECT_FALSE(registry_write_dword(path, u"v", 1));
    EXPECT_FALSE(registry_read_string(path, u"v", text));
    EXPECT_FALSE(registry_read_dword(path, u"v", number));
  }
  EXPECT_EQ(text, u"preset");
  EXPECT_EQ(number, 7u);
  // One path has a lower-case root and one has none; neither may end up under a root of the
  // helper's choosing.
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
    EXPECT_FALSE(key_exists(root, u"Software"));
}

// Values of other types or sizes leave the reader's target alone.
TEST(RegistryAccess, MistypedValuesAreNotRead) {
  halvane_testing::TempDevice dev;
  const char16_t* sub = u"Software\\Mixed";
  const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Mixed";
  // For a DWORD, type and size both have to fit. Text holds the digit 4 but is not converted,
  // Binary4 has four bytes but the wrong type, and Short and Long have the right type but 2 and 8
  // bytes.
  set_raw(sub, u"Text", REG_SZ, Bytes{'4', 0, 0, 0});
  set_raw(sub, u"Expand", REG_EXPAND_SZ, Bytes{'%', 0, 'x', 0, 0, 0});
  set_raw(sub, u"Short", REG_DWORD, Bytes{1, 2});
  set_raw(sub, u"Long", REG_DWORD, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  set_raw(sub, u"Binary4", REG_BINARY, Bytes{1, 0, 0, 0});
  set_raw(sub, u"Byte", REG_BINARY, Bytes{1});
  set_raw(sub, u"Dword", REG_DWORD, Bytes{9, 0, 0, 0});
  // True says that the key was opened, not that a number was read, so a caller has to put its
  // default in place first.
  for (const char16_t* name : {u"Text", u"Expand", u"Short", u"Long", u"Binary4", u"Missing"}) {
    DWORD number = 77;
    EXPECT_TRUE(registry_read_dword(key, name, number));
    EXPECT_EQ(number, 77u) << std::u16string(name).size();
  }
  for (const char16_t* name : {u"Expand", u"Dword", u"Short", u"Byte", u"Binary4", u"Missing"}) {
    std::u16string text = u"preset";
    EXPECT_FALSE(registry_read_string(key, name, text));
    EXPECT_EQ(text, u"preset");
  }
}

// REG_SZ data that others wrote need not be well formed; the reader stays inside it.
TEST(RegistryAccess, StringReaderTakesTextUpToTheFirstZero) {
  halvane_testing::TempDevice dev;
  const char16_t* sub = u"Software\\Texts";
  const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Texts";
  struct Case {
    const char16_t* name;
    Bytes data;
    std::u16string expected;
  };
  // Two bytes make one character. OddSize has 3 bytes, so the last is half a character and is
  // dropped; OneByte has no whole character and reads as empty. InnerZero ends at the zero in its
  // middle.
  const Case cases[] = {
      {u"Unterminated", Bytes{'a', 0, 'b', 0}, u"ab"},
      {u"InnerZero", Bytes{'a', 0, 0, 0, 'b', 0, 0, 0}, u"a"},
      {u"OddSize", Bytes{'a', 0, 'b'}, u"a"},
      {u"Nothing", Bytes{}, u""},
      {u"OneByte", Bytes{'a'}, u""},
  };
  for (const Case& c : cases) {
    set_raw(sub, c.name, REG_SZ, c.data);
    std::u16string text = u"preset";
    // An empty result still counts as read, so the preset text has to be replaced.
    EXPECT_TRUE(registry_read_string(key, c.name, text));
    EXPECT_EQ(text, c.expected);
  }
}

TEST(RegistryAccess, HolderClosesItsKey) {
  halvane_testing::TempDevice dev;
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1));
  // Keeps the handle's value beyond the holder, to ask afterwards whether it was closed.
  HKEY seen = nullptr;
  {
    RegistryKeyHolder holder;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\OMBRIX", 0, KEY_READ, &holder.key), ERROR_SUCCESS);
    seen = holder.key;
    close_registry_key(holder);
    EXPECT_EQ(holder.key, nullptr);
    // The error is the proof that the holder closed the handle: one still open would close with
    // success here.
    EXPECT_EQ(RegCloseKey(seen), ERROR_INVALID_HANDLE);
    // Opened again so that the end of the scope tests the destructor; the explicit close above
    // left the key null.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\OMBRIX", 0, KEY_READ, &holder.key), ERROR_SUCCESS);
    seen = holder.key;
  }
  EXPECT_EQ(RegCloseKey(seen), ERROR_INVALID_HANDLE);
}

}  // namespace
