// The user skins as the package ships them (skin/Aurora.skin and skin/Slate.skin, with the
// staged icon sheets, logos and language files), on every screen, and the plain skin beside the
// program (dialogs.skin) on the Smartphone screens, where its soft keys show: the main form, the
// icon grid's context menu, the add-items form with its drop-down open, the background form and
// the about form, compared with golden images that a person looked at (HALVANE_UPDATE_GOLDEN=1
// writes them). Each skin and screen runs in a child process of its own, since the device kind
// is fixed per process.
#include "DeviceKindChild.h"
#include "FormsFixture.h"
#include "support/LoopSteps.h"

#include <program/FormAbout.h>
#include <program/FormApplications.h>
#include <program/FormBackground.h>
#include <program/FormMain.h>

#include <base/os/DeviceCaps.h>

#include <launcher/IconCatalogue.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

const char kProgramFolder[] = "\\Program Files\\Halvane\\";

// Copies a staged file of the package's program folder ("skin/Aurora.skin") to the same place on
// the device.
void stage(const ht::TempDevice& dev, const std::string& relative) {
  const std::filesystem::path from = std::filesystem::path(HALVANE_PROGRAM_FOLDER) / relative;
  std::string device_path = kProgramFolder + relative;
  for (char& c : device_path) c = c == '/' ? '\\' : c;
  const std::filesystem::path to = dev.host_path(device_path);
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

class Scene : public FormsFixture {
 public:
  explicit Scene(const std::string& conf) : FormsFixture(conf) {}
  void TestBody() override {}

  // Shoots the screen and compares it with the golden image; the bars above and below the form
  // count as text too.
  int compare(const std::string& name, Form& form, std::vector<RECT> text) {
    RECT client{};
    GetClientRect(form.get_window(), &client);
    MapWindowPoints(form.get_window(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    const Point screen = screen_size();
    text.push_back(RECT{0, 0, screen.x, client.top});
    text.push_back(RECT{0, client.bottom, screen.x, screen.y});
    return compare_screen(name, dev_.host_path("\\shot.png"), text);
  }
  // The screen rectangles of controls of `form`.
  static std::vector<RECT> on_screen(Form& form, const std::vector<const Control*>& controls) {
    std::vector<RECT> out;
    for (const Control* control : controls) {
      POINT a{control->position().x, control->position().y};
      POINT b{a.x + control->size().x, a.y + control->size().y};
      ClientToScreen(form.get_window(), &a);
      ClientToScreen(form.get_window(), &b);
      out.push_back(RECT{a.x, a.y, b.x, b.y});
    }
    return out;
  }
  // Runs `body` from inside the loop that `start` enters, once `shown` holds (checked at each
  // turn of that loop, a bounded number of times); false when it never did.
  static bool inside(const std::function<void()>& start, const std::function<bool()>& shown,
                     const std::function<void()>& body) {
    loop_test::Steps steps(60000);
    bool done = false;
    int turns = 0;
    std::function<void()> wait = [&] {
      if (shown()) {
        body();
        done = true;
      } else if (++turns < 200) {
        steps.then(wait);
      }
    };
    steps.then(wait);
    start();
    ht::run_until_idle();
    return done && !steps.timed_out();
  }

  int shoot(const std::string& skin, const std::string& screen) {
    SetUp();
    // The plain skin lies beside the program, the others under skin/.
    const std::string file = (skin == "dialogs" ? "" : "skin/") + skin + ".skin";
    stage(dev_, file);
    for (const auto& entry : std::filesystem::directory_iterator(HALVANE_PROGRAM_FOLDER)) {
      const std::string name = entry.path().filename().string();
      if (name == "portal.txt" || name.rfind("logo_", 0) == 0 || name.rfind("icons_", 0) == 0) stage(dev_, name);
    }
    // The shipped languages; HALVANE_SKIN_LANGUAGE=fr shoots the screens in French, the longer
    // language, for a person to look at. The golden images are English.
    const char* language = std::getenv("HALVANE_SKIN_LANGUAGE");
    const bool french = language != nullptr && std::string(language) == "fr";
    const std::string language_file = french ? "Français.lng" : "English.lng";
    const std::u16string language_name = french ? u"Français.lng" : u"English.lng";
    stage(dev_, language_file);
    for (const char* name : {"Notes.lnk", "Mail.lnk", "Games\\Solitaire.lnk", "Office\\Spreadsheet.lnk"})
      dev_.write_file("\\Windows\\Start Menu\\Programs\\" + std::string(name), "#\\Windows\\viewer.exe");
    for (const char* name : {"beach.jpg", "forest.gif", "Holidays\\lake.jpg", "notes.txt"})
      dev_.write_file("\\My Documents\\" + std::string(name), "x");
    // The applets' and indicators' icons come from the staged icon sheets.
    auto catalogue = std::make_unique<IconCatalogue>();
    std::vector<ItemSource> items = numbered_items(3);
    for (const char* id : {"RAM", "Battery", "Backlight"}) items.push_back({"apl_ind", id});
    for (const char* id : {"Owner Info", "Sound", "Buttons"}) items.push_back({"apl_set", id});
    items.push_back({"app_pgm", "\\Windows\\Start Menu\\Programs\\Notes.lnk"});
    make_model(items, 4, false, "\\My Documents\\beach.jpg");
    const std::u16string name16(skin.begin(), skin.end());
    model_->settings().set_skin(skin == "dialogs" ? u"%app_path%\\dialogs.skin"
                                                  : u"%app_path%/skin\\" + name16 + u".skin");
    model_->settings().set_language(u"%app_path%\\" + language_name);
    if (!properties_.load(model_->settings().get_skin(), model_->settings().get_language(), screen_size(),
                          Point{0, 0})) {
      return std::printf("%s does not load\n", file.c_str()), 1;
    }
    auto name = [&](const char* form) {
      std::string out = skin + "_" + form + "_" + screen;
      for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return out;
    };
    int faults = 0;

    // The main form, the grid focused with its fifth item current.
    auto main = std::make_unique<FormMain>(properties_);
    bring_up(*main);
    main->icons().set_focus();
    main->icons().grid().set_current(main->icons().grid().cell_of_index(4));
    ht::run_until_idle();
    const std::vector<RECT> rows = on_screen(*main, {&main->indent(), &main->background(), &main->icon_size()});
    faults += compare(name("main"), *main, rows);

    // The grid's context menu on that item, as its context key opens it.
    PanelIcons::GridIcons& grid = main->icons().grid();
    const GridCell cell = grid.current();
    const int cell_size = grid.cell_size();
    const Point at =
        grid.painter().position() + Point{cell.column * cell_size + cell_size / 2,
                                          (cell.row - grid.first_visible_row()) * cell_size + cell_size / 2};
    const bool menu = inside(
        [&] {
          grid.on_context_menu(CellEvent{cell.column, cell.row, Point{}, at});
        },
        [] { return popup_window() != nullptr; },
        [&] {
          ht::run_until_idle();
          RECT popup{};
          GetWindowRect(popup_window(), &popup);
          std::vector<RECT> text = rows;
          text.push_back(popup);
          faults += compare(name("menu"), *main, text);
          ht::press_key(nullptr, VK_ESCAPE);
        });
    if (!menu) std::printf("%s: the context menu did not open\n", name("menu").c_str()), ++faults;

    // The add-items form: Notes ticked, Solitaire current, the drop-down open on Indicators.
    auto applications = std::make_unique<FormApplications>(main.get(), properties_);
    bring_up(*applications);
    applications->applications().set_focus();
    applications->list().set_index(3);
    ControlComboBox& combo = applications->sorting().combo();
    const bool dropped =
        inside([&] { combo.open_dropdown(); }, [&] { return combo.list() != nullptr; },
               [&] {
                 ControlDropdownList::List* popup = combo.list();
                 popup->set_index(2);
                 ht::run_until_idle();
                 faults += compare(name("applications"), *applications,
                                   on_screen(*applications, {&applications->sorting(), &applications->applications(),
                                                             &applications->buttons()}));
                 dynamic_cast<Form*>(popup->get_form())->close();
               });
    if (!dropped) std::printf("%s: the drop-down did not open\n", name("applications").c_str()), ++faults;
    applications.reset();
    ht::run_until_idle();

    // The background form at the current background's folder, its file current.
    auto background = std::make_unique<FormBackground>(main.get(), properties_, u"\\My Documents\\beach.jpg");
    bring_up(*background);
    faults += compare(name("background"), *background,
                      on_screen(*background, {&background->file_list(), &background->buttons()}));
    background.reset();
    ht::run_until_idle();

    // The about form with the shipped logos.
    auto about = std::make_unique<FormAbout>(main.get(), properties_, u"FormAbout", u"Halvane v1.21");
    bring_up(*about);
    const FormAbout::Controls& c = about->controls();
    faults += compare(name("about"), *about,
                      on_screen(*about, {&c.product, &c.maker_button, &c.close_button, &c.exit_button}));
    about.reset();
    main.reset();
    model_.reset();
    catalogue.reset();
    TearDown();
    return faults;
  }
};

// The child's exit code when the device kind was fixed by an earlier test of this process.

struct Case {
  const char* skin;
  const char* conf;
  bool smartphone;
  const char* screen;
};

class UserSkinsScreenTest : public ::testing::TestWithParam<Case> {};

TEST_P(UserSkinsScreenTest, MatchGoldenImages) {
  const Case& c = GetParam();
  expect_no_faults_in_child(
      c.smartphone, [&] { return Scene(c.conf); }, [&](Scene& scene) { return scene.shoot(c.skin, c.screen); },
      std::string(c.skin) + " " + c.screen, 120000);
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const char* skin : {"Aurora", "Slate"}) {
    out.push_back({skin, kPocketPc, false, "ppc_240x320"});
    out.push_back({skin, kPocketPcVga, false, "ppc_480x640"});
    out.push_back({skin, kSmartphone, true, "sp_176x220"});
    out.push_back({skin, kSmartphoneQvga, true, "sp_240x320"});
  }
  out.push_back({"dialogs", kSmartphone, true, "sp_176x220"});
  out.push_back({"dialogs", kSmartphoneQvga, true, "sp_240x320"});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Skins, UserSkinsScreenTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.skin) + "_" + info.param.screen;
                         });

}  // namespace
