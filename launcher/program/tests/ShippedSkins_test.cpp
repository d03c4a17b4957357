// Every skin the package ships for the program (dialogs.skin beside it and whatever lies under
// skin/, found in the staged package when the test runs) loads with all its pictures and holds
// everything the program looks up, on each screen the system supports: a missing record would
// end the program. On each screen the forms it chooses keep their controls inside them and
// every text, in every shipped language, fits the control that shows it. Each screen runs in a
// child process, the device kind being fixed per process.
#include <program/ProgramSkin.h>

#include <base/io/MemoryInputStream.h>
#include <base/io/ZipReader.h>
#include <base/os/DeviceCaps.h>

#include <ui/skin/Properties.h>

#include <SkinCompiler.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ht = halvane_testing;

const char kProgramFolder[] = "\\Program Files\\Halvane\\";

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string read_host(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Files of the staged program folder, relative to it with '/' separators, in name order: the
// skins (dialogs.skin and every skin under skin/) or the language files at its top.
std::vector<std::string> staged_skins() {
  const fs::path folder = HALVANE_PROGRAM_FOLDER;
  std::vector<std::string> skins;
  if (fs::is_regular_file(folder / "dialogs.skin")) skins.push_back("dialogs.skin");
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder / "skin", error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && lower(it->path().extension().string()) == ".skin")
      skins.push_back(fs::relative(it->path(), folder).generic_string());
  }
  std::sort(skins.begin() + (skins.empty() ? 0 : 1), skins.end());
  return skins;
}

std::vector<std::string> staged_languages() {
  std::vector<std::string> languages;
  for (const auto& entry : fs::directory_iterator(HALVANE_PROGRAM_FOLDER)) {
    if (entry.is_regular_file() && lower(entry.path().extension().string()) == ".lng")
      languages.push_back(entry.path().filename().string());
  }
  std::sort(languages.begin(), languages.end());
  return languages;
}

std::string device_path(const std::string& relative) {
  std::string path = kProgramFolder + relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The skin as its archive holds it, read back into the compiler's model: the forms, controls
// and properties to walk.
bool read_model(const std::string& archive, skinc::Skin& model) {
  ZipReader zip(std::make_unique<MemoryInputStream>(archive));
  if (zip.has_errors()) return false;
  for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) {
    if (name.size() < 5 || name.substr(name.size() - 5) != u".skin") continue;
    std::string bytes(static_cast<size_t>(zip.size()), '\0');
    if (zip.read(bytes.data(), zip.size()) != zip.size()) return false;
    try {
      model = skinc::read_binary(bytes);
    } catch (const skinc::SourceError&) {
      return false;
    }
    return true;
  }
  return false;
}

const skinc::Property* find_property(const skinc::Record& record, const std::u16string& name, skinc::NodeKind kind) {
  for (const skinc::Property& property : record.properties) {
    if (property.name == name && property.kind == kind) return &property;
  }
  return nullptr;
}

Point scaled(Point p, int32_t scale) { return Point{p.x * scale, p.y * scale}; }

// The faults of the variants this screen chooses: controls reaching out of their form, texts
// wider or taller than the room their control leaves them. Each one printed.
int layout_faults(Properties& properties, const skinc::Skin& model, const std::string& what) {
  PropertiesImpl& skin = properties.skin();
  const int32_t scale = skin.scale();
  int faults = 0;
  auto fault = [&](const std::string& text) {
    std::printf("%s: %s\n", what.c_str(), text.c_str());
    ++faults;
  };
  for (const skinc::Variant& variant : model.variants) {
    const std::u16string kind = variant.name.substr(0, variant.name.find(u'.'));
    if (!skin.find_variant(kind)) continue;
    // The chosen variant of the kind is the one of its size and devices.
    Point chosen_size{};
    std::u16string chosen_devices;
    skin.get_point(skin.cached_variant(), u"Size", chosen_size);
    skin.get_string(skin.cached_variant(), u"Devices", chosen_devices);
    const skinc::Property* size = find_property(variant, u"Size", skinc::NodeKind::point);
    const skinc::Property* devices = find_property(variant, u"Devices", skinc::NodeKind::string);
    if (!size || Point{size->x, size->y} != chosen_size || (devices ? devices->text : u"") != chosen_devices) continue;

    for (const skinc::Record& control : variant.controls) {
      const std::u16string& name = control.name;
      const std::string where = narrow(variant.name) + " " + narrow(name);
      const Point position = properties.get_point(kind, name, u"Position", Point{});
      const Point extent = properties.get_point(kind, name, u"Size", Point{});
      if (find_property(control, u"Size", skinc::NodeKind::point) &&
          (position.x < 0 || position.y < 0 || position.x + extent.x > chosen_size.x ||
           position.y + extent.y > chosen_size.y))
        fault(where + " reaches out of its form");

      const skinc::Property* action = find_property(control, u"Action", skinc::NodeKind::string);
      if (action && action->text == u"CAPTION") continue;  // shown by the system, not in the control
      for (const char16_t* property : {u"Text", u"CheckedText"}) {
        if (!find_property(control, property, skinc::NodeKind::string)) continue;
        const std::u16string text = properties.get_string(kind, name, property, u"");
        const std::u16string look = property == std::u16string(u"Text") ? u"Normal" : u"CheckedNormal";
        FontHandle font = properties.get_font(kind, name, look, FontHandle());
        if (!font.rep()) font = properties.get_font(kind, name, u"Normal", FontHandle());
        if (!font.rep()) {
          fault(where + " has a text and no font");
          continue;
        }
        const Point border_min = properties.get_point(kind, name, u"BorderMin", Point{});
        const Point border_max = properties.get_point(kind, name, u"BorderMax", border_min);
        const Point room = scaled(extent, scale) - scaled(border_min, scale) - scaled(border_max, scale);
        const Point needed = font.measure(text);
        if (needed.x > room.x || needed.y > room.y)
          fault(where + " cannot show \"" + narrow(text) + "\": " + std::to_string(needed.x) + "x" +
                std::to_string(needed.y) + " in " + std::to_string(room.x) + "x" + std::to_string(room.y));
      }
    }
  }
  return faults;
}

