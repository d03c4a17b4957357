// A device with the program in \Program Files\Halvane, the program's test skin with its pictures
// in \skins, the launcher model built from a launch.ini the test writes, and a form of the test
// skin shown in front with the panels the test asks for.
#pragma once

#include "DeviceKindChild.h"
#include "support/FormsTestSupport.h"
#include "support/GalleryTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/core/AutomaticControls.h>

#include <launcher/IconCatalogue.h>
#include <launcher/LauncherModel.h>
#include <program/GridIcons.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace program_test {

using form_test::Journal;
using form_test::narrow;

inline const char kPocketPc[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";
inline const char kPocketPcVga[] = "platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n";
inline const char kSmartphone[] = "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n";
inline const char kSmartphoneQvga[] = "platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";

inline const char kLaunchIni[] = "\\Program Files\\Halvane\\launch.ini";

// One "Item" element of launch.ini: a file item (types 0-2) by path, an applet (3-5) by id.
struct ItemSource {
  const char* type;  // "app_pgm", "app_doc", "apl_ind", "apl_set", ...
  std::string key;
};

inline std::string launch_ini(const std::vector<ItemSource>& items, int indent, bool large,
                              const std::string& background = "") {
  std::string text = "<Launch><Properties background=\"" + background + "\" indent=\"" + std::to_string(indent) +
                     "\" largeicon=\"" + (large ? "true" : "false") + "\"/><Items>";
  for (const ItemSource& item : items) {
    const std::string type = item.type;
    const bool file = type == "app" || type == "app_pgm" || type == "app_doc";
    text += "<Item type=\"" + type + (file ? "\" path=\"" : "\" id=\"") + item.key + "\"/>";
  }
  return text + "</Items></Launch>";
}

// Documents item0.txt, item1.txt, ...: distinct keys whose order shows every move.
inline std::vector<ItemSource> numbered_items(int count) {
  std::vector<ItemSource> items;
  for (int i = 0; i < count; ++i) items.push_back({"app_doc", "\\My Documents\\item" + std::to_string(i) + ".txt"});
  return items;
}

// The numbers of the numbered items in the model's order ("0 1 4 2 3").
inline std::string order(LauncherModel& model) {
  std::string out;
  for (const auto& item : model.items()) {
    const std::string key = narrow(item->get_key());
    const size_t at = key.find("item");
    out += (out.empty() ? "" : " ") + (at == std::string::npos ? key : key.substr(at + 4, key.size() - at - 8));
  }
  return out;
}

// Shoots the screen into `shot_path` and compares it with the golden image
// tests/data/screens/<name>.png that a person looked at (HALVANE_UPDATE_GOLDEN=1 writes it
// instead). Pictures and fills match exactly; text comes from the host's fonts, whose releases
// may grade edges a little differently, so inside `text_boxes` (screen coordinates) one pixel in
// 200 may differ. The number of faults, each printed: the screen tests run in child processes.
inline int compare_screen(const std::string& name, const std::string& shot_path, const std::vector<RECT>& text_boxes) {
  const std::string golden = std::string(HALVANE_TEST_DATA) + "/screens/" + name + ".png";
  if (!halvane_testing::save_screen_png(shot_path)) return std::printf("%s: no shot\n", name.c_str()), 1;
  if (const char* update = std::getenv("HALVANE_UPDATE_GOLDEN"); update && *update) {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    std::filesystem::copy_file(shot_path, golden, std::filesystem::copy_options::overwrite_existing);
  }
  halvane_testing::ScreenShot got, want;
  if (!halvane_testing::load_png(shot_path, &got) || !halvane_testing::load_png(golden, &want) ||
      got.width != want.width || got.height != want.height) {
    return std::printf("%s: no golden image of the screen's size\n", name.c_str()), 1;
  }
  int wrong_pictures = 0, wrong_text = 0, text_area = 0;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      bool in_text = false;
      for (const RECT& r : text_boxes) in_text |= x >= r.left && y >= r.top && x < r.right && y < r.bottom;
      if (in_text) {
        ++text_area;
        wrong_text += halvane_testing::channel_distance(got.at(x, y), want.at(x, y)) > 0x30;
      } else {
        wrong_pictures += got.at(x, y) != want.at(x, y);
      }
    }
  }
  int faults = 0;
  if (wrong_pictures != 0) std::printf("%s: %d pixels differ\n", name.c_str(), wrong_pictures), ++faults;
  if (wrong_text * 200 > text_area) std::printf("%s: %d text pixels differ\n", name.c_str(), wrong_text), ++faults;
  return faults;
}

// The rectangle of a control of `form` on the screen.
inline RECT screen_rect(const Form& form, const Control& control) {
  POINT a{control.position().x, control.position().y};
  POINT b{a.x + control.size().x, a.y + control.size().y};
  ClientToScreen(form.get_window(), &a);
  ClientToScreen(form.get_window(), &b);
  return RECT{a.x, a.y, b.x, b.y};
}

