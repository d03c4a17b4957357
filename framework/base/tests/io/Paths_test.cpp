/*
 * Checks the path helpers: pure text operations first, then macro expansion, comparison, relative
 * paths and launching a file. Tables pair each input with its expected result. Expansion of the
 * program-file macros depends on a module path held outside the tests, so the fixture sets it
 * before each test that needs it and clears it afterwards. The launch test also reads back the
 * platform's journal and the log to see which paths were really used.
 */
#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/io/Registry.h>
#include <base/os/LibraryHandle.h>

#include <platform/shell.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

namespace {

// Keeps only the low byte of each unit, which makes readable failure messages. Texts that differ
// only in their high bytes would compare equal, so the table inputs stay within Latin-1.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe"); }
  void TearDown() override { halvane_testing::set_module_path(u""); }
  halvane_testing::TempDevice device_;
};

TEST(Paths, TextOperations) {
  using Op = std::u16string (*)(const std::u16string&);
  // Stripping takes off a single separator, so two at the end leave one. A dot counts as an
  // extension only in the last component: "\dir.x\file" has none. The parent ignores a trailing
  // separator, so "\a\b\" and "\a\b" both give "\a\".
  struct Case {
    const char* name;
    Op op;
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"strip", strip_trailing_separator, u"a\\\\", u"a\\"},
      {"strip", strip_trailing_separator, u"a/", u"a"},
      {"strip", strip_trailing_separator, u"", u""},
      {"strip", strip_trailing_separator, u"a", u"a"},
      {"directory", directory_part, u"a/b\\c", u"a/b\\"},
      {"directory", directory_part, u"name", u""},
      {"file", file_name_part, u"name", u"name"},
      {"file", file_name_part, u"\\a\\b.txt", u"b.txt"},
      {"file", file_name_part, u"\\a\\", u""},
      {"extension", extension_part, u"\\dir.x\\file", u""},
      {"extension", extension_part, u"a.b.c", u"c"},
      {"extension", extension_part, u"\\d\\x.GIF", u"GIF"},
      {"strip extension", strip_extension, u"a.b.c", u"a.b"},
      {"strip extension", strip_extension, u"\\dir.x\\file", u"\\dir.x\\file"},
      {"parent", parent_directory, u"\\a\\b\\", u"\\a\\"},
      {"parent", parent_directory, u"\\a\\b", u"\\a\\"},
      {"base", base_name, u"\\skins\\blue.skin", u"blue"},
      {"lower", to_lower, u"\\My Documents\\\u00C9T\u00C9", u"\\my documents\\\u00E9t\u00E9"},
      {"forward", to_forward_slashes, u"\\a\\b/c", u"/a/b/c"},
  };
  for (const Case& c : cases) EXPECT_EQ(narrow(c.op(c.in)), narrow(c.out)) << c.name << " of " << narrow(c.in);

  EXPECT_EQ(join_path(u"", u"x"), u"x");
  EXPECT_EQ(join_path(u"a\\", u"x"), u"a\\x");
  // A forward slash at the end of the first part is replaced by a backslash, not doubled.
  EXPECT_EQ(join_path(u"a/", u"x"), u"a\\x");
  EXPECT_EQ(join_path(u"\\a", u"x"), u"\\a\\x");
}

