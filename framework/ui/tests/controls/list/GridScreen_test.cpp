// A grid on the screen: a header row, two columns, a selected and a highlighted row and the
// vertical scroll bar, painted by its form window, taken with `device shot` and compared with
// its golden image (tests/data/screen/grid_<width>x<height>.png) on a Pocket PC and on a
// Smartphone.
//
// Run with HALVANE_UPDATE_GOLDEN=1 to write the captures as the golden images instead; look at
// the new pictures before committing them.
#include "GridTestSupport.h"
#include "support/GoldenScreen.h"

#include <base/os/DeviceCaps.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using grid_test::ListGrid;
namespace ht = halvane_testing;

struct Screen {
  const char* conf;
  bool smartphone;
  Point size;
};

class GridScreenTest : public grid_test::GridFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  GridScreenTest() : GridFixture(GetParam().conf, GetParam().size, Point{}) {}
  void SetUp() override {
    GridFixture::SetUp();
    if (is_smartphone() != GetParam().smartphone) GTEST_SKIP() << "an earlier test fixed the device kind";
  }
};

TEST_P(GridScreenTest, TheGridOnTheScreenMatchesItsGoldenImage) {
  // Twelve rows under the header, five of them showing: the bar shows where they are.
  ListGrid grid(*form_, u"gdList", &journal_, 12, {40, -1}, 20);
  grid.set_focus();
  grid.set_index(3);
  grid.vertical_bar().set_position(1);
  grid.set_highlight(0, 4);
  ht::run_until_idle();
  ASSERT_TRUE(grid.vertical_bar().is_visible());
  ASSERT_EQ(grid.first_visible_row(), 1);
  form_->invalidate_all();
  UpdateWindow(form_->get_window());
  ht::run_until_idle();
  RECT window{};
  GetWindowRect(form_->get_window(), &window);

  const std::string name = std::to_string(screen_.x) + "x" + std::to_string(screen_.y);
  const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/screen/grid_" + name + ".png";
  const std::string shot_path = dev_.host_path("\\temp\\shot.png");
  ASSERT_TRUE(golden_screen::take(shot_path));
  ht::ScreenShot shot, golden;
  ASSERT_TRUE(golden_screen::load(shot_path, golden_path, screen_.x, screen_.y, &shot, &golden));
  // The text lies in the cell area; the rest is pictures.
  const Point area = grid.painter().position(), extent = grid.painter().size();
  golden_screen::expect_same(shot, golden, window,
                             {RECT{window.left + area.x, window.top + area.y, window.left + area.x + extent.x,
                                   window.top + area.y + extent.y}});
}

INSTANTIATE_TEST_SUITE_P(
    Screens, GridScreenTest,
    ::testing::Values(Screen{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", false, {240, 320}},
                      Screen{"platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", true, {176, 220}}),
    [](const ::testing::TestParamInfo<Screen>& info) {
      return info.param.smartphone ? std::string("Smartphone") : std::string("PocketPc");
    });

}  // namespace
