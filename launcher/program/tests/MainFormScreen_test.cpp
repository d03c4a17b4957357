// The main form as the installed program shows it: the shipped dialogs.skin and English.lng, the
// shipped icon sheets and a launch.ini with items of every kind, compared with golden images that
// a person looked at (HALVANE_UPDATE_GOLDEN=1 writes them) on the two Pocket PC and the two
// Smartphone screens. Each screen runs in a child process of its own, since the device kind is
// fixed per process.
#include "FormsFixture.h"

#include <program/FormMain.h>

#include <base/os/DeviceCaps.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

const char kFolder[] = "\\Program Files\\Halvane\\";

class Scene : public FormsFixture {
 public:
  explicit Scene(const std::string& conf) : FormsFixture(conf) {}
  void TestBody() override {}

  // Builds the main form, shoots the screen and compares it; the number of faults, each printed.
  int shoot(const std::string& name) {
    SetUp();
    for (const char* file : {"dialogs.skin", "English.lng"}) {
      std::filesystem::copy_file(std::string(HALVANE_PROGRAM_FOLDER) + "/" + file,
                                 dev_.host_path(std::string(kFolder) + file),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    stage_icon_sheets();
    dev_.write_file("\\Windows\\Start Menu\\Programs\\Notes.lnk", "18#\\Windows\\pword.exe");
    // Every kind: a program by its file, one from the Start menu, documents, an applet, two
    // indicators and two settings applets.
    make_model({{"app", "\\Windows\\ctlpnl.exe"},
                {"app_pgm", "\\Windows\\Start Menu\\Programs\\Notes.lnk"},
                {"app_doc", "\\My Documents\\Shopping.txt"},
                {"app_doc", "\\My Documents\\Holiday.jpg"},
                {"apl", "Clock"},
                {"apl_ind", "Battery"},
                {"apl_ind", "RAM"},
                {"apl_set", "Sound"},
                {"apl_set", "Owner Info"}},
               4, false, "\\My Documents\\beach.jpg");
    model_->settings().set_skin(u"%app_path%/dialogs.skin");
    model_->settings().set_language(u"%app_path%\\English.lng");
    if (!properties_.load(u"%app_path%/dialogs.skin", model_->settings().get_language(), screen_size(), Point{0, 0})) {
      std::printf("%s: dialogs.skin did not load\n", name.c_str());
      TearDown();
      return 1;
    }
    auto main = std::make_unique<FormMain>(properties_);
    bring_up(*main);
    main->icons().set_focus();
    ht::run_until_idle();

    // The text of the panels, the title above the form and the soft keys below it.
    RECT window{};
    GetWindowRect(main->get_window(), &window);
    const Point screen = screen_size();
    std::vector<RECT> text{RECT{0, 0, screen.x, window.top}, RECT{0, window.bottom, screen.x, screen.y}};
    for (const Control* panel :
         {static_cast<const Control*>(&main->indent()), static_cast<const Control*>(&main->background()),
          static_cast<const Control*>(&main->icon_size())})
      text.push_back(screen_rect(*main, *panel));
    const int faults = compare_screen(name, dev_.host_path("\\shot.png"), text);
    main.reset();
    TearDown();
    return faults;
  }
};

class MainFormScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(MainFormScreenTest, MatchesItsGoldenImage) { expect_scene_matches<Scene>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Screens, MainFormScreenTest,
                         ::testing::Values(ScreenCase{kPocketPc, false, "main_ppc_240x320"},
                                           ScreenCase{kPocketPcVga, false, "main_ppc_480x640"},
                                           ScreenCase{kSmartphone, true, "main_sp_176x220"},
                                           ScreenCase{kSmartphoneQvga, true, "main_sp_240x320"}),
                         screen_case_name);

}  // namespace
