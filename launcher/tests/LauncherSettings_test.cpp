#include <launcher/LauncherSettings.h>

#include "ModelFixture.h"

#include <platform/files.h>

#include <cstdio>
#include <filesystem>

#include <string>
#include <vector>

using model_test::ModelFixture;
using model_test::utf8;

namespace {

class SettingsTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    // Search order: the files of a folder by name, then its subfolders.
    put("skin/zeta.skin");
    put("skin/Sub/alpha.skin");
    put("skin/Sub/notes.txt");
    put("en.lng");
    put(utf8(u"Lang/Français ✓.lng"));
  }
};

}  // namespace

TEST_F(SettingsTest, ValidateFileKeepsAPresentFileAndOtherwiseTakesTheFirstFound) {
  struct Case {
    const char16_t* stored;
    const char16_t* pattern;
    bool recursive;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"%app_path%/skin\\Sub\\alpha.skin", u"*.skin", true, u"%app_path%/skin\\Sub\\alpha.skin"},
      // Same file in other letter case and without the macro: kept as spelled.
      {u"\\PROGRAM FILES\\halvane\\SKIN\\sub\\ALPHA.SKIN", u"*.skin", true,
       u"\\PROGRAM FILES\\halvane\\SKIN\\sub\\ALPHA.SKIN"},
      {u"%app_path%/skin/gone.skin", u"*.skin", true, u"%app_path%/skin\\zeta.skin"},
      {u"", u"*.skin", true, u"%app_path%/skin\\zeta.skin"},
      // Outside the search: a subfolder's file when not recursive, a file of another kind.
      {u"%app_path%/skin\\Sub\\alpha.skin", u"*.skin", false, u"%app_path%/skin\\zeta.skin"},
      {u"%app_path%/skin\\Sub\\notes.txt", u"*.skin", true, u"%app_path%/skin\\zeta.skin"},
      {u"%app_path%/skin\\zeta.skin", u"*.lng", true, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LauncherSettings::validate_file(u"%app_path%/skin", c.stored, c.pattern, c.recursive), c.expected)
        << utf8(c.stored) << " " << utf8(c.pattern) << " recursive " << c.recursive;
  }
}

// Every start searches the program folder for the skin and the language. Links back to the skin
// folder and a crowd of empty folders neither hold the start nor make it search more than a
// bounded number of folders, and a stored choice that the bounded search did not reach stays.
TEST_F(SettingsTest, TheStartsSearchesEndWhateverTheFoldersHold) {
  namespace fs = std::filesystem;
  const std::string skin = dev_.host_path("\\Program Files\\Halvane\\skin");
  fs::create_directory_symlink(skin, skin + "/Back");
  fs::create_directory_symlink(skin, skin + "/Sub/Up");
  for (int i = 0; i < 300; ++i) fs::create_directories(skin + "/Crowd/" + std::to_string(i));
  const std::u16string stored_skin = u"%app_path%/skin\\Sub\\alpha.skin";
  const std::u16string stored_language = u"%app_path%\\Lang\\Français ✓.lng";
  write(model_test::kSettingsIni,
        "<Settings skin=\"" + utf8(stored_skin) + "\" language=\"" + utf8(stored_language) + "\"/>");

  // A start that does not end is ended here.
  const halvane_testing::ChildResult start = halvane_testing::run_in_child(
      [] {
        LauncherSettings settings;
        return 0;
      },
      20000);
  ASSERT_FALSE(start.timed_out);
  ASSERT_EQ(start.exit_code, 0) << start.output;

  halvane_testing::SearchRecorder searches;
  LauncherSettings settings;
  EXPECT_EQ(utf8(settings.get_skin()), utf8(stored_skin));
  EXPECT_EQ(utf8(settings.get_language()), utf8(stored_language));
  // Each search looks at a folder twice (its files, then its subfolders) and enters no more
  // than its bound of folders; the links lead to a folder entered already.
  EXPECT_LE(searches.folders().size(), 2 * 2 * kChoiceWalkLimits.folders);
  EXPECT_EQ(searches.searches_of(u"\\Program Files\\Halvane\\skin"), 4u);
  EXPECT_EQ(searches.searches_of(u"\\Program Files\\Halvane\\skin\\Back"), 0u);
}