TEST(Paths, SplitPath) {
  using List = std::vector<std::u16string>;
  // The text after the last separator is dropped as the file name, so "name" gives an empty list.
  // A leading separator is a component of its own, while a relative path keeps the separator on
  // its first one: "a/b/c" gives "a/" and "b".
  struct Case {
    std::u16string path;
    List components;
  } cases[] = {
      {u"/a/b/c.txt", {u"/", u"a", u"b"}},
      {u"//server/share/x", {u"//", u"server", u"share"}},
      {u"a/b/c", {u"a/", u"b"}},
      {u"\\Windows\\x.dll", {u"\\", u"Windows"}},
      {u"name", {}},
      {u"", {}},
      {u"/", {u"/"}},
      {u"/a/", {u"/", u"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_path(c.path), c.components) << narrow(c.path);
}

TEST_F(PathsTest, MacroExpansion) {
  // A macro counts only at the start of the path and in lower case. Elsewhere it stays as plain
  // text, but slashes are still turned into backslashes, as in "%APP_PATH%/x".
  struct Case {
    std::u16string path;
    std::u16string expanded;
  } cases[] = {
      {u"%app_path%/skins/a.skin", u"\\Program Files\\Halvane\\skins\\a.skin"},
      {u"%app_full_name%", u"\\Program Files\\Halvane\\Halvane.exe"},
      {u"%app_name%", u"Halvane.exe"},
      {u"%windows%\\x.skin", u"\\Windows\\x.skin"},
      {u"%my_documents%/Notes", u"\\My Documents\\Notes"},
      {u"%programs%", u"\\Windows\\Start Menu\\Programs"},
      {u"%start_menu%", u"\\Windows\\Start Menu"},
      {u"%startup%", u"\\Windows\\StartUp"},
      {u"%program_files%/Halvane", u"\\Program Files\\Halvane"},
      {u"%APP_PATH%/x", u"%APP_PATH%\\x"},
      {u"a/b\\c", u"a\\b\\c"},
      {u"\\temp\\%app_path%", u"\\temp\\%app_path%"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(narrow(expand_path_macros(c.path)), narrow(c.expanded)) << narrow(c.path);
    EXPECT_EQ(expand_path(c.path), expand_path_macros(c.path));
  }

  // The program-file macros follow the module path on every expansion.
  halvane_testing::set_module_path(u"\\Windows\\today.exe");
  // Catches a module path cached by the earlier expansions.
  EXPECT_EQ(expand_path_macros(u"%app_path%\\a"), u"\\Windows\\a");
  EXPECT_EQ(module_file_name(), u"\\Windows\\today.exe");
}

TEST_F(PathsTest, LongModulePath) {
  // More than 2500 characters, far beyond the classic 260 of MAX_PATH, so a fixed buffer of that
  // size would cut the name short.
  std::u16string long_path = u"\\Program Files";
  while (long_path.size() < 2500) long_path += u"\\folder";
  long_path += u"\\Halvane.exe";
  halvane_testing::set_module_path(long_path);
  EXPECT_EQ(module_file_name(), long_path);
}

TEST_F(PathsTest, ComparingPaths) {
  // The two sides differ in macro, slash direction, letter case and trailing separator, and none
  // of these may matter.
  EXPECT_TRUE(paths_equal(u"%app_path%/A/", u"\\Program Files\\Halvane\\a"));
  EXPECT_FALSE(paths_equal(u"\\a\\b", u"\\a\\b\\c"));
  EXPECT_EQ(normalize_path(u"%windows%/Start Menu/"), u"\\windows\\start menu");

  // The prefix must end at a component boundary: "\Storage Card" covers itself and "\Storage
  // Card\x" but not "\Storage Card2\x". Case, slash direction and a trailing separator on the
  // prefix make no difference.
  struct Case {
    std::u16string prefix;
    std::u16string path;
    bool has;
  } cases[] = {
      {u"\\Storage Card", u"\\Storage Card\\x", true},   {u"\\Storage Card", u"\\storage card", true},
      {u"\\Storage Card", u"/STORAGE CARD/a/b", true},   {u"\\Storage Card\\", u"\\Storage Card\\x", true},
      {u"\\Storage Card", u"\\Storage Card2\\x", false}, {u"\\Storage Card", u"\\Storage", false},
      {u"\\My Documents", u"\\Windows\\x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_has_prefix(c.prefix, c.path), c.has) << narrow(c.prefix) << " / " << narrow(c.path);
}

TEST_F(PathsTest, RelativePath) {
  // The last component of the base is taken as a file name and dropped. From "\a\b\c\base" to
  // "\a\x\T.txt" the shared folder is "\a", so two steps lead up from "\a\b\c" and then down into
  // "x". The file name keeps its case while folders come out in lower case. With no common start
  // the result is empty.
  struct Case {
    std::u16string base;
    std::u16string target;
    std::u16string relative;
  } cases[] = {
      {u"%app_path%/skins", u"%app_path%/skins\\a.skin", u"skins\\a.skin"},
      {u"\\a\\b\\c.txt", u"\\a\\b\\D.txt", u"D.txt"},
      {u"\\a\\b\\c\\base", u"\\a\\x\\T.txt", u"..\\..\\x\\T.txt"},
      {u"\\A\\base", u"/a/B/t.txt", u"b\\t.txt"},
      {u"x\\base", u"y\\t.txt", u""},
      {u"base", u"\\a\\t.txt", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(narrow(relative_path(c.base, c.target)), narrow(c.relative))
        << narrow(c.base) << " -> " << narrow(c.target);
}

TEST_F(PathsTest, ExecuteFileExpandsLogsAndReportsFailure) {
  device_.write_file("\\Program Files\\Halvane\\Halvane.exe", "");
  get_log();  // the switch is still off in this device: a sink left by an earlier test goes
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1));
  // Neither file exists, so the launch fails, yet both the file and its argument must have been
  // expanded before the attempt.
  EXPECT_FALSE(execute_file(u"%my_documents%/missing.txt", u"%app_path%/x.ini"));
  std::string journal = device_.read_file("\\.platform\\launch.log");
  EXPECT_NE(journal.find("\\My Documents\\missing.txt"), std::string::npos) << journal;
  EXPECT_NE(journal.find("\\Program Files\\Halvane\\x.ini"), std::string::npos) << journal;

  std::u16string line = u"execute_file(\\My Documents\\missing.txt, \\Program Files\\Halvane\\x.ini)\n";
  std::string expected = "\xFF\xFE";
  // Pairing each character with a zero byte is enough because the line is plain ASCII.
  for (char16_t c : line) expected += {static_cast<char>(c), '\0'};
  EXPECT_EQ(device_.read_file("\\Program Files\\Halvane\\Halvane.exe.txt"), expected);
  // Switches the log off and fetches it once more, so that no open sink for this device is carried
  // into a later test.
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0));
  get_log();
}

TEST(Paths, SpecialFolders) {
  EXPECT_EQ(special_folder_path(CSIDL_WINDOWS), u"\\Windows");
  EXPECT_EQ(special_folder_path(CSIDL_PROGRAM_FILES), u"\\Program Files");
  // An unknown folder number gives an empty path.
  EXPECT_EQ(special_folder_path(0x7777), u"");
}

TEST(Paths, EmptyLibraryHandle) {
  LibraryHandle library;
  EXPECT_FALSE(library);
  // Releasing a handle that holds nothing must be harmless and leave it empty.
  library.release();
  EXPECT_EQ(library.get(), nullptr);
}

}  // namespace
