// A form from a compiled skin, painted by its own window, taken from the screen with the device
// tool and compared with its golden image (tests/data/screen/form_<width>x<height>.png): once on
// a QVGA screen at scale 1 and once on a VGA screen, where the skin is drawn at scale 2.
//
// Run with HALVANE_UPDATE_GOLDEN=1 to write the captures as the golden images instead; look at
// the new pictures before committing them.
#include "support/GoldenScreen.h"
#include "support/SkinTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/core/Control.h>
#include <ui/forms/Form.h>
#include <ui/skin/Properties.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The background: 12 x 12 at scale 1, a dark outline, a lit top-left bevel and a shaded
// bottom-right one, and a pale middle with a line across that shows it was stretched.
uint32_t frame_pixel(int x, int y) {
  const int edge = std::min(std::min(x, y), std::min(11 - x, 11 - y));
  if (edge == 0) return 0x102030;
  if (edge < 4) return x + y < 11 ? 0xA8C0D8 : 0x587088;
  return y == 6 ? 0xD8D0C0 : 0xF0ECE0;
}
// The focus: 8 x 8 at scale 1, an orange ring of 3 around a yellow middle.
uint32_t focus_pixel(int x, int y) {
  const int edge = std::min(std::min(x, y), std::min(7 - x, 7 - y));
  return edge < 3 ? 0xF08020 : 0xFFE070;
}

// A control that fills its rectangle with the skin's "Fill" colour.
class Panel : public Control {
 public:
  Panel(Container& container, const std::u16string& name)
      : Control(container, name, kKindNamed), fill_(get_color(u"Fill", Color{})) {}
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override {
    fill_rect(canvas, position(), size(), fill_);
    Control::paint(canvas, clip_position, clip_size);
  }

 private:
  Color fill_;
};

// A control that writes the skin's "Caption" in its "Face" and "Ink", upright and centred.
class Label : public Control {
 public:
  Label(Container& container, const std::u16string& name)
      : Control(container, name, kKindNamed),
        caption_(get_string(u"Caption", u"")),
        ink_(get_color(u"Ink", Color{})),
        face_(get_font(u"Face", FontHandle())) {}
  void paint(CanvasHolder& canvas, Point, Point) override {
    face_.draw_text(canvas, ink_, caption_, position(), size(), 1, 1);
  }

 private:
  std::u16string caption_;
  Color ink_;
  FontHandle face_;
};

struct Screen {
  const char* conf;
  int scale;
};

class FormScreenTest : public skin_test::SkinFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  FormScreenTest() : SkinFixture(GetParam().conf) {}

  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    // The device kind is asked once per process (ctest runs each test in its own).
    if (is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
  }
};

TEST_P(FormScreenTest, TheFormOnTheScreenMatchesItsGoldenImage) {
  const int scale = GetParam().scale;
  const Point screen{240 * scale, 320 * scale};
  dev_.write_file("\\skins\\frame.bmp", skin_test::bmp(12, 12, frame_pixel));
  dev_.write_file("\\skins\\frame_x2.bmp",
                  skin_test::bmp(24, 24, [](int x, int y) { return frame_pixel(x / 2, y / 2); }));
  dev_.write_file("\\skins\\focus.bmp", skin_test::bmp(8, 8, focus_pixel));
  dev_.write_file("\\skins\\focus_x2.bmp",
                  skin_test::bmp(16, 16, [](int x, int y) { return focus_pixel(x / 2, y / 2); }));
  Point bar, work;
  get_work_area(bar, work, true);
  Properties properties;
  ASSERT_TRUE(properties.load(install("screen"), u"", screen, work));

  Form form(nullptr, properties, u"FormScreen", nullptr);
  Label title(form, u"title");
  Panel panel(form, u"panel"), corner(form, u"corner");
  Control chosen(form, u"chosen", Control::kKindNamed), plain(form, u"plain", Control::kKindNamed);
  halvane_testing::run_until_idle();
  form.set_active(true);
  halvane_testing::run_until_idle();
  chosen.set_focus();
  halvane_testing::run_until_idle();
  ASSERT_TRUE(chosen.is_focused());
  ASSERT_EQ(form.get_size(), (Point{200 * scale, 120 * scale}));
  form.invalidate_all();
  UpdateWindow(form.get_window());
  halvane_testing::run_until_idle();
  RECT window{};
  GetWindowRect(form.get_window(), &window);

  const std::string name = std::to_string(screen.x) + "x" + std::to_string(screen.y);
  const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/screen/form_" + name + ".png";
  // The screen as `device shot` takes it from the foreground program, which is this one.
  const std::string shot_path = dev_.host_path("\\temp\\shot.png");
  ASSERT_TRUE(golden_screen::take(shot_path));
  halvane_testing::ScreenShot shot, golden;
  ASSERT_TRUE(golden_screen::load(shot_path, golden_path, screen.x, screen.y, &shot, &golden));
  // Only the title holds text.
  const RECT title_box{window.left + title.position().x, window.top + title.position().y,
                       window.left + title.position().x + title.size().x,
                       window.top + title.position().y + title.size().y};
  golden_screen::expect_same(shot, golden, RECT{0, 0, shot.width, shot.height}, {title_box});
}

INSTANTIATE_TEST_SUITE_P(Screens, FormScreenTest,
                         ::testing::Values(Screen{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", 1},
                                           Screen{"platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n",
                                                  2}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return info.param.scale == 1 ? std::string("Qvga") : std::string("Vga");
                         });

}  // namespace