class ProgramFixture : public skin_test::SkinFixture {
 protected:
  explicit ProgramFixture(const std::string& conf = kPocketPc) : SkinFixture(conf) {}

  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    std::filesystem::create_directories(dev_.host_path("\\skins"));
    for (const auto& entry : std::filesystem::directory_iterator(HALVANE_TEST_PICTURES)) {
      if (entry.path().extension() != ".gif") continue;
      std::filesystem::copy_file(entry.path(), dev_.host_path("\\skins\\" + entry.path().filename().string()));
    }
    factory_ = automatic_control_factory();
    set_automatic_control_factory(create_automatic_control);
    halvane_testing::use_manual_clock(1000);
  }
  void TearDown() override {
    icons_.reset();
    form_.reset();
    model_.reset();
    catalogue_.reset();
    set_automatic_control_factory(factory_);
    halvane_testing::use_real_clock();
    SkinFixture::TearDown();
  }

  // Writes launch.ini and builds the launcher model from it.
  void make_model(const std::vector<ItemSource>& items, int indent = 4, bool large = false,
                  const std::string& background = "") {
    dev_.write_file(kLaunchIni, launch_ini(items, indent, large, background));
    model_ = std::make_unique<LauncherModel>();
  }
  // The icon sheets the package ships, beside the program, and the icon catalogue cut from
  // them, as the program has it while it runs.
  void stage_icon_sheets() {
    for (const char* name :
         {"icons_16.gif", "icons_16_1.gif", "icons_32.gif", "icons_32_1.gif", "icons_64.png", "icons_64_8.png"}) {
      std::filesystem::copy_file(std::string(HALVANE_ICON_DIR) + "/" + name,
                                 dev_.host_path(std::string("\\Program Files\\Halvane\\") + name),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    catalogue_ = std::make_unique<IconCatalogue>();
  }
  // Loads a test skin for this screen and its work area.
  void load_skin(const std::string& name = "program") {
    ASSERT_TRUE(properties_.load(install(name), u"", screen_size(), Point{0, 0}));
  }
  // A form of the skin, shown in front and active.
  void make_form(const std::u16string& kind = u"FormMain") {
    form_ = std::make_unique<forms_test::LoggingForm>(nullptr, properties_, kind, &journal_);
    ShowWindow(form_->get_window(), SW_SHOW);
    SetForegroundWindow(form_->get_window());
    form_->set_active(true);
    halvane_testing::run_until_idle();
  }

  // Input as the device delivers it to the form in front.
  void press(unsigned virtual_key) {
    halvane_testing::press_key(nullptr, virtual_key);
    gallery_test::pump_input();
  }
  Point on_screen(Point point) const {
    POINT p{point.x, point.y};
    ClientToScreen(form_->get_window(), &p);
    return Point{p.x, p.y};
  }
  void tap(Point point) {
    const Point p = on_screen(point);
    halvane_testing::tap(p.x, p.y);
    gallery_test::pump_input();
  }
  // Down at `from`, through the points of `path`, up at the last (all in form coordinates).
  void drag(Point from, const std::vector<Point>& path) {
    Point p = on_screen(from);
    halvane_testing::stylus_down(p.x, p.y);
    for (Point step : path) {
      p = on_screen(step);
      halvane_testing::stylus_move(p.x, p.y);
    }
    halvane_testing::stylus_up(p.x, p.y);
    gallery_test::pump_input();
  }

  // The icon panel alone on a form of the skin, the grid focused. With a `size`, the panel (which
  // the grid fills) gets that size at (20, 20), away from the form's edges, and the grid is
  // laid out again for it.
  void make_icons(Point size = Point{0, 0}, const std::u16string& kind = u"FormMain") {
    make_form(kind);
    icons_ = std::make_unique<PanelIcons>(*form_, u"panelIcons", Control::kKindNamed);
    if (size != Point{0, 0}) {
      icons_->set_rect(Point{20, 20}, size);
      grid().update();
    }
    icons_->set_focus();
    halvane_testing::run_until_idle();
  }
  PanelIcons::GridIcons& grid() { return icons_->grid(); }
  // The middle of a cell as the grid draws it, in form coordinates.
  Point cell_middle(int column, int row) {
    const int cell = grid().cell_size();
    const int first = grid().first_visible_row();
    return grid().painter().position() + Point{column * cell + cell / 2, (row - first) * cell + cell / 2};
  }
  int current_index() { return grid().index_of_cell(grid().current()); }

  std::unique_ptr<IconCatalogue> catalogue_;
  std::unique_ptr<LauncherModel> model_;
  std::unique_ptr<PanelIcons> icons_;
  Properties properties_;
  Journal journal_;
  std::unique_ptr<forms_test::LoggingForm> form_;
  // Put back for the tests after this one.
  AutomaticControlFactory factory_ = automatic_control_factory();
};

// The pop-up menu's window while TrackPopupMenuEx shows one, else null.
inline HWND popup_window() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        char16_t name[16] = {};
        if (GetClassNameW(window, name, 16) > 0 && std::u16string(name) == u"#32768" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(param) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A screen of a golden-image test. Each runs in a child process of its own, since the device kind
// is fixed per process.
struct ScreenCase {
  const char* conf;
  bool smartphone;
  const char* name;
};

inline std::string screen_case_name(const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; }

// Builds a `Scene` (a fixture with `int shoot(name)` answering its number of faults) on the
// case's device in a child process, and expects no fault.
template <class Scene>
void expect_scene_matches(const ScreenCase& s) {
  expect_no_faults_in_child(
      s.smartphone, [&] { return Scene(s.conf); }, [&](Scene& scene) { return scene.shoot(s.name); }, s.name);
}

}  // namespace program_test
