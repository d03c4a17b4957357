// The add-items form with its combo box open and the about form with the shipped portal.txt and
// logos, as the screen shows them, compared with golden images that a person looked at
// (HALVANE_UPDATE_GOLDEN=1 writes them). Each screen runs in a child process of its own, since
// the device kind is fixed per process.
#include "FormsFixture.h"
#include "support/LoopSteps.h"

#include <program/FormAbout.h>
#include <program/FormApplications.h>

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

class Scene : public FormsFixture {
 public:
  explicit Scene(const std::string& conf) : FormsFixture(conf) {}
  void TestBody() override {}

  // Shoots the screen and compares it with the golden image; the text boxes are controls of
  // `form`. The number of faults, each printed.
  int compare(const std::string& name, Form& form, const std::vector<const Control*>& with_text) {
    std::vector<RECT> text;
    for (const Control* control : with_text) text.push_back(screen_rect(form, *control));
    return compare_screen(name, dev_.host_path("\\shot.png"), text);
  }

  int shoot(const std::string& suffix) {
    SetUp();
    for (const char* name : {"Notes.lnk", "Mail.lnk", "Games\\Solitaire.lnk", "Office\\Spreadsheet.lnk"})
      dev_.write_file("\\Windows\\Start Menu\\Programs\\" + std::string(name), "x");
    for (const auto& entry : std::filesystem::directory_iterator(HALVANE_PROGRAM_FOLDER)) {
      const std::string file = entry.path().filename().string();
      if (file == "portal.txt" || file.rfind("logo_", 0) == 0)
        std::filesystem::copy_file(entry.path(), dev_.host_path("\\Program Files\\Halvane\\" + file),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    make_model({{"app_pgm", "%programs%\\Notes.lnk"}, {"apl_ind", "RAM"}});
    load_forms();
    int faults = 0;

    // The add-items form: Notes ticked, Solitaire current, the combo box open on Indicators.
    auto applications = std::make_unique<FormApplications>(form_.get(), properties_);
    bring_up(*applications);
    applications->applications().set_focus();
    applications->list().set_index(3);
    ControlComboBox& combo = applications->sorting().combo();
    loop_test::Steps steps(60000);
    int opened = 0;
    std::function<void()> shot = [&] {
      ControlDropdownList::List* popup = combo.list();
      if (!popup) return;
      ++opened;
      popup->set_index(2);
      ht::run_until_idle();
      faults += compare("applications_" + suffix, *applications,
                        {&applications->sorting(), &applications->applications(), &applications->buttons()});
      dynamic_cast<Form*>(popup->get_form())->close();
    };
    steps.then(shot);
    combo.open_dropdown();
    if (opened != 1) std::printf("the combo box did not open\n"), ++faults;
    applications.reset();
    ht::run_until_idle();

    // The about form with the shipped logos.
    auto about = std::make_unique<FormAbout>(form_.get(), properties_, u"FormAbout", u"Halvane v1.21");
    bring_up(*about);
    const FormAbout::Controls& c = about->controls();
    faults += compare("about_" + suffix, *about, {&c.product, &c.maker_button, &c.close_button, &c.exit_button});
    about.reset();
    TearDown();
    return faults;
  }
};

class FormsScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FormsScreenTest, MatchGoldenImages) { expect_scene_matches<Scene>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Screens, FormsScreenTest,
                         ::testing::Values(ScreenCase{kPocketPc, false, "ppc_240x320"},
                                           ScreenCase{kSmartphone, true, "sp_176x220"}),
                         screen_case_name);

}  // namespace
