// An open drop-down on the screen: a combo box with its pop-up list open over its form, taken
// with `device shot` from inside the pop-up's loop and compared with its golden image
// (tests/data/screen/dropdown_<width>x<height>.png) on a Pocket PC and on a Smartphone.
//
// Run with HALVANE_UPDATE_GOLDEN=1 to write the captures as the golden images instead; look at
// the new pictures before committing them.
#include "DropdownTestSupport.h"
#include "support/GoldenScreen.h"

#include <ui/controls/button/ControlActionButton.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dropdown_test;
namespace ht = halvane_testing;

struct Screen {
  const char* conf;
  bool smartphone;
  Point size;
};

class DropdownScreenTest : public DropdownFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  DropdownScreenTest() : DropdownFixture(GetParam().conf, GetParam().smartphone, GetParam().size) {}
};

TEST_P(DropdownScreenTest, AnOpenComboBoxMatchesItsGoldenImage) {
  // The list has one row more than fits, so its scroll bar shows; the second row is current.
  TestCombo order(*form_, u"comboOrder", Control::kKindNamed);
  order.items() = {u"Name", u"Date", u"Size", u"Type"};
  order.set_current(1);
  ControlComboBox tall(*form_, u"comboTall", Control::kKindNamed);
  tall.items() = {u"Small", u"Large"};
  tall.set_current(0);
  ControlActionButton other(*form_, u"btnOther", Control::kKindNamed);
  form_->invalidate_all();
  ht::run_until_idle();

  // The shot may take longer than the usual watchdog allows.
  Steps steps(60000);
  bool shot_taken = false;
  order.on_open = [&](ControlDropdown::DropdownForm& popup) {
    steps.then([&] {
      UpdateWindow(form_->get_window());
      UpdateWindow(popup.get_window());
      ht::run_until_idle();
      RECT window{}, list{};
      GetWindowRect(form_->get_window(), &window);
      GetWindowRect(popup.get_window(), &list);
      const std::string name = std::to_string(screen_.x) + "x" + std::to_string(screen_.y);
      const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/screen/dropdown_" + name + ".png";
      const std::string shot_path = dev_.host_path("\\temp\\shot.png");
      shot_taken = golden_screen::take(shot_path);
      ht::ScreenShot shot, golden;
      if (shot_taken && golden_screen::load(shot_path, golden_path, screen_.x, screen_.y, &shot, &golden)) {
        std::vector<RECT> text_boxes{list};
        const Control* with_text[] = {&order.edit(), &tall.edit(), &other};
        for (const Control* c : with_text) {
          text_boxes.push_back(RECT{window.left + c->position().x, window.top + c->position().y,
                                    window.left + c->position().x + c->size().x,
                                    window.top + c->position().y + c->size().y});
        }
        golden_screen::expect_same(shot, golden, window, text_boxes);
      }
      popup.close();
    });
  };
  order.open_dropdown();
  EXPECT_FALSE(steps.timed_out());
  EXPECT_TRUE(shot_taken);
  EXPECT_EQ(order.get_current(), 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, DropdownScreenTest,
                         ::testing::Values(Screen{kPocketPc, false, {240, 320}}, Screen{kSmartphone, true, {176, 220}}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return info.param.smartphone ? std::string("Smartphone") : std::string("PocketPc");
                         });

}  // namespace
