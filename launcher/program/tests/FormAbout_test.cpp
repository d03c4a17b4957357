// The about form on the stand-in: which logo it shows, where the portal's name comes from,
// what its links start in the launch journal, and that both closing buttons end only the form.
#include "DeviceKindChild.h"
#include "FormsFixture.h"
#include "support/LoopSteps.h"

#include <program/FormAbout.h>

#include <base/os/DeviceCaps.h>

#include <platform/files.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

const char kFolder[] = "\\Program Files\\Halvane\\";

class FormAboutTest : public FormsFixture {
 protected:
  explicit FormAboutTest(const std::string& conf = kPocketPc) : FormsFixture(conf) {}
  void SetUp() override {
    FormsFixture::SetUp();
    // The links are read in the launch journal; only the test of the browser starts it.
    DeleteFileW(u"\\Windows\\iexplore.exe");
    make_model({});
    load_forms();
  }
  void TearDown() override {
    about_.reset();
    FormsFixture::TearDown();
  }
  // A logo picture file of the program's folder; no size: none.
  void logo(const std::string& name, std::optional<Point> size) {
    if (size) dev_.write_file(kFolder + name + ".bmp", skin_test::solid_bmp(size->x, size->y, 0x3A6EA5));
  }
  void open() {
    about_ = std::make_unique<FormAbout>(form_.get(), properties_, u"FormAbout", u"Halvane v1.21");
    bring_up(*about_);
  }
  // Journal lines without their time stamps and results: "VERB\tFILE\tPARAMETERS".
  std::vector<std::string> journal() const {
    const char path[] = "\\.platform\\launch.log";
    std::istringstream in(dev_.exists(path) ? dev_.read_file(path) : "");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      line = line.substr(line.find('\t') + 1);
      lines.push_back(line.substr(0, line.rfind('\t')));
    }
    return lines;
  }

  std::unique_ptr<FormAbout> about_;
};

