// Every skin the package ships for the program (dialogs.skin beside it and whatever lies under
// skin/, found in the staged package when the test runs) loads with all its pictures and holds
// everything the program looks up, on each screen the system supports: a missing record would
// end the program. On each screen the forms it chooses keep their controls inside them and
// every text, in every shipped language, fits the control that shows it. On a Smartphone every
// form the main form opens is confirmed and left by its soft keys. Each screen runs in a child
// process, the device kind being fixed per process.
#include "DeviceKindChild.h"
#include "FormsFixture.h"
#include "support/LoopSteps.h"
#include "support/MenuBarTestSupport.h"

#include <program/FormAbout.h>
#include <program/FormApplications.h>
#include <program/FormBackground.h>
#include <program/FormMain.h>
#include <program/ProgramSkin.h>

#include <base/io/MemoryInputStream.h>
#include <base/io/Paths.h>
#include <base/io/ZipReader.h>
#include <base/os/DeviceCaps.h>

#include <ui/controls/button/ControlButton.h>
#include <ui/menus/SoftKeyBar.h>
#include <ui/skin/Properties.h>

#include <launcher/IconCatalogue.h>

#include <SkinCompiler.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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

// UTF-8, as the host names the shipped files ("Français.lng"), to the device's text.
std::u16string widen(const std::string& text) { return fs::path(text).u16string(); }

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
  if (!zip.status().ok()) return false;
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

// The actions that make a button a soft key of a Smartphone.
bool is_soft_key(const std::u16string& action) {
  return action == u"BUTTON_OK" || action == u"BUTTON_YES" || action == u"BUTTON_CANCEL" || action == u"BUTTON_CLOSE";
}

