// Switching between the shipped user skins and between languages from the main form's menu on
// a running program: every open form shows the new skin at once, and the choice is what the
// next start reads. Each device kind runs in a child process of its own.
#include "DeviceKindChild.h"
#include "FormsFixture.h"

#include <program/FormAbout.h>
#include <program/FormMain.h>

#include <base/io/Registry.h>
#include <base/os/DeviceCaps.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

const char kSkinFolder[] = "\\Program Files\\Halvane\\skin\\";
const char kFrenchFile[] = "\\Program Files\\Halvane\\Français.lng";
const char16_t kMenuTexts[] = u"mitApps Add items\nmitMenu Menu\nbtnClose Close\n";
const char16_t kFrenchTexts[] = u"mitApps Ajouter\nmitMenu Menu\nbtnClose Fermer\n";
// The forms' paper in each skin, at a point no control covers.
constexpr uint32_t kAuroraPaper = 0xF1F4F8;
constexpr uint32_t kSlatePaper = 0x1F242A;

class Switch : public FormsFixture {
 public:
  explicit Switch(const std::string& conf) : FormsFixture(conf) {}
  void TestBody() override {}

  // The colour the screen shows at a point of `form`.
  uint32_t colour_at(Form& form, Point point) {
    POINT p{point.x, point.y};
    ClientToScreen(form.get_window(), &p);
    const std::string shot = dev_.host_path("\\shot.png");
    ht::ScreenShot picture;
    if (!ht::save_screen_png(shot) || !ht::load_png(shot, &picture)) return 0xFFFFFFFF;
    return picture.at(p.x, p.y) & 0xFFFFFF;
  }
  void start(Properties& properties) {
    model_ = std::make_unique<LauncherModel>();
    ASSERT_TRUE(
        properties.load(model_->settings().get_skin(), model_->settings().get_language(), screen_size(), Point{0, 0}));
    main_ = std::make_unique<FormMain>(properties);
    bring_up(*main_);
  }

  // The number of faults, each printed.
  int run() {
    SetUp();
    for (const char* skin : {"Aurora.skin", "Slate.skin"}) {
      std::filesystem::create_directories(dev_.host_path(kSkinFolder));
      std::filesystem::copy_file(std::string(HALVANE_PROGRAM_FOLDER) + "/skin/" + skin,
                                 dev_.host_path(kSkinFolder + std::string(skin)));
    }
    std::u16string english(kLanguageText, kLanguageText + sizeof kLanguageText - 1);
    dev_.write_file(kLanguage, skin_test::utf16_file(english + kMenuTexts));
    dev_.write_file(kFrenchFile, skin_test::utf16_file(english + kFrenchTexts));
    dev_.write_file(kLaunchIni, launch_ini(numbered_items(3), 4, false));
    int faults = 0;
    auto check = [&](bool ok, const char* what) {
      if (!ok) std::printf("%s\n", what), ++faults;
    };

    // The first start: no settings.ini, so the first skin in name order, and English.
    Properties properties;
    start(properties);
    check(properties.skin_path().find(u"Aurora.skin") != std::u16string::npos, "the first start does not show Aurora");
    auto about = std::make_unique<FormAbout>(main_.get(), properties, u"FormAbout", u"Halvane v1.21");
    bring_up(*about);
    check(colour_at(*main_, Point{1, 1}) == kAuroraPaper, "the main form is not on Aurora's paper");
    check(colour_at(*about, Point{1, 1}) == kAuroraPaper, "the about form is not on Aurora's paper");

    // Slate from the menu: both open forms show it at once.
    main_->on_command(u"mitSkinSlate.skin");
    ht::run_until_idle();
    check(colour_at(*main_, Point{1, 1}) == kSlatePaper, "the main form did not change to Slate");
    check(colour_at(*about, Point{1, 1}) == kSlatePaper, "the open about form did not change to Slate");

    // French from the menu: the menu and the open forms' texts follow, and the Today plug-in is
    // told through the registry which language file to read.
    main_->on_command(u"mitLanguageFrançais.lng");
    ht::run_until_idle();
    check(main_->apps_entry().text() == u"Ajouter", "the menu is not in French");
    check(about->controls().close_button.get_text() == u"Fermer", "the open about form is not in French");
    std::u16string language;
    registry_read_string(u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane", u"Language", language);
    check(language.find(u"Français.lng") != std::u16string::npos, "the registry does not name Français.lng");

    // The next start reads both choices back.
    about.reset();
    main_.reset();
    model_.reset();
    Properties again;
    start(again);
    check(again.skin_path().find(u"Slate.skin") != std::u16string::npos, "the next start does not show Slate");
    check(colour_at(*main_, Point{1, 1}) == kSlatePaper, "the next start is not on Slate's paper");
    check(main_->apps_entry().text() == u"Ajouter", "the next start is not in French");
    main_.reset();
    model_.reset();
    TearDown();
    return faults;
  }

  std::unique_ptr<FormMain> main_;
};

struct Screen {
  const char* conf;
  bool smartphone;
  const char* name;
};

class UserSkinsSwitchTest : public ::testing::TestWithParam<Screen> {};

TEST_P(UserSkinsSwitchTest, SkinAndLanguageChangeEveryOpenFormAndLastToTheNextStart) {
  const Screen& s = GetParam();
  expect_no_faults_in_child(
      s.smartphone, [&] { return Switch(s.conf); }, [](Switch& scene) { return scene.run(); }, s.name, 120000);
}

INSTANTIATE_TEST_SUITE_P(Screens, UserSkinsSwitchTest,
                         ::testing::Values(Screen{kPocketPc, false, "ppc_240x320"},
                                           Screen{kSmartphone, true, "sp_176x220"}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
