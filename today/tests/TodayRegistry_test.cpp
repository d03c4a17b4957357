// The plug-in's registry readers and its log file.
#include "TodayFixture.h"

#include <platform/kernel.h>
#include <today/TodayRegistry.h>

using namespace today_test;

namespace {

class TodayRegistryTest : public TodayFixture {};

// The first checks rest on what the fixture has set up; the later ones change the registry and
// call the getters again without resetting anything in between.
TEST_F(TodayRegistryTest, InstallDirAndLanguage) {
  EXPECT_EQ(today::get_install_dir(), kFolder16);
  EXPECT_EQ(today::get_registry_language(), u"");
  registry_write_string(today::kHalvaneKey, u"Language", u"\\Program Files\\Halvane\\Deutsch.lng");
  EXPECT_EQ(today::get_registry_language(), u"\\Program Files\\Halvane\\Deutsch.lng");

  // Read afresh each time: a reinstallation elsewhere is seen at once.
  set_install_dir(u"\\Storage Card\\Halvane");
  EXPECT_EQ(today::get_install_dir(), u"\\Storage Card\\Halvane");

  // A value of another type, or none, is no folder.
  registry_write_dword(today::kInstallKey, u"InstallDir", 5);
  EXPECT_EQ(today::get_install_dir(), u"");
  // The whole key goes here, not just its value, so the reader also meets a key it cannot open,
  // after the wrong-type case above.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Security\\AppInstall\\OMBRIX Halvane");
  EXPECT_EQ(today::get_install_dir(), u"");
}

TEST_F(TodayRegistryTest, InstallDirIntoABuffer) {
  // The old text shows that reading replaces the string's content and does not append to it.
  std::u16string folder = u"stale";
  folder.reserve(64);
  today::read_install_dir(folder);
  EXPECT_EQ(folder, kFolder16);

  // A folder longer than a device path still reads whole.
  const std::u16string deep = u"\\" + std::u16string(300, u'd');
  // One backslash and 300 letters make 301 characters, past both the 64 reserved above and the
  // system's MAX_PATH of 260, so a reader with a fixed path buffer would cut the text short.
  set_install_dir(deep);
  today::read_install_dir(folder);
  EXPECT_EQ(folder, deep);

  // A stored value whose bytes run on after its terminator keeps only the text before it.
  const char16_t raw[] = u"\\Halvane\0junk";
  RegistryKeyHolder holder;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Security\\AppInstall\\OMBRIX Halvane", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &holder.key, nullptr),
            ERROR_SUCCESS);
  // The length is given in bytes and covers the whole array: 8 characters of folder, a terminator,
  // 4 of junk and the literal's own terminator make 14 units, or 28 bytes. The reader has to stop
  // after the first 8 units.
  ASSERT_EQ(RegSetValueExW(holder.key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), sizeof(raw)),
            ERROR_SUCCESS);
  today::read_install_dir(folder);
  EXPECT_EQ(folder, u"\\Halvane");
}

TEST_F(TodayRegistryTest, IndicatorFlags) {
  const struct {
    const char16_t* name;
    bool (*get)();
    void (*set)(bool);
  } flags[] = {
      {u"RAM", today::get_ram_flag, today::set_ram_flag},
      {u"ROM", today::get_rom_flag, today::set_rom_flag},
      {u"Storage", today::get_storage_flag, today::set_storage_flag},
  };
  for (const auto& f : flags) {
    // A failure inside the loop names the flag it belongs to; the names are plain ASCII, so
    // copying them unit by unit loses nothing.
    SCOPED_TRACE(std::string(f.name, f.name + std::char_traits<char16_t>::length(f.name)));
    EXPECT_FALSE(f.get());
    f.set(true);
    EXPECT_TRUE(f.get());
    // Starts at neither 0 nor 1, so a read that leaves the variable alone cannot pass for a stored
    // 1.
    DWORD stored = 7;
    registry_read_dword(today::kHalvaneKey, f.name, stored);
    EXPECT_EQ(stored, 1u);
    // The setter stores 1, but the getter has to take another non-zero number as on too.
    registry_write_dword(today::kHalvaneKey, f.name, 42);
    EXPECT_TRUE(f.get());
    f.set(false);
    EXPECT_FALSE(f.get());
  }
}

TEST_F(TodayRegistryTest, SetBrightnessWritesAndSignalsTheBacklight) {
  // An auto-reset event, not signalled at first. A successful wait resets it, so the second
  // WAIT_OBJECT_0 below can come only from the second set_brightness call. It is created before
  // either call so that a signal sent by name is kept for the test to see.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"BackLightChangeEvent");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

  today::set_brightness(3, false);
  DWORD value = 0;
  registry_read_dword(today::kBacklightKey, u"BrightNess", value);
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

  // The second argument selects the value written: true goes to ACBrightNess, false to BrightNess.
  // The variable still holds 3 here, so reading 5 proves the new value.
  today::set_brightness(5, true);
  registry_read_dword(today::kBacklightKey, u"ACBrightNess", value);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

// A leading slash of either kind is enough, and a drive letter counts when a slash follows its
// colon: "C:/x" is absolute, "a:b" is not. This needs no device, hence no fixture.
TEST(TodayPaths, IsAbsolutePath) {
  const struct {
    const char16_t* path;
    bool absolute;
  } cases[] = {
      {u"\\Windows\\calc.exe", true},
      {u"/Windows/calc.exe", true},
      {u"C:\\x", true},
      {u"C:/x", true},
      {u"\\\\server\\share", true},
      {u"calc.exe", false},
      {u"Program Files\\x", false},
      {u"", false},
      {u"a:b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(today::is_absolute_path(c.path), c.absolute) << (c.path[0] ? "" : "(empty)");
}

TEST_F(TodayRegistryTest, LogGoesToTheTodayFileWhileSwitchedOn) {
  // The module's path ends in today.exe, yet the log is expected in \temp\today.txt; the check
  // further down makes sure that no file named after the module appears beside it.
  halvane_testing::set_module_path(u"\\Windows\\today.exe");
  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0);
  today::get_log().write_text(u"not written\n").flush();
  EXPECT_FALSE(dev_.exists("\\temp\\today.txt"));

  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1);
  today::get_log().write_text(u"TodayPlugin 1\n").flush();
  // The 14 characters take 2 bytes each, which gives the length 28. It must be passed because the
  // literal holds zero bytes, and the literal is split before the "1" because \01 would be read as
  // a single octal escape.
  const std::string text = dev_.read_file("\\temp\\today.txt");
  // UTF-16 with its byte-order mark.
  EXPECT_EQ(text, std::string("\xFF\xFE", 2) + std::string("T\0o\0d\0a\0y\0P\0l\0u\0g\0i\0n\0 \0"
                                                           "1\0\n\0",
                                                           28));
  EXPECT_FALSE(dev_.exists("\\Windows\\today.exe.txt"));

  // Off and on again: a new, empty file.
  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0);
  // This text is written while the switch is off, so it must not turn up in the file once logging
  // is on again.
  today::get_log().write_text(u"dropped\n").flush();
  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1);
  today::get_log().flush();
  EXPECT_EQ(dev_.read_file("\\temp\\today.txt"), std::string("\xFF\xFE", 2));
  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0);
  today::get_log();
  // The path was set by a free function and not through the fixture, so the test clears it itself.
  halvane_testing::set_module_path(u"");
}

}  // namespace