// Form kinds are found by prefix: a kind that begins with another's name would also be found
// when the shorter one is looked up.
TEST(ShippedSkins, NoFormKindBeginsWithAnother) {
  for (const std::string& file : staged_skins()) {
    skinc::Skin model;
    ASSERT_TRUE(read_model(read_host(fs::path(HALVANE_PROGRAM_FOLDER) / file), model)) << file;
    std::set<std::u16string> kinds;
    for (const skinc::Variant& variant : model.variants) kinds.insert(variant.name.substr(0, variant.name.find(u'.')));
    for (const std::u16string& shorter : kinds) {
      for (const std::u16string& longer : kinds) {
        EXPECT_FALSE(longer != shorter && longer.starts_with(shorter))
            << file << ": " << narrow(longer) << " begins with " << narrow(shorter);
      }
    }
  }
}

struct Screen {
  const char* name;
  const char* conf;
  bool smartphone;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class ShippedSkinsTest : public ::testing::TestWithParam<Screen> {};

TEST_P(ShippedSkinsTest, EverySkinHoldsWhatTheProgramLooksUpAndFitsItsTexts) {
  constexpr int kKindFixed = 77;
  const std::vector<std::string> skins = staged_skins();
  const std::vector<std::string> languages = staged_languages();
  ASSERT_FALSE(skins.empty());
  EXPECT_EQ(skins.front(), "dialogs.skin");
  EXPECT_GT(skins.size(), 1u) << "no skin under skin/";
  ASSERT_FALSE(languages.empty());

  const Screen screen = GetParam();
  const ht::ChildResult result = ht::run_in_child(
      [&] {
        ht::TempDevice device(screen.conf);
        if (is_smartphone() != screen.smartphone) return kKindFixed;
        ht::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
        for (const std::string& file : skins)
          device.write_file(device_path(file), read_host(fs::path(HALVANE_PROGRAM_FOLDER) / file));
        for (const std::string& file : languages)
          device.write_file(device_path(file), read_host(fs::path(HALVANE_PROGRAM_FOLDER) / file));
        int wrong = 0;
        for (const std::string& file : skins) {
          Properties properties;
          if (!properties.load(widen(device_path(file)), u"", screen_size(), Point{0, 0})) {
            std::printf("%s does not load: %s\n", file.c_str(), narrow(properties.skin().status().rule()).c_str());
            ++wrong;
            continue;
          }
          const std::u16string fault = program_skin_fault(properties.skin());
          if (!fault.empty()) {
            std::printf("%s: %s\n", file.c_str(), narrow(fault).c_str());
            ++wrong;
            continue;
          }
          skinc::Skin model;
          if (!read_model(read_host(fs::path(HALVANE_PROGRAM_FOLDER) / file), model)) {
            std::printf("%s: no skin entry the compiler reads back\n", file.c_str());
            ++wrong;
            continue;
          }
          for (const std::string& language : languages) {
            if (!properties.load_language(widen(device_path(language)))) {
              std::printf("%s does not load\n", language.c_str());
              ++wrong;
              continue;
            }
            wrong += layout_faults(properties, model, file + " in " + language);
          }
        }
        std::fflush(stdout);
        return wrong;
      },
      120000);
  if (result.exit_code == kKindFixed) GTEST_SKIP() << "an earlier test fixed the device kind";
  EXPECT_EQ(result.exit_code, 0) << screen.name << "\n" << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ShippedSkinsTest,
    ::testing::Values(Screen{"ppc_240x320", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", false},
                      Screen{"ppc_480x640", "platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n", false},
                      Screen{"sp_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", true},
                      Screen{"sp_240x320", "platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", true}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