TEST_F(FormAboutTest, TheMediumLogoWhenItFitsElseTheSmallOne) {
  // The logo control is 120 x 40.
  struct Case {
    const char* what;
    std::optional<Point> small, medium;
    Point shown;  // (0, 0): logo and button hidden
  } cases[] = {
      {"both, the medium one fits", Point{60, 20}, Point{120, 40}, {120, 40}},
      {"the medium one too wide", Point{60, 20}, Point{121, 40}, {60, 20}},
      {"the medium one too tall", Point{60, 20}, Point{120, 41}, {60, 20}},
      {"only a medium one that fits", std::nullopt, Point{100, 30}, {100, 30}},
      {"only a medium one too large", std::nullopt, Point{130, 40}, {0, 0}},
      {"only a small one", Point{60, 20}, std::nullopt, {60, 20}},
      {"none", std::nullopt, std::nullopt, {0, 0}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Names of their own per case, so that no cached picture answers for another.
    const std::string small = "s" + std::to_string(n), medium = "m" + std::to_string(n++);
    logo(small, c.small);
    logo(medium, c.medium);
    about_.reset();
    form_.reset();
    load_forms("program", std::string(kLanguageText) + "OMBRIX_LOGO_S " + small + "\nOMBRIX_LOGO_M " + medium + "\n");
    open();
    const FormAbout::Controls& controls = about_->controls();
    const bool shown = c.shown != Point{0, 0};
    EXPECT_EQ(controls.logo.is_visible(), shown) << c.what;
    EXPECT_EQ(controls.logo_button.is_visible(), shown) << c.what;
    if (shown) {
      EXPECT_EQ(controls.logo.picture().size(), c.shown) << c.what;
    }
    EXPECT_TRUE(controls.maker_button.is_visible()) << c.what;
    EXPECT_EQ(narrow(controls.product.get_text()), "Halvane v1.21") << c.what;
  }
}

// At 480 x 640 the form is drawn at scale 2: a logo drawn for that scale ("_x2") is shown, as
// large as the form around it, and the choice between the two logos is made among those.
class FormAboutVga : public FormAboutTest {
 protected:
  FormAboutVga() : FormAboutTest(kPocketPcVga) {}
};

TEST_F(FormAboutVga, ALogoDrawnForTheFormsScaleIsShown) {
  // The logo control is 240 x 80 here.
  struct Case {
    const char* what;
    std::optional<Point> small, small_x2, medium, medium_x2;
    Point shown;
  } cases[] = {
      {"the medium one drawn for the scale", Point{60, 20}, Point{120, 40}, Point{120, 40}, Point{240, 80}, {240, 80}},
      {"the medium one too wide at the scale",
       Point{60, 20},
       Point{120, 40},
       Point{121, 40},
       Point{242, 80},
       {120, 40}},
      {"none drawn for the scale", Point{60, 20}, std::nullopt, Point{120, 40}, std::nullopt, {120, 40}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string small = "vs" + std::to_string(n), medium = "vm" + std::to_string(n++);
    logo(small, c.small);
    logo(small + "_x2", c.small_x2);
    logo(medium, c.medium);
    logo(medium + "_x2", c.medium_x2);
    about_.reset();
    form_.reset();
    load_forms("program", std::string(kLanguageText) + "OMBRIX_LOGO_S " + small + "\nOMBRIX_LOGO_M " + medium + "\n");
    open();
    const FormAbout::Controls& controls = about_->controls();
    ASSERT_EQ(controls.logo.size(), (Point{240, 80})) << c.what;
    ASSERT_TRUE(controls.logo.is_visible()) << c.what;
    EXPECT_EQ(controls.logo.picture().size(), c.shown) << c.what;
  }
}

TEST_F(FormAboutTest, PortalTxtNamesThePortalWhoseKeysAreRead) {
  struct Case {
    const char* file;  // nullptr: no portal.txt
    const char* portal;
    const char* link;  // what the logo button starts
  } cases[] = {
      {nullptr, "OMBRIX", "\"https://portal.example.com/halvane\""},
      {"Portal ACME\n", "ACME", "\"https://acme.example.com/\""},
      // "Portal=ACME" is one token, a key of its own: there is no "Portal".
      {"Portal=ACME\n", "OMBRIX", "\"https://portal.example.com/halvane\""},
      {"Vendor ACME\n", "OMBRIX", "\"https://portal.example.com/halvane\""},
  };
  logo("acme_small", Point{60, 20});
  logo("logo_ombrix_s", Point{60, 20});
  for (const Case& c : cases) {
    if (c.file) dev_.write_file(std::string(kFolder) + "portal.txt", c.file);
    about_.reset();
    form_.reset();
    load_forms("program",
               std::string(kLanguageText) + "ACME_LOGO_S acme_small\nACME_LOGO_URL https://acme.example.com/\n");
    open();
    EXPECT_EQ(narrow(about_->controls().portal), c.portal);
    dev_.write_file("\\.platform\\launch.log", "");
    about_->on_click(&about_->controls().logo_button, PointerEvent{});
    EXPECT_EQ(journal(), std::vector<std::string>{std::string("open\t\\Windows\\iexplore.exe\t") + c.link}) << c.portal;
  }
}

TEST_F(FormAboutTest, OnlyWebLinksStartTheBrowserQuoted) {
  struct Case {
    std::u16string link;
    bool started;
    const char* parameters;
  } cases[] = {
      {u"https://www.example.org/halvane", true, "\"https://www.example.org/halvane\""},
      {u"HTTP://Example.COM/a b", true, "\"HTTP://Example.COM/a b\""},
      {u"https://example.com/\" -new", true, "\"https://example.com/ -new\""},
      {u"OMBRIX_URL", false, nullptr},  // a language file without the key
      {u"file:///Windows/secret.txt", false, nullptr},
      {u"http:/", false, nullptr},
      {u"", false, nullptr},
  };
  for (const Case& c : cases) {
    dev_.write_file("\\.platform\\launch.log", "");
    open_url(c.link);
    const std::vector<std::string> want =
        c.started ? std::vector<std::string>{std::string("open\t\\Windows\\iexplore.exe\t") + c.parameters}
                  : std::vector<std::string>{};
    EXPECT_EQ(journal(), want) << narrow(c.link);
  }
}

TEST_F(FormAboutTest, TheMakerButtonOpensTheMakersLinkOrNothingWithoutTheKey) {
  struct Case {
    const char* language;
    std::vector<std::string> journal;
  } cases[] = {
      {kLanguageText, {"open\t\\Windows\\iexplore.exe\t\"https://www.example.org/halvane\""}},
      {"groupPrograms Programs\n", {}},
  };
  for (const Case& c : cases) {
    about_.reset();
    form_.reset();
    load_forms("program", c.language);
    open();
    dev_.write_file("\\.platform\\launch.log", "");
    about_->on_click(&about_->controls().maker_button, PointerEvent{});
    EXPECT_EQ(journal(), c.journal);
  }
}

// The device's browser shows the "Web site" link it was given; its back key closes it.
TEST_F(FormAboutTest, TheWebSiteLinkShowsTheBrowser) {
  ASSERT_TRUE(ht::provide_shell_defaults());
  open();
  about_->on_click(&about_->controls().maker_button, PointerEvent{});
  HWND browser = nullptr;
  for (int i = 0; i < 500 && !browser; ++i) {
    ht::run_until_idle();
    browser = FindWindowW(u"DocumentView", u"www.example.org");
    if (!browser) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(ht::run_program_pumping(HALVANE_DEVICE_TOOL, {"key", "back"}));
  for (int i = 0; i < 500 && FindWindowW(u"DocumentView", nullptr); ++i) {
    ht::run_until_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(FindWindowW(u"DocumentView", nullptr), nullptr);
}

TEST_F(FormAboutTest, CloseAndExitEndOnlyTheForm) {
  for (const char* name : {"btnClose", "btnExit"}) {
    open();
    const FormAbout::Controls& controls = about_->controls();
    const Control& button = std::string(name) == "btnClose" ? controls.close_button : controls.exit_button;
    // Handled by the form's modal loop, which the tap ends.
    POINT p{middle(button).x, middle(button).y};
    ClientToScreen(about_->get_window(), &p);
    ht::tap(p.x, p.y);
    loop_test::Steps watchdog(3000);
    about_->do_modal();
    EXPECT_FALSE(watchdog.timed_out()) << name;
    about_.reset();
    ht::run_until_idle();
    EXPECT_TRUE(IsWindow(form_->get_window())) << name;
    EXPECT_TRUE(IsWindowVisible(form_->get_window())) << name;
  }
}

// On a Smartphone the logo shows but is no button.
class FormAboutSmartphone : public FormAboutTest {
 public:
  FormAboutSmartphone() : FormAboutTest(kSmartphone) {}
  void TestBody() override {}
  int run() {
    SetUp();
    logo("logo_ombrix_s", Point{60, 20});
    logo("logo_ombrix_m", Point{120, 40});  // larger than the 100 x 30 logo control here
    about_.reset();
    form_.reset();
    load_forms();
    open();
    const FormAbout::Controls& controls = about_->controls();
    int faults = 0;
    if (!controls.logo.is_visible()) std::printf("the logo is hidden\n"), ++faults;
    if (controls.logo.picture().size() != Point{60, 20}) std::printf("not the small logo\n"), ++faults;
    if (controls.logo_button.is_visible()) std::printf("the logo button shows\n"), ++faults;
    about_.reset();
    TearDown();
    return faults;
  }
};

TEST(FormAboutOnSmartphone, TheLogoIsNoButton) {
  expect_no_faults_in_child(
      true, [] { return FormAboutSmartphone(); }, [](FormAboutSmartphone& test) { return test.run(); },
      "the About form on a Smartphone");
}

}  // namespace
