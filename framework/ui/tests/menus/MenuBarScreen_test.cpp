// End to end through the device's own input: on a Smartphone the right soft key (`device key
// softkey2`) opens the form's menu, on a Pocket PC a tap (`device tap`) on the command bar's
// button opens its pop-up; the screen is taken with `device shot` while the menu is open and
// compared with its golden image (tests/data/screen/menubar_<device>.png); an entry chosen with
// the keys then reaches the form as a command.
//
// Run with HALVANE_UPDATE_GOLDEN=1 to write the captures as the golden images instead; look at
// the new pictures before committing them.
#include "support/GoldenScreen.h"
#include "support/MenuBarTestSupport.h"

#include <ui/menus/MenuManagerImplPocket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using menubar_test::Journal;
using menubar_test::MenuForm;

struct Device {
  const char* name;
  const char* conf;
  Point screen;
};

class MenuBarScreenTest : public menubar_test::MenuBarFixture, public ::testing::WithParamInterface<Device> {
 protected:
  MenuBarScreenTest() : MenuBarFixture(GetParam().conf, GetParam().screen) {}
  void SetUp() override {
    MenuBarFixture::SetUp();
    if (IsSkipped()) return;
    const bool wants_smartphone = std::string(GetParam().conf).find("SmartPhone") != std::string::npos;
    if (is_smartphone() != wants_smartphone) GTEST_SKIP() << "an earlier test fixed the device kind";
  }
};

TEST_P(MenuBarScreenTest, TheMenuOpensFromTheDevicesInputAndItsEntryReachesTheFormAsACommand) {
  MenuForm form(properties_, &journal_);
  ControlMenuMainImpl menu(form, u"menu", Control::kKindCode);
  ControlMenuItem apps(form, u"mitApps", u"Apps", 0, u"#smartphone_ok#");
  ControlMenuPopup popup(form, u"mitMenu", u"Menu", 1, u"#smartphone_menu#");
  SetForegroundWindow(form.get_window());
  settle();

  const std::string shot_path = dev_.host_path("\\temp\\shot.png");
  bool shot_taken = false;
  {
    // Inside the menu's loop: the screen, then the second entry chosen with the keys (on a
    // Smartphone the first entry starts lit, on a Pocket PC none does).
    menubar_test::MenuDriver driver([&] {
      shot_taken = halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"shot", shot_path});
      halvane_testing::press_key(nullptr, VK_DOWN);
      if (!is_smartphone()) halvane_testing::press_key(nullptr, VK_DOWN);
      halvane_testing::press_key(nullptr, VK_RETURN);
    });
    bool input_taken = false;
    if (is_smartphone()) {
      input_taken = halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"key", "softkey2"});
    } else {
      // The "Menu" button of the command bar, the second one.
      const HWND bar = dynamic_cast<MenuManagerImplPocket&>(*form.window_object().get_menu_manager()).bar_window();
      ASSERT_NE(bar, nullptr);
      RECT button{};
      ASSERT_TRUE(
          SendMessageW(bar, TB_GETRECT, MenuManagerImplPocket::kFirstCommand + 1, reinterpret_cast<LPARAM>(&button)));
      POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
      ClientToScreen(bar, &centre);
      input_taken = halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL,
                                                         {"tap", std::to_string(centre.x), std::to_string(centre.y)});
    }
    settle();
    EXPECT_TRUE(input_taken);
    EXPECT_TRUE(driver.ran);
    EXPECT_FALSE(driver.gave_up);
    EXPECT_TRUE(shot_taken);
  }
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "command mitTwo"), 1);
  EXPECT_EQ(
      std::count_if(journal_.begin(), journal_.end(), [](const std::string& e) { return e.rfind("command", 0) == 0; }),
      1);

  const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/screen/menubar_" + GetParam().name + ".png";
  halvane_testing::ScreenShot shot, golden;
  ASSERT_TRUE(golden_screen::load(shot_path, golden_path, GetParam().screen.x, GetParam().screen.y, &shot, &golden));
  // The texts come from the host's FreeType, whose releases may grade a glyph's anti-aliased
  // edges a little differently; a menu in another place or of another size differs in thousands.
  int wrong = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      wrong += halvane_testing::channel_distance(shot.at(x, y), golden.at(x, y)) > 0x30;
  EXPECT_LE(wrong * 400, shot.width * shot.height) << wrong;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, MenuBarScreenTest,
    ::testing::Values(
        Device{"smartphone_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", {176, 220}},
        Device{"pocketpc_240x320", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", {240, 320}}),
    [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
