// A gallery of buttons in four looks, a wrapped frame with an ellipsis and a shrunk picture,
// painted by its form window, taken with `device shot` and compared with its golden image
// (tests/data/controls_screen/gallery_<width>x<height>.png) on a Pocket PC and a Smartphone.
//
// Run with HALVANE_UPDATE_GOLDEN=1 to write the captures as the golden images instead; look at
// the new pictures before committing them.
#include "support/ButtonTestSupport.h"
#include "support/GoldenScreen.h"

#include <base/os/DeviceCaps.h>

#include <ui/controls/ControlFrame.h>
#include <ui/controls/ControlPicture.h>
#include <ui/controls/button/ControlActionButton.h>
#include <ui/forms/Form.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace ht = halvane_testing;

struct Screen {
  const char* conf;
  bool smartphone;
  Point size;
};

class ControlsScreenTest : public skin_test::SkinFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  ControlsScreenTest() : SkinFixture(GetParam().conf) {}
  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    if (is_smartphone() != GetParam().smartphone) GTEST_SKIP() << "an earlier test fixed the device kind";
    button_test::draw_pictures(dev_);
  }
};

TEST_P(ControlsScreenTest, TheGalleryOnTheScreenMatchesItsGoldenImage) {
  const Point screen = GetParam().size;
  Point bar, work;
  get_work_area(bar, work, true);
  Properties properties;
  ASSERT_TRUE(properties.load(install("controls_buttons"), u"", screen, work));

  Form form(nullptr, properties, u"FormGallery", nullptr);
  ControlActionButton normal(form, u"btnGalleryNormal", Control::kKindNamed);
  ControlActionButton focus(form, u"btnGalleryFocus", Control::kKindNamed);
  ControlActionButton disabled(form, u"btnGalleryDisabled", Control::kKindNamed);
  ControlActionButton pressed(form, u"btnGalleryPressed", Control::kKindNamed);
  ControlFrame frame(form, u"frmGallery", Control::kKindNamed);
  ControlPicture picture(form, u"picGallery", Control::kKindNamed);
  ht::run_until_idle();
  form.set_active(true);
  focus.set_focus();
  disabled.set_enabled(false);
  pressed.on_key_down(kKeyEnter);
  ht::run_until_idle();
  ASSERT_TRUE(focus.is_focused());
  ASSERT_GT(frame.lines().size(), 2u);  // more than the two that fit
  form.invalidate_all();
  UpdateWindow(form.get_window());
  ht::run_until_idle();
  RECT window{};
  GetWindowRect(form.get_window(), &window);

  const std::string name = std::to_string(screen.x) + "x" + std::to_string(screen.y);
  const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/controls_screen/gallery_" + name + ".png";
  const std::string shot_path = dev_.host_path("\\temp\\shot.png");
  ASSERT_TRUE(golden_screen::take(shot_path));
  ht::ScreenShot shot, golden;
  ASSERT_TRUE(golden_screen::load(shot_path, golden_path, screen.x, screen.y, &shot, &golden));

  // Pictures and fills match exactly. Text comes from the host's FreeType, whose releases may
  // grade anti-aliased edges a little differently: inside the text boxes one pixel in 200 may
  // differ clearly. The task bar's title is the system's, not ours, and is left out.
  std::vector<RECT> text_boxes;
  for (const Control* c : std::initializer_list<const Control*>{&normal, &focus, &disabled, &pressed, &frame}) {
    text_boxes.push_back(RECT{window.left + c->position().x, window.top + c->position().y,
                              window.left + c->position().x + c->size().x, window.top + c->position().y + c->size().y});
  }
  golden_screen::expect_same(shot, golden, RECT{0, bar.y, shot.width, shot.height}, text_boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ControlsScreenTest,
    ::testing::Values(Screen{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", false, {240, 320}},
                      Screen{"platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", true, {176, 220}}),
    [](const ::testing::TestParamInfo<Screen>& info) {
      return info.param.smartphone ? std::string("Smartphone") : std::string("PocketPc");
    });

}  // namespace
