// The shipped language files, as the package stages them: each one loads through the framework,
// holds every key the code asks for and every text the shipped skins show (a missing key shows
// the bare key to the user), and every key any other language holds. With no settings.ini the
// program takes English and the first skin under skin/.
#include <base/io/Paths.h>

#include <ui/skin/Properties.h>

#include <launcher/LauncherSettings.h>

#include <SkinCompiler.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The keys the code translates or looks up: the framework's soft keys and picture message, the
// main form's menus, the icon grid's context menu, the add-items form's groups, the about form's
// logos and links (for the portal portal.txt names), the program's messages and the Today
// plug-in's status text.
const char16_t* const kCodeKeys[] = {
    u"menuSoftButtonOk",
    u"menuSoftButtonMenu",
    u"on_picture_failed_to_load",
    u"mitApps",
    u"mitMenu",
    u"mitSkin",
    u"mitLanguage",
    u"mitAbout",
    u"mitExit",
    u"mitRemove",
    u"groupPrograms",
    u"groupDocuments",
    u"groupIndicators",
    u"groupSettings",
    u"OMBRIX_LOGO_S",
    u"OMBRIX_LOGO_M",
    u"OMBRIX_LOGO_URL",
    u"OMBRIX_URL",
    u"msgNoSkin",
    u"msgSkinRefused",
    u"msgLanguageRefused",
    u"msgListInUse",
    u"msgSettingsInUse",
    u"msgNotSaved",
    u"msgReasonDiskFull",
    u"msgReasonReadOnly",
    u"msgReasonAccessDenied",
    u"msgReasonInUse",
    u"msgReasonError",
    u"msgListKeptAside",
    u"no_application",
};

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string read_host(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<fs::path> files_with_extension(const fs::path& folder, const std::string& extension, bool recursive) {
  std::vector<fs::path> files;
  if (recursive) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  } else {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every "Text" and "CheckedText" of a skin source: the framework translates them when it reads
// them.
std::set<std::u16string> skin_texts(const skinc::Skin& skin) {
  std::set<std::u16string> texts;
  auto collect = [&texts](const skinc::Record& record) {
    for (const skinc::Property& property : record.properties) {
      if (property.kind == skinc::NodeKind::kString && (property.name == u"Text" || property.name == u"CheckedText"))
        texts.insert(property.text);
    }
  };
  for (const skinc::Variant& variant : skin.variants) {
    collect(variant);
    for (const skinc::Record& control : variant.controls) collect(control);
  }
  for (const skinc::Record& kind : skin.kinds) collect(kind);
  return texts;
}

// The keys a language file must hold: the code's and every shipped skin's texts. A shipped skin
// is NAME/NAME.skinsrc; other sources are parts that skins include.
std::set<std::u16string> wanted_keys() {
  std::set<std::u16string> keys(std::begin(kCodeKeys), std::end(kCodeKeys));
  std::vector<fs::path> sources = files_with_extension(HALVANE_SKIN_SOURCES, ".skinsrc", true);
  std::erase_if(sources, [](const fs::path& source) { return source.stem() != source.parent_path().filename(); });
  EXPECT_FALSE(sources.empty());
  for (const fs::path& source : sources) {
    const std::set<std::u16string> texts = skin_texts(skinc::parse_file(source.string()));
    keys.insert(texts.begin(), texts.end());
  }
  return keys;
}

class LanguagesTest : public ::testing::Test {
 protected:
  LanguagesTest() { halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe"); }
  ~LanguagesTest() override { halvane_testing::set_module_path(u""); }

  // Copies the staged files of the program folder (relative to it) onto the device.
  void stage(const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
      std::string relative = fs::relative(file, HALVANE_PROGRAM_FOLDER).generic_string();
      std::replace(relative.begin(), relative.end(), '/', '\\');
      device_.write_file("\\Program Files\\Halvane\\" + relative, read_host(file));
    }
  }

  halvane_testing::TempDevice device_;
};

TEST_F(LanguagesTest, EveryLanguageHoldsEveryKeyTheCodeAndTheSkinsUse) {
  const std::vector<fs::path> languages = files_with_extension(HALVANE_PROGRAM_FOLDER, ".lng", false);
  ASSERT_GE(languages.size(), 2u);
  stage(languages);
  const std::set<std::u16string> wanted = wanted_keys();

  std::map<std::string, std::map<std::u16string, std::u16string>> tables;
  std::set<std::u16string> every_key(wanted);
  for (const fs::path& file : languages) {
    const std::string name = file.filename().string();
    EXPECT_EQ(read_host(file).substr(0, 2), "\xFF\xFE") << name << " is UTF-16LE with its byte-order mark";
    Properties properties;
    ASSERT_TRUE(properties.load_language(u"\\Program Files\\Halvane\\" + file.filename().u16string())) << name;
    tables[name] = properties.language().entries();
    for (const auto& entry : tables[name]) every_key.insert(entry.first);
  }
  for (const auto& [name, table] : tables) {
    for (const std::u16string& key : every_key) {
      const auto found = table.find(key);
      EXPECT_TRUE(found != table.end() && !found->second.empty())
          << name << " lacks " << narrow(key) << (wanted.count(key) ? "" : " (held by another language)");
    }
  }
}

TEST_F(LanguagesTest, WithNoSettingsEnglishAndTheFirstSkinAreTheDefaults) {
  std::vector<fs::path> files = files_with_extension(HALVANE_PROGRAM_FOLDER, ".lng", false);
  const std::vector<fs::path> skins = files_with_extension(fs::path(HALVANE_PROGRAM_FOLDER) / "skin", ".skin", true);
  ASSERT_FALSE(skins.empty());
  files.insert(files.end(), skins.begin(), skins.end());
  files.push_back(fs::path(HALVANE_PROGRAM_FOLDER) / "dialogs.skin");
  stage(files);
  ASSERT_FALSE(device_.exists("\\Program Files\\Halvane\\settings.ini"));

  // The first skin in the name order the device's file search uses (names without regard to
  // case), never the plain skin beside the program.
  std::vector<std::string> skin_names;
  for (const fs::path& skin : skins) skin_names.push_back(fs::relative(skin, HALVANE_PROGRAM_FOLDER).generic_string());
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::sort(skin_names.begin(), skin_names.end(),
            [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  const std::string first_skin = fs::path(skin_names.front()).filename().string();

  const LauncherSettings settings;
  EXPECT_EQ(narrow(file_name_part(settings.get_language())), "English.lng");
  EXPECT_EQ(narrow(file_name_part(settings.get_skin())), first_skin);
  EXPECT_NE(lower(first_skin), "dialogs.skin");
}

}  // namespace
