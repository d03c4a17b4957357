// The main form's panels as the screen shows them, compared with golden images that a person
// looked at (HALVANE_UPDATE_GOLDEN=1 writes them): a dozen items of several kinds, one held and
// one current, on each screen. Each screen runs in a child process of its own, since the device
// kind is fixed per process.
#include "ProgramFixture.h"

#include <program/MainPanels.h>

#include <base/os/DeviceCaps.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

class Scene : public ProgramFixture {
 public:
  explicit Scene(const std::string& conf) : ProgramFixture(conf) {}
  void TestBody() override {}

  // Builds the form, shoots the screen and compares it; the number of faults, each printed.
  int shoot(const std::string& name) {
    SetUp();
    ht::provide_shell_defaults();
    stage_icon_sheets();
    dev_.write_file("\\Windows\\Start Menu\\Programs\\Notes.lnk", "18#\\Windows\\pword.exe");
    std::vector<ItemSource> items = numbered_items(4);
    for (const char* id : {"RAM", "Battery", "Backlight"}) items.push_back({"apl_ind", id});
    for (const char* id : {"Owner Info", "Sound", "Buttons"}) items.push_back({"apl_set", id});
    items.push_back({"app_pgm", "\\Windows\\Start Menu\\Programs\\Notes.lnk"});
    items.push_back({"app_pgm", "\\Windows\\ctlpnl.exe"});
    make_model(items, 4, false, "\\My Documents\\beach.jpg");
    load_skin();
    make_icons();
    auto indent = std::make_unique<PanelIndent>(*form_, u"panelIndent", Control::kKindNamed);
    auto background = std::make_unique<PanelBackground>(*form_, u"panelBackground", Control::kKindNamed);
    auto size = std::make_unique<PanelIconSize>(*form_, u"panelIconSize", Control::kKindNamed);
    icons_->set_focus();
    // Item 2 picked up and carried one place on; item 7 current.
    grid().set_current(grid().cell_of_index(2));
    press(VK_RETURN);
    press(VK_RIGHT);
    grid().set_current(grid().cell_of_index(7));
    ht::run_until_idle();

    std::vector<RECT> text;
    for (const Control* panel : {static_cast<Control*>(indent.get()), static_cast<Control*>(background.get()),
                                 static_cast<Control*>(size.get())})
      text.push_back(screen_rect(*form_, *panel));
    const int faults = compare_screen(name, dev_.host_path("\\shot.png"), text);
    size.reset();
    background.reset();
    indent.reset();
    icons_.reset();
    TearDown();
    return faults;
  }
};

class GridIconsScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(GridIconsScreenTest, MatchesItsGoldenImage) { expect_scene_matches<Scene>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Screens, GridIconsScreenTest,
                         ::testing::Values(ScreenCase{kPocketPc, false, "grid_ppc_240x320"},
                                           ScreenCase{kPocketPcVga, false, "grid_ppc_480x640"},
                                           ScreenCase{kSmartphone, true, "grid_sp_176x220"}),
                         screen_case_name);

}  // namespace