// The faults of the variants this screen chooses: controls reaching out of their form, texts
// wider or taller than the room their control leaves them. Each one printed.
// `skin` is the one `properties` holds.
int layout_faults(Properties& properties, PropertiesImpl& skin, const skinc::Skin& model, const std::string& what) {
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
    const skinc::Property* size = find_property(variant, u"Size", skinc::NodeKind::kPoint);
    const skinc::Property* devices = find_property(variant, u"Devices", skinc::NodeKind::kString);
    if (!size || Point{size->x, size->y} != chosen_size || (devices ? devices->text : u"") != chosen_devices) continue;

    for (const skinc::Record& control : variant.controls) {
      const std::u16string& name = control.name;
      const std::string where = narrow(variant.name) + " " + narrow(name);
      const Point position = properties.get_point(kind, name, u"Position", Point{});
      const Point extent = properties.get_point(kind, name, u"Size", Point{});
      if (find_property(control, u"Size", skinc::NodeKind::kPoint) &&
          (position.x < 0 || position.y < 0 || position.x + extent.x > chosen_size.x ||
           position.y + extent.y > chosen_size.y))
        fault(where + " reaches out of its form");

      // Shown by the system, not in the control: the caption, and on a Smartphone the soft keys.
      const skinc::Property* action = find_property(control, u"Action", skinc::NodeKind::kString);
      if (action && (action->text == u"CAPTION" || (is_smartphone() && is_soft_key(action->text)))) continue;
      for (const char16_t* property : {u"Text", u"CheckedText"}) {
        if (!find_property(control, property, skinc::NodeKind::kString)) continue;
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

// The loader takes the first entry of a name, so a second one would only take room: every skin
// archive the package ships, the Today item's included, names each entry once.
TEST(ShippedSkins, EveryArchiveNamesEachEntryOnce) {
  std::vector<fs::path> archives;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(HALVANE_PACKAGE_DIR)) {
    if (entry.is_regular_file() && lower(entry.path().extension().string()) == ".skin")
      archives.push_back(entry.path());
  }
  ASSERT_FALSE(archives.empty());
  for (const fs::path& archive : archives) {
    ZipReader zip(std::make_unique<MemoryInputStream>(read_host(archive)));
    ASSERT_TRUE(zip.status().ok()) << archive;
    std::map<std::u16string, int> names;
    for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) ++names[normalize_path(name)];
    EXPECT_GT(names.size(), 0u) << archive;
    for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << archive << ": " << narrow(name);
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
  const std::vector<std::string> skins = staged_skins();
  const std::vector<std::string> languages = staged_languages();
  ASSERT_FALSE(skins.empty());
  EXPECT_EQ(skins.front(), "dialogs.skin");
  EXPECT_GT(skins.size(), 1u) << "no skin under skin/";
  ASSERT_FALSE(languages.empty());

  const Screen screen = GetParam();
  program_test::expect_no_faults_in_child(
      screen.smartphone, [&] { return ht::TempDevice(screen.conf); },
      [&](ht::TempDevice& device) {
        ht::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
        for (const std::string& file : skins)
          device.write_file(device_path(file), read_host(fs::path(HALVANE_PROGRAM_FOLDER) / file));
        for (const std::string& file : languages)
          device.write_file(device_path(file), read_host(fs::path(HALVANE_PROGRAM_FOLDER) / file));
        int wrong = 0;
        for (const std::string& file : skins) {
          Properties properties;
          auto loaded = std::make_unique<PropertiesImpl>(widen(device_path(file)), screen_size(), Point{0, 0});
          if (!loaded->is_valid()) {
            std::printf("%s does not load: %s\n", file.c_str(), narrow(loaded->status().rule()).c_str());
            ++wrong;
            continue;
          }
          const std::u16string fault = program_skin_fault(properties, loaded);
          PropertiesImpl& skin = *loaded;
          properties.use_skin(std::move(loaded));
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
            wrong += layout_faults(properties, skin, model, file + " in " + language);
          }
        }
        return wrong;
      },
      screen.name, 120000);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ShippedSkinsTest,
    ::testing::Values(Screen{"ppc_240x320", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", false},
                      Screen{"ppc_480x640", "platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n", false},
                      Screen{"sp_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", true},
                      Screen{"sp_240x320", "platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", true}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// On a Smartphone every form that the main form opens is reached by keys alone, confirmed by the
// left soft key and left by the right one, each key showing the text of the button it stands
// for; Back does there no more than the form's controls make of Esc and Backspace. The forms are
// those the skin holds: the kinds of its variants less the templates and pop-ups that its
// controls name, and less the main form, from which the others are opened.

// The kinds of the skin's top-level forms.
std::set<std::u16string> top_level_forms(const skinc::Skin& model) {
  std::set<std::u16string> kinds, named;
  auto note_named = [&](const skinc::Record& record) {
    for (const char16_t* property : {u"FormTemplate", u"DropdownForm"}) {
      if (const skinc::Property* name = find_property(record, property, skinc::NodeKind::kString))
        named.insert(name->text);
    }
  };
  for (const skinc::Variant& variant : model.variants) {
    kinds.insert(variant.name.substr(0, variant.name.find(u'.')));
    for (const skinc::Record& control : variant.controls) note_named(control);
  }
  for (const skinc::Record& kind : model.kinds) note_named(kind);
  for (const std::u16string& name : named) kinds.erase(name);
  return kinds;
}

// Empty when the soft key of `form` shows `text` and runs the one button of the form that has
// that text; otherwise what is wrong.
std::string soft_key_fault(Form& form, WPARAM key, const std::u16string& text) {
  MenuItem entry(u"#FakeId#", u"");
  if (key == SoftKeyBar::kLeftKey) {
    form.menu_registry().build_left_menu(entry);
  } else {
    form.menu_registry().build_right_menu(entry);
  }
  const auto* button = dynamic_cast<const ControlButton*>(entry.owner);
  if (!entry.children.empty() || button == nullptr || dynamic_cast<Form*>(button->get_form()) != &form)
    return "runs no button of the form";
  if (button->get_text() != text) return "runs \"" + narrow(button->get_text()) + "\"";
  const auto* bar = dynamic_cast<const SoftKeyBar*>(form.window_object().get_menu_manager());
  const std::u16string shown = bar ? menubar_test::key_text(bar->bar_window(), key) : u"<no bar>";
  if (shown != text) return "shows \"" + narrow(shown) + "\"";
  return "";
}

// Whether the innermost modal loop runs a form of this class.
template <class F>
bool is_open() {
  return dynamic_cast<F*>(current_modal_form()) != nullptr;
}

// One step of a person at the keys: the keys, then what the screen must come to.
struct KeyStep {
  KeyStep(std::string what, std::vector<unsigned> keys, std::function<bool()> reached,
          std::function<void()> check = nullptr)
      : what(std::move(what)), keys(std::move(keys)), reached(std::move(reached)), check(std::move(check)) {}
  std::string what;
  std::vector<unsigned> keys;
  std::function<bool()> reached;
  std::function<void()> check;  // once reached
};

// Runs the roads, one after the other, inside whichever loop runs innermost, starting with
// `main`'s own. Each step presses its keys, then waits a bounded number of turns of that loop for
// what it must reach (at least a few, so that what the keys post has been handled). A step that
// is never reached is a fault: the forms above `main` are closed, and the next road starts from
// `main`. The number of faults, each printed after `where`.
int run_keys(Form& main, const std::vector<std::vector<KeyStep>>& roads, const std::string& where) {
  constexpr int kLeastTurns = 4, kMostTurns = 400;
  loop_test::Steps loop(120000);
  size_t road = 0, step = 0;
  int turns = 0, faults = 0;
  bool stuck = false;
  std::function<void()> turn = [&] {
    if (stuck) {
      // Back to the main form: the forms above it closed, a menu dismissed.
      if (Form* open = current_modal_form(); open != &main && open != nullptr) {
        open->close();
      } else if (program_test::popup_window() != nullptr) {
        halvane_testing::press_key(nullptr, VK_ESCAPE);
      } else {
        stuck = false;
        ++road;
        step = 0;
        turns = 0;
      }
      loop.then(turn);
      return;
    }
    if (road < roads.size() && step == roads[road].size()) {
      ++road;
      step = 0;
    }
    if (road == roads.size()) {
      main.close();
      return;
    }
    const KeyStep& now = roads[road][step];
    if (turns == 0) {
      for (unsigned key : now.keys) halvane_testing::press_key(nullptr, key);
    }
    ++turns;
    if (turns >= kLeastTurns && now.reached()) {
      if (now.check) now.check();
      ++step;
      turns = 0;
    } else if (turns == kMostTurns) {
      std::printf("%s: %s: not reached\n", where.c_str(), now.what.c_str());
      ++faults;
      stuck = true;
    }
    loop.then(turn);
  };
  loop.then(turn);
  main.do_modal();
  if (loop.timed_out()) std::printf("%s: the keys did not end\n", where.c_str()), ++faults;
  return faults;
}

class SoftKeyScene : public program_test::FormsFixture {
 public:
  explicit SoftKeyScene(const std::string& conf) : FormsFixture(conf) {}
  void TestBody() override {}

  // The faults of one skin (a path under the package's program folder), each printed.
  int walk(const std::string& skin) {
    SetUp();
    int faults = 0;
    auto fault = [&](const std::string& what) {
      std::printf("%s: %s\n", skin.c_str(), what.c_str());
      ++faults;
    };
    const fs::path folder = HALVANE_PROGRAM_FOLDER;
    for (const std::string& file : {skin, std::string("English.lng")})
      dev_.write_file(device_path(file), read_host(folder / file));
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("icons_", 0) == 0) dev_.write_file(device_path(name), read_host(entry.path()));
    }
    dev_.write_file("\\Windows\\Start Menu\\Programs\\Notes.lnk", "#\\Windows\\viewer.exe");
    for (const char* name : {"beach.jpg", "forest.gif", "Holidays\\lake.jpg"})
      dev_.write_file("\\My Documents\\" + std::string(name), "x");
    auto catalogue = std::make_unique<IconCatalogue>();
    // Notes twice: confirming the add-items form makes the programs match its ticks, Notes once.
    make_model({{"app_pgm", "%programs%\\Notes.lnk"}, {"app_pgm", "%programs%\\Notes.lnk"}}, 4, false,
               "\\My Documents\\beach.jpg");
    if (!properties_.load(widen(device_path(skin)), widen(device_path("English.lng")), screen_size(), Point{0, 0}))
      return fault("does not load"), faults;
    skinc::Skin model;
    if (!read_model(read_host(folder / skin), model)) return fault("no skin entry the compiler reads back"), faults;

    auto items = [&] { return model_->items().size(); };
    auto background = [&] { return narrow(model_->settings().get_background()); };
    auto keys_read = [&](const char* left, const char* right) {
      return [&, left, right] {
        Form& form = *current_modal_form();
        for (const auto& [key, name] :
             {std::pair{SoftKeyBar::kLeftKey, left}, std::pair{SoftKeyBar::kRightKey, right}}) {
          const std::string wrong = soft_key_fault(form, key, properties_.translate(widen(name)));
          if (!wrong.empty())
            fault(narrow(form.get_form_kind()) + (key == SoftKeyBar::kLeftKey ? " left" : " right") + " soft key " +
                  wrong);
        }
      };
    };

    auto main = std::make_unique<FormMain>(properties_);
    bring_up(*main);
    FormMain* host = main.get();
    auto back_home = [host] { return current_modal_form() == host; };
    const std::function<bool()> applications = is_open<FormApplications>, picture = is_open<FormBackground>,
                                about = is_open<FormAbout>;
    // Each form that the skin holds, and how a person reaches it from the main form, confirms
    // it and leaves it.
    std::map<std::u16string, std::vector<KeyStep>> roads;
    roads[u"FormApplications"] = {
        {"the left soft key opens the add-items form", {VK_TSOFT1}, applications, keys_read("btnOk", "btnCancel")},
        {"Back leaves the add-items form open", {VK_TBACK}, applications},
        {"the right soft key leaves the add-items form",
         {VK_TSOFT2},
         back_home,
         [&] {
           if (items() != 2) fault("leaving the add-items form changed the items");
         }},
        {"the left soft key opens the add-items form again", {VK_TSOFT1}, applications},
        {"the left soft key confirms the add-items form",
         {VK_TSOFT1},
         back_home,
         [&] {
           if (items() != 1) fault("confirming the add-items form left Notes twice");
         }},
    };
    // From the icon grid down to the background's row; Right opens the form at the current
    // background, whose row Down leaves for the next picture.
    roads[u"FormBackground"] = {
        {"down, down, right opens the background form",
         {VK_DOWN, VK_DOWN, VK_RIGHT},
         picture,
         keys_read("btnOk", "btnCancel")},
        {"Back leaves the background form open", {VK_TBACK}, picture},
        {"the right soft key leaves the background form",
         {VK_DOWN, VK_TSOFT2},
         back_home,
         [&] {
           if (background() != "\\My Documents\\beach.jpg") fault("leaving the background form chose " + background());
         }},
        {"right opens the background form again", {VK_RIGHT}, picture},
        {"the left soft key confirms the background form",
         {VK_DOWN, VK_TSOFT1},
         back_home,
         [&] {
           if (background() != "\\My Documents\\forest.gif") fault("confirming the next picture chose " + background());
         }},
        // None is a button of the form: Down past the last picture reaches it.
        {"right opens the background form at the last picture", {VK_RIGHT}, picture},
        {"down and the action key choose no picture",
         {VK_DOWN, VK_RETURN},
         back_home,
         [&] {
           if (!background().empty()) fault("None chose " + background());
         }},
    };
    // The right soft key's menu, About above Exit.
    const std::function<bool()> menu = [] { return program_test::popup_window() != nullptr; };
    roads[u"FormAbout"] = {
        {"the right soft key opens the menu", {VK_TSOFT2}, menu},
        {"the menu's About opens the about form", {VK_UP, VK_UP, VK_RETURN}, about, keys_read("btnExit", "btnClose")},
        {"Back leaves the about form open", {VK_TBACK}, about},
        {"the right soft key leaves the about form", {VK_TSOFT2}, back_home},
        {"the right soft key opens the menu again", {VK_TSOFT2}, menu},
        {"the menu's About opens the about form again", {VK_UP, VK_UP, VK_RETURN}, about},
        {"the left soft key leaves the about form", {VK_TSOFT1}, back_home},
    };

    std::vector<std::vector<KeyStep>> walks{{{"the main form runs", {}, back_home}}};
    const std::set<std::u16string> forms = top_level_forms(model);
    for (const std::u16string& kind : forms) {
      if (kind == u"FormMain") continue;
      const auto road = roads.find(kind);
      if (road == roads.end()) {
        fault("no keys reach the form " + narrow(kind));
        continue;
      }
      walks.push_back(road->second);
    }
    for (const auto& [kind, road] : roads)
      if (forms.count(kind) == 0) fault("the skin has no top-level form " + narrow(kind));
    faults += run_keys(*main, walks, skin);
    main.reset();
    model_.reset();
    catalogue.reset();
    TearDown();
    return faults;
  }
};

class ShippedSkinsSoftKeysTest : public ::testing::TestWithParam<Screen> {};

TEST_P(ShippedSkinsSoftKeysTest, EveryFormIsConfirmedAndLeftByTheSoftKeys) {
  const std::vector<std::string> skins = staged_skins();
  ASSERT_FALSE(skins.empty());
  const Screen screen = GetParam();
  program_test::expect_no_faults_in_child(
      [&] {
        int faults = 0;
        for (const std::string& skin : skins) {
          SoftKeyScene scene(screen.conf);
          if (is_smartphone() != screen.smartphone) return program_test::kKindFixed;
          faults += scene.walk(skin);
        }
        return faults;
      },
      screen.name, 240000);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ShippedSkinsSoftKeysTest,
    ::testing::Values(Screen{"sp_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", true},
                      Screen{"sp_240x320", "platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", true}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
