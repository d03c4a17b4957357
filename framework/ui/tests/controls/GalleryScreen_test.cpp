// The gallery: one form holding every kind of control (buttons in their looks, check boxes, a
// spin, a picture, a wrapping frame, a panel built from a template with automatic controls, a
// scroll bar), painted by its form window, taken with `device shot` and compared with its
// golden image (tests/data/screen/gallery_<width>x<height>.png) on a Pocket PC at scale 1 and 2
// and on a Smartphone; and on the Smartphone every control that takes the focus reached and
// worked with the keys alone.
//
// Run with HALVANE_UPDATE_GOLDEN=1 to write the captures as the golden images instead; look at
// the new pictures before committing them.
#include "support/FormsTestSupport.h"
#include "support/GalleryTestSupport.h"
#include "support/GoldenScreen.h"
#include "support/MenuBarTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/controls/ControlFrame.h>
#include <ui/controls/ControlPanel.h>
#include <ui/controls/ControlPicture.h>
#include <ui/controls/ControlScrollBar.h>
#include <ui/controls/ControlSpin.h>
#include <ui/controls/button/ControlActionButton.h>
#include <ui/controls/button/ControlCheckBox.h>
#include <ui/core/AutomaticControls.h>
#include <ui/forms/Form.h>
#include <ui/menus/ControlMenuMainImpl.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuRegistry.h>

#include <platform/shell.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using form_test::Journal;
using form_test::narrow;
namespace ht = halvane_testing;

class GalleryForm : public forms_test::LoggingForm {
 public:
  GalleryForm(Properties& properties, Journal* journal)
      : LoggingForm(nullptr, properties, u"FormGallery", journal), journal_(journal) {}
  void on_change(Control* sender) override { journal_->push_back("form: change " + narrow(sender->name())); }
  void on_selection_changed(Control* sender) override {
    journal_->push_back("form: selection " + narrow(sender->name()));
  }

 private:
  Journal* journal_;
};

// Every control of the gallery, built as the program builds its forms.
struct Gallery {
  Gallery(Properties& properties, Journal* journal)
      : form(properties, journal),
        menu(form, u"menu", Control::kKindCode),
        open(form, u"btnOpen", Control::kKindNamed),
        focus(form, u"btnFocus", Control::kKindNamed),
        off(form, u"btnOff", Control::kKindNamed),
        down(form, u"btnDown", Control::kKindNamed),
        sound(form, u"chkSound", Control::kKindNamed),
        large(form, u"chkLarge", Control::kKindNamed),
        spin(form, u"spinGap", Control::kKindNamed, 0, 59),
        picture(form, u"picGallery", Control::kKindNamed),
        frame(form, u"frmGallery", Control::kKindNamed),
        panel(form, u"panelInfo", Control::kKindNamed),
        bar(form, u"scrGallery", Control::kKindNamed) {
    // A scroll bar is a part of the control that scrolls, never a stop of the focus itself.
    bar.set_want_focus(false);
    bar.set_range(0, 100);
    bar.set_page(25);
    bar.set_position(50);
  }

  GalleryForm form;
  ControlMenuMainImpl menu;
  ControlActionButton open, focus, off, down;
  ControlCheckBox sound, large;
  ControlSpin spin;
  ControlPicture picture;
  ControlFrame frame;
  ControlPanel panel;
  ControlScrollBar bar;
};

class GalleryFixture : public skin_test::SkinFixture {
 protected:
  GalleryFixture(const char* conf, bool smartphone, Point screen)
      : SkinFixture(conf), smartphone_(smartphone), screen_(screen) {}
  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    if (is_smartphone() != smartphone_) GTEST_SKIP() << "an earlier test fixed the device kind";
    factory_ = automatic_control_factory();
    set_automatic_control_factory(create_automatic_control);
    gallery_test::draw_pictures(dev_);
    get_work_area(bar_, work_, true);
    ASSERT_TRUE(properties_.load(install("gallery"), u"", screen_, work_));
    gallery_ = std::make_unique<Gallery>(properties_, &journal_);
    SetForegroundWindow(gallery_->form.get_window());
    ht::run_until_idle();
    gallery_->form.set_active(true);
    ht::run_until_idle();
  }
  void TearDown() override {
    gallery_.reset();
    set_automatic_control_factory(factory_);
    SkinFixture::TearDown();
  }

  bool smartphone_;
  Point screen_;
  Point bar_, work_;
  Properties properties_;
  Journal journal_;
  std::unique_ptr<Gallery> gallery_;
  // Put back for the tests after this one.
  AutomaticControlFactory factory_ = automatic_control_factory();
};

struct Screen {
  const char* conf;
  bool smartphone;
  Point size;
};

class GalleryScreenTest : public GalleryFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  GalleryScreenTest() : GalleryFixture(GetParam().conf, GetParam().smartphone, GetParam().size) {}
};