TEST_F(SettingsTest, LoadValidatesEachStoredValue) {
  const std::u16string french = u"%app_path%\\Lang\\Français ✓.lng";
  const std::u16string first_skin = u"%app_path%/skin\\zeta.skin";
  const std::u16string first_language = u"%app_path%\\en.lng";
  struct Case {
    const char* name;
    std::string file;  // empty: no settings.ini
    std::u16string skin, language, sorting, background_path;
  };
  const std::vector<Case> cases = {
      {"no file", "", first_skin, first_language, u"sortName", u""},
      {"all kept",
       "<Settings skin=\"%app_path%/skin\\Sub\\alpha.skin\" language=\"" + utf8(french) +
           "\" sorting=\"sortLaunch\" background_path=\"" + utf8(u"\\My Documents\\Été.jpg") + "\"/>",
       u"%app_path%/skin\\Sub\\alpha.skin", french, u"sortLaunch", u"\\My Documents\\Été.jpg"},
      {"language found in a subfolder, in other case", "<Settings language=\"%app_path%\\LANG\\Français ✓.LNG\"/>",
       first_skin, u"%app_path%\\LANG\\Français ✓.LNG", u"sortName", u""},
      {"files gone", "<Settings skin=\"\\old.skin\" language=\"\\old.lng\" sorting=\"SortLaunch\"/>", first_skin,
       first_language, u"sortName", u""},
      {"empty sorting", "<Settings sorting=\"\"/>", first_skin, first_language, u"sortName", u""},
      {"not XML", "<Settings skin=\"%app_path%/skin\\Sub\\alpha.skin\" sorting=\"sortLaunch\"", first_skin,
       first_language, u"sortName", u""},
      {"other root", "<Other sorting=\"sortLaunch\" background_path=\"x\"/>", first_skin, first_language, u"sortName",
       u""},
      {"too large", "<Settings sorting=\"sortLaunch\" pad=\"" + std::string(300 * 1024, 'a') + "\"/>", first_skin,
       first_language, u"sortName", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.write_file(model_test::kSettingsIni, c.file);
    if (c.file.empty()) std::remove(dev_.host_path(model_test::kSettingsIni).c_str());
    LauncherSettings settings;
    EXPECT_EQ(utf8(settings.get_skin()), utf8(c.skin));
    EXPECT_EQ(utf8(settings.get_language()), utf8(c.language));
    EXPECT_EQ(utf8(settings.get_sorting()), utf8(c.sorting));
    EXPECT_EQ(utf8(settings.get_background_path()), utf8(c.background_path));
    EXPECT_EQ(settings.get_background(), u"");
    EXPECT_EQ(settings.get_indent(), 1);
    EXPECT_FALSE(settings.get_large_icons());
    EXPECT_EQ(settings.get_group(), u"groupProgram");
    // Loading writes nothing back.
    EXPECT_EQ(read(model_test::kSettingsIni), c.file);
  }
}

TEST_F(SettingsTest, EverySetterButTheGroupSavesAndPublishesTheLanguage) {
  LauncherSettings settings;
  struct Case {
    int given, stored;
  };
  for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{16, 15}, Case{7, 7}, Case{15, 15}, Case{1, 1}}) {
    std::remove(dev_.host_path(model_test::kSettingsIni).c_str());
    EXPECT_TRUE(settings.set_indent(c.given));
    EXPECT_EQ(settings.get_indent(), c.stored) << c.given;
    EXPECT_TRUE(dev_.exists(model_test::kSettingsIni)) << c.given;
  }
  EXPECT_EQ(registry_language(), u"%app_path%\\en.lng");

  // An empty background clears the background but keeps the last folder's picture.
  ASSERT_TRUE(settings.set_background(u"\\My Documents\\sea.jpg"));
  ASSERT_TRUE(settings.set_background(u""));
  EXPECT_EQ(settings.get_background(), u"");
  EXPECT_EQ(settings.get_background_path(), u"\\My Documents\\sea.jpg");

  ASSERT_TRUE(settings.set_language(u"%app_path%\\Lang\\Français ✓.lng"));
  EXPECT_EQ(registry_language(), u"%app_path%\\Lang\\Français ✓.lng");

  std::remove(dev_.host_path(model_test::kSettingsIni).c_str());
  settings.set_group(u"groupSettings");
  EXPECT_EQ(settings.get_group(), u"groupSettings");
  EXPECT_FALSE(dev_.exists(model_test::kSettingsIni));
}

TEST_F(SettingsTest, NonAsciiChoicesSurviveARoundTripAndOnlyFourValuesAreStored) {
  const std::u16string skin = u"%app_path%/skin\\Sub\\Ωmega 日本.skin";
  const std::u16string language = u"%app_path%\\Lang\\Français ✓.lng";
  const std::u16string background = u"\\My Documents\\Fotos\\Straße 🌊.jpg";
  put(utf8(u"skin/Sub/Ωmega 日本.skin"));
  {
    LauncherSettings settings;
    ASSERT_TRUE(settings.set_skin(skin));
    ASSERT_TRUE(settings.set_language(language));
    ASSERT_TRUE(settings.set_background(background));
    ASSERT_TRUE(settings.set_indent(9));
    ASSERT_TRUE(settings.set_large_icons(true));
  }
  LauncherSettings again;
  EXPECT_EQ(utf8(again.get_skin()), utf8(skin));
  EXPECT_EQ(utf8(again.get_language()), utf8(language));
  EXPECT_EQ(utf8(again.get_background_path()), utf8(background));
  // Background, gap and size belong to launch.ini.
  EXPECT_EQ(again.get_background(), u"");
  EXPECT_EQ(again.get_indent(), 1);
  EXPECT_FALSE(again.get_large_icons());

  const std::string file = read(model_test::kSettingsIni);
  size_t at = 0;
  for (const char* attribute : {"<Settings ", " skin=", " language=", " sorting=", " background_path="}) {
    size_t found = file.find(attribute, at);
    ASSERT_NE(found, std::string::npos) << attribute << " in " << file;
    at = found;
  }
  for (const char* absent : {"indent", "largeicon", "group", " background="}) {
    EXPECT_EQ(file.find(absent), std::string::npos) << absent;
  }
}

TEST_F(SettingsTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
  LauncherSettings settings;
  ASSERT_TRUE(settings.set_indent(3));
  const std::string before = read(model_test::kSettingsIni);
  ASSERT_FALSE(before.empty());
  // A folder where the temporary file must go makes the write fail.
  ASSERT_TRUE(CreateDirectoryW(u"\\Program Files\\Halvane\\settings.ini.tmp", nullptr));
  EXPECT_FALSE(settings.set_language(u"%app_path%\\Lang\\Français ✓.lng"));
  EXPECT_EQ(read(model_test::kSettingsIni), before);
  // The choice stays in memory for the next write.
  ASSERT_TRUE(RemoveDirectoryW(u"\\Program Files\\Halvane\\settings.ini.tmp"));
  EXPECT_TRUE(settings.set_indent(3));
  EXPECT_NE(read(model_test::kSettingsIni).find(utf8(u"Français")), std::string::npos);
}
