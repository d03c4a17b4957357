// The check that a skin holds everything the program looks up on this screen: the test skin
// passes on every screen, and a skin that lacks one form, control, template part, drop-down form
// or kind, or that lists a control the code makes (in its source, or through a control list
// lengthened in its compiled bytes), fails it on the screens that would build it. Each screen
// runs in a child process, the device kind being fixed per process.
#include "ProgramFixture.h"
#include "support/SkinFaults.h"

#include <program/FormApplications.h>
#include <program/FormMain.h>
#include <program/ProgramSkin.h>

#include <ui/controls/button/ControlActionButton.h>
#include <ui/forms/FormImpl.h>

#include <SkinCompiler.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

struct Case {
  const char* what;
  const char* from;  // replaced at its `nth` occurrence (1 = first) in the test skin's source
  const char* to;
  int nth;
  bool fails_on_pocket_pc;
  bool fails_on_small_smartphone;  // 176 x 220: the ".sp" variants
  bool fails_on_smartphone_qvga;
  // The compiled main form's list for the larger screens runs on into the small screen's.
  bool lengthened_main_list = false;
};

const Case kCases[] = {
    {"intact", "", "", 1, false, false, false},
    {"no main form for the small screen", "form FormMain.sp {", "form MainForm.sp {", 1, false, true, false},
    {"a Smartphone main form lacks a panel", "control panelIconSize {", "control panelIconSized {", 2, false, true,
     false},
    {"a template lacks its control", "control listIcon {", "control listIcons {", 1, true, true, true},
    {"the spin's template lacks a button", "control btnIncrease {", "control btnIncreased {", 1, true, true, true},
    {"a panel names no template", "FormTemplate = \"TIconSize\"", "Focus = 0", 1, true, false, true},
    {"the add-items form on the small screen", "control panelApplication {", "control panelApplications {", 2, false,
     true, false},
    {"no drop-down form", "form DropGroups {", "form DroppedGroups {", 1, true, true, true},
    {"no kind a scroll bar names for its part", "kind ScrollThumb {", "kind ScrollThumbs {", 1, true, true, true},
    {"no kind for the combo's list", "kind DropList {", "kind DropLists {", 1, true, true, true},
    {"the about form lacks its menu", "control MenuMain {", "control MenuMainly {", 1, true, false, true},
    {"no background form", "form FormBackground.qvga {", "form BackgroundForm.qvga {", 1, true, false, false},
    {"the main form lists a panel its code makes", "form FormMain.qvga {",
     "form FormMain.qvga {\n  auto panelIcons = Auto.Frame", 1, true, false, true},
    {"the small main form lists a panel its code makes", "form FormMain.sp {",
     "form FormMain.sp {\n  auto panelIcons = Auto.Frame", 1, false, true, false},
    {"a template lists a part its panel's code makes", "form TIndent {",
     "form TIndent {\n  auto cntrlIndent = Auto.Frame", 1, true, true, true},
    {"the main form's list runs on into the next one's", "", "", 1, true, false, true, true},
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool replace_nth(std::string& text, const std::string& from, const std::string& to, int nth) {
  if (from.empty()) return true;
  size_t at = std::string::npos;
  for (int i = 0; i < nth; ++i) {
    at = text.find(from, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return false;
  }
  text.replace(at, from.size(), to);
  return true;
}

class ScreenCheck : public ProgramFixture {
 public:
  explicit ScreenCheck(const std::string& conf) : ProgramFixture(conf) {}
  void TestBody() override {}

  // The number of cases that do not come out as expected on this screen; each one printed.
  int run(bool Case::*fails) {
    SetUp();
    const std::string source = read_text(HALVANE_TEST_DATA "/program.skinsrc");
    int wrong = 0;
    for (const Case& c : kCases) {
      std::string text = source;
      if (!replace_nth(text, c.from, c.to, c.nth)) {
        std::printf("%s: the source has no \"%s\"\n", c.what, c.from);
        ++wrong;
        continue;
      }
      std::string bytes = skinc::compile(skinc::parse_source(text));
      if (c.lengthened_main_list) skin_faults::lengthen_control_list(bytes, u"FormMain.qvga", u"FormMain.sp");
      dev_.write_file("\\skins\\checked.skin", bytes);
      auto skin = std::make_unique<PropertiesImpl>(u"\\skins\\checked.skin", screen_size(), Point{0, 0});
      Properties properties;
      const std::u16string fault = program_skin_fault(properties, skin);
      if (fault.empty() == c.*fails) {
        std::printf("%s: %s\n", c.what, fault.empty() ? "passed" : narrow(fault).c_str());
        ++wrong;
      }
    }
    TearDown();
    return wrong;
  }
};

class ProgramSkinTest : public ::testing::TestWithParam<std::tuple<const char*, const char*, bool, bool Case::*>> {};

TEST_P(ProgramSkinTest, FindsWhatTheScreenLooksUp) {
  const auto& [name, conf, smartphone, fails] = GetParam();
  expect_no_faults_in_child(
      smartphone, [conf = std::string(conf)] { return ScreenCheck(conf); },
      [fails = fails](ScreenCheck& check) { return check.run(fails); }, name, 120000);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ProgramSkinTest,
    ::testing::Values(std::make_tuple("ppc_240x320", kPocketPc, false, &Case::fails_on_pocket_pc),
                      std::make_tuple("ppc_480x640", kPocketPcVga, false, &Case::fails_on_pocket_pc),
                      std::make_tuple("sp_176x220", kSmartphone, true, &Case::fails_on_small_smartphone),
                      std::make_tuple("sp_240x320", kSmartphoneQvga, true, &Case::fails_on_smartphone_qvga)),
    [](const auto& info) { return std::string(std::get<0>(info.param)); });

// The main form with one control more, as a change to the program would add it.
class FormMainWithMore : public FormMain {
 public:
  explicit FormMainWithMore(Properties& properties)
      : FormMain(properties), more_(*this, u"btnMore", Control::kKindNamed) {}

 private:
  ControlActionButton more_;
};

class ProgramSkinCheckTest : public ProgramFixture {};

// What is checked is what the forms' code builds: a control a form gains is looked for, with no
// list to edit, and a skin without it is refused; the skin comes back from the check unchanged.
TEST_F(ProgramSkinCheckTest, AControlAFormGainsIsLookedForWithNoListToEdit) {
  dev_.write_file("\\skins\\checked.skin",
                  skinc::compile(skinc::parse_source(read_text(HALVANE_TEST_DATA "/program.skinsrc"))));
  Properties properties;
  auto skin = std::make_unique<PropertiesImpl>(u"\\skins\\checked.skin", screen_size(), Point{0, 0});
  EXPECT_EQ(narrow(program_skin_fault(properties, skin)), "");
  const std::u16string fault = properties.check(skin, [](Properties& check) { FormMainWithMore form(check); });
  EXPECT_NE(fault.find(u"form {FormMain} has no control {btnMore}"), std::u16string::npos) << narrow(fault);
  ASSERT_TRUE(skin && skin->is_valid());
  // Nothing of the check reached the holder: it still has no skin, and is no check's.
  EXPECT_TRUE(properties.skin_path().empty());
  EXPECT_FALSE(properties.is_skin_check());
}

// The check's forms are unseen: building them, and the drop-down pop-ups their controls open
// later, shows, activates and leaves no window (no menu bar either, which is a window of its
// own), takes no capture or focus, and no search for the program's main window (a second
// start's) finds one.
TEST_F(ProgramSkinCheckTest, TheChecksFormsShowAndActivateNoWindow) {
  dev_.write_file("\\skins\\checked.skin",
                  skinc::compile(skinc::parse_source(read_text(HALVANE_TEST_DATA "/program.skinsrc"))));
  Properties properties;
  auto skin = std::make_unique<PropertiesImpl>(u"\\skins\\checked.skin", screen_size(), Point{0, 0});
  auto windows = [] {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM param) {
          if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  };
  const std::vector<HWND> before = windows();
  const HWND active = GetActiveWindow(), focus = GetFocus(), capture = GetCapture();
  std::vector<HWND> during;
  bool found = true;
  const std::u16string fault = properties.check(skin, [&](Properties& check) {
    FormMain main(check);
    FormApplications applications(&main, check);
    applications.build_later_forms();
    during = windows();
    found = FindWindowW(FormImpl::window_class_name().c_str(), nullptr) != nullptr;
  });
  EXPECT_EQ(narrow(fault), "");
  EXPECT_EQ(during, before);
  EXPECT_FALSE(found);
  EXPECT_EQ(windows(), before);
  EXPECT_EQ(GetActiveWindow(), active);
  EXPECT_EQ(GetFocus(), focus);
  EXPECT_EQ(GetCapture(), capture);
}

}  // namespace