TEST_P(GalleryScreenTest, TheGalleryOnTheScreenMatchesItsGoldenImage) {
  Gallery& g = *gallery_;
  // Every look at once: a pressed and a disabled button, a checked box and, on the Pocket PC a
  // focused button, on the Smartphone the spin focused with its second digit next to type.
  g.off.set_enabled(false);
  g.down.on_key_down(kKeyEnter);
  g.spin.set_value(7);
  if (smartphone_) {
    g.spin.set_focus();
    g.spin.on_key_down(static_cast<KeyCode>(kKey0 + 1));
  } else {
    g.focus.set_focus();
  }
  ht::run_until_idle();
  ASSERT_TRUE(g.sound.is_checked());
  ASSERT_EQ(g.panel.inner().controls().size(), 2u);  // its automatic picture and frame
  ASSERT_GT(g.frame.lines().size(), 2u);             // more than the two that fit
  g.form.invalidate_all();
  UpdateWindow(g.form.get_window());
  ht::run_until_idle();
  RECT window{};
  GetWindowRect(g.form.get_window(), &window);

  const std::string name = std::to_string(screen_.x) + "x" + std::to_string(screen_.y);
  const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/screen/gallery_" + name + ".png";
  const std::string shot_path = dev_.host_path("\\temp\\shot.png");
  ASSERT_TRUE(golden_screen::take(shot_path));
  ht::ScreenShot shot, golden;
  ASSERT_TRUE(golden_screen::load(shot_path, golden_path, screen_.x, screen_.y, &shot, &golden));

  // Pictures and fills match exactly. Text comes from the host's FreeType, whose releases may
  // grade anti-aliased edges a little differently: inside the boxes that hold text one pixel in
  // 200 may differ clearly. The task bar and the soft keys are the system's, not ours.
  std::vector<RECT> text_boxes;
  const Control* with_text[] = {&g.open,  &g.focus,        &g.off,   &g.down, &g.sound,
                                &g.large, &g.spin.field(), &g.frame, &g.panel};
  for (const Control* c : with_text) {
    text_boxes.push_back(RECT{window.left + c->position().x, window.top + c->position().y,
                              window.left + c->position().x + c->size().x, window.top + c->position().y + c->size().y});
  }
  golden_screen::expect_same(shot, golden, window, text_boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, GalleryScreenTest,
    ::testing::Values(Screen{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", false, {240, 320}},
                      Screen{"platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n", false, {480, 640}},
                      Screen{"platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", true, {176, 220}}),
    [](const ::testing::TestParamInfo<Screen>& info) {
      return info.param.smartphone
                 ? std::string("Smartphone")
                 : "PocketPc" + std::to_string(info.param.size.x) + "x" + std::to_string(info.param.size.y);
    });

class SmartphoneGalleryTest : public GalleryFixture {
 protected:
  SmartphoneGalleryTest()
      : GalleryFixture("platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", true, {176, 220}) {}
};

TEST_F(SmartphoneGalleryTest, EveryControlIsReachedAndWorkedWithTheKeysAlone) {
  Gallery& g = *gallery_;
  // Down walks the focus through every control that takes it, and round again.
  std::set<const Control*> reached;
  const Control* first = g.form.get_focused();
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 12; ++i) {
    reached.insert(g.form.get_focused());
    ht::press_key(nullptr, VK_DOWN);
    ht::run_until_idle();
  }
  const std::set<const Control*> focusable{&g.open, &g.focus, &g.off, &g.down, &g.sound, &g.spin, &g.panel};
  EXPECT_EQ(reached, focusable);
  // The Smartphone's check box without a drawn face is the right soft key's entry.
  EXPECT_FALSE(g.large.wants_focus());

  auto focus_with_keys = [&](const Control& target) {
    for (int i = 0; i < 12 && g.form.get_focused() != &target; ++i) {
      ht::press_key(nullptr, VK_DOWN);
      ht::run_until_idle();
    }
    ASSERT_EQ(g.form.get_focused(), &target);
  };
  // Buttons and the drawn check box: the action key.
  for (const ControlActionButton* b : {&g.open, &g.focus, &g.off, &g.down}) {
    focus_with_keys(*b);
    journal_.clear();
    ht::press_key(nullptr, VK_RETURN);
    ht::run_until_idle();
    EXPECT_EQ(journal_, (Journal{"form: click " + narrow(b->name())})) << narrow(b->name());
  }
  focus_with_keys(g.sound);
  journal_.clear();
  ht::press_key(nullptr, VK_RETURN);
  ht::run_until_idle();
  EXPECT_FALSE(g.sound.is_checked());
  EXPECT_EQ(journal_, (Journal{"form: selection chkSound", "form: click chkSound"}));

  // The spin: Right and Left step, digits type.
  focus_with_keys(g.spin);
  journal_.clear();
  ht::press_key(nullptr, VK_RIGHT);
  ht::press_key(nullptr, VK_RIGHT);
  ht::press_key(nullptr, VK_LEFT);
  ht::run_until_idle();
  EXPECT_EQ(g.spin.get_value(), 1);
  ht::press_key(nullptr, '4');
  ht::press_key(nullptr, '5');
  ht::run_until_idle();
  EXPECT_EQ(g.spin.get_value(), 45);
  EXPECT_EQ(journal_, Journal(5, "form: change spinGap"));

  // The soft-key check box: the right key, then the action key on its entry if a menu opens.
  journal_.clear();
  {
    menubar_test::MenuDriver driver([] { ht::press_key(nullptr, VK_RETURN); });
    ht::press_key(nullptr, VK_TSOFT2);
    ht::run_until_idle();
  }
  ht::run_until_idle();
  EXPECT_TRUE(g.large.is_checked());
  EXPECT_EQ(narrow(g.large.get_text()), "Large");
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "form: click chkLarge"), 1);
  MenuItem root;
  g.form.menu_registry().build_right_menu(root);
  const MenuItem& entry = root.children.empty() ? root : root.children[0];
  EXPECT_EQ(narrow(entry.id), "chkLarge");
  EXPECT_TRUE(entry.checked);
}

}  // namespace
