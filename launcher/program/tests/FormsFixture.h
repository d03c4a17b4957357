// The program's test skin with a language file, on a device whose control panel answers, and
// the skin's plain form in front to open the add-items and about forms from.
#pragma once

#include "ProgramFixture.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <string>

namespace program_test {

inline const char kLanguage[] = "\\Program Files\\Halvane\\English.lng";
inline const char kLanguageText[] =
    "captionMain Halvane\n"
    "captionApplications Add items\n"
    "captionBackground Background\n"
    "captionAbout About\n"
    "groupPrograms Programs\n"
    "groupDocuments Documents\n"
    "groupIndicators Indicators\n"
    "groupSettings Settings\n"
    "OMBRIX_LOGO_S logo_ombrix_s\n"
    "OMBRIX_LOGO_M logo_ombrix_m\n"
    "OMBRIX_LOGO_URL https://portal.example.com/halvane\n"
    "OMBRIX_URL https://www.example.org/halvane\n";

class FormsFixture : public ProgramFixture {
 protected:
  explicit FormsFixture(const std::string& conf = kPocketPc) : ProgramFixture(conf) {}

  void SetUp() override {
    ProgramFixture::SetUp();
    ASSERT_TRUE(halvane_testing::provide_shell_defaults());
    dev_.write_file(kLanguage, kLanguageText);
  }
  // The skin with the language, and its plain form in front.
  void load_forms(const std::string& skin = "program", const std::string& language = kLanguageText) {
    dev_.write_file(kLanguage, language);
    ASSERT_TRUE(properties_.load(install(skin), u"\\Program Files\\Halvane\\English.lng", screen_size(), Point{0, 0}));
    make_form(u"FormHost");
  }
  // A control's middle in the form's coordinates.
  static Point middle(const Control& control) {
    return control.position() + Point{control.size().x / 2, control.size().y / 2};
  }
  // Shows a form in front, as its modal loop would.
  static void bring_up(Form& form) {
    ShowWindow(form.get_window(), SW_SHOW);
    SetForegroundWindow(form.get_window());
    form.set_active(true);
    halvane_testing::run_until_idle();
  }
  // A tap at a point of `form`.
  static void tap_on(Form& form, Point point) {
    POINT p{point.x, point.y};
    ClientToScreen(form.get_window(), &p);
    halvane_testing::tap(p.x, p.y);
    gallery_test::pump_input();
  }
};

}  // namespace program_test
