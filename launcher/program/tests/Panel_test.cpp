// The program's panels on a form of the stand-in: Up and Down walk the panels' own controls
// and then on to the neighbouring panel, a button row's Left and Right stay in the row, and
// keys that nothing inside takes stop at the panel.
#include <program/Panel.h>

#include "support/FormsTestSupport.h"
#include "support/GalleryTestSupport.h"

#include <ui/controls/button/ControlActionButton.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

using form_test::narrow;
using forms_test::LoggingForm;
namespace ht = halvane_testing;

class PanelTest : public skin_test::SkinFixture {
 protected:
  PanelTest() : SkinFixture("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n") {}
  void SetUp() override {
    SkinFixture::SetUp();
    ASSERT_TRUE(properties_.load(install("panels"), u"", {240, 320}, {240, 268}));
    form_ = std::make_unique<LoggingForm>(nullptr, properties_, u"FormPanelTest", nullptr);
    top_ = std::make_unique<Panel>(*form_, u"pnlTop", Control::kKindNamed);
    row_ = std::make_unique<PanelButtonsBase>(*form_, u"pnlRow", Control::kKindNamed);
    bottom_ = std::make_unique<Panel>(*form_, u"pnlBottom", Control::kKindNamed);
    for (Panel* panel : {top_.get(), bottom_.get()})
      for (const char16_t* name : {u"btnFirst", u"btnSecond"}) add(panel->inner(), name);
    for (const char16_t* name : {u"btnOne", u"btnTwo", u"btnThree"}) add(row_->inner(), name);
    ShowWindow(form_->get_window(), SW_SHOW);
    SetForegroundWindow(form_->get_window());
    form_->set_active(true);
    top_->set_focus();
    ht::run_until_idle();
  }
  void TearDown() override {
    buttons_.clear();
    bottom_.reset();
    row_.reset();
    top_.reset();
    form_.reset();
    SkinFixture::TearDown();
  }
  void add(Container& inner, const char16_t* name) {
    buttons_.push_back(std::make_unique<ControlActionButton>(inner, name, Control::kKindNamed));
  }
  // "panel/button" of the focus.
  std::string focus() const {
    Control* panel = form_->get_focused();
    if (panel == nullptr) return "none";
    Control* inside = panel->get_container() ? panel->get_container()->get_focused() : nullptr;
    return narrow(panel->name()) + "/" + (inside ? narrow(inside->name()) : "none");
  }
  // A key as the device delivers it to the form in front.
  void press(unsigned virtual_key) {
    ht::press_key(nullptr, virtual_key);
    gallery_test::pump_input();
  }

  Properties properties_;
  std::unique_ptr<LoggingForm> form_;
  std::unique_ptr<Panel> top_;
  std::unique_ptr<PanelButtonsBase> row_;
  std::unique_ptr<Panel> bottom_;
  std::vector<std::unique_ptr<ControlActionButton>> buttons_;
};

TEST_F(PanelTest, UpAndDownWalkThePanelsControlsThenLeaveForTheNeighbouringPanel) {
  ASSERT_EQ(focus(), "pnlTop/btnFirst");
  struct Step {
    unsigned key;
    const char* focus;
  } steps[] = {
      {VK_DOWN, "pnlTop/btnSecond"},
      // The last control of the panel: the focus goes on to the next panel.
      {VK_DOWN, "pnlRow/btnOne"},
      {VK_RIGHT, "pnlRow/btnTwo"},
      {VK_RIGHT, "pnlRow/btnThree"},
      // The row wraps round within itself.
      {VK_RIGHT, "pnlRow/btnOne"},
      {VK_LEFT, "pnlRow/btnThree"},
      {VK_DOWN, "pnlBottom/btnFirst"},
      {VK_DOWN, "pnlBottom/btnSecond"},
      // The form wraps round too; each panel kept the control it wrapped round to.
      {VK_DOWN, "pnlTop/btnFirst"},
      // Up on the first control of a panel leaves for the previous panel.
      {VK_UP, "pnlBottom/btnFirst"},
      {VK_UP, "pnlRow/btnOne"},
      {VK_UP, "pnlTop/btnSecond"},
      {VK_UP, "pnlTop/btnFirst"},
  };
  for (const Step& step : steps) {
    press(step.key);
    EXPECT_EQ(focus(), step.focus) << "after key " << step.key;
  }
}

// A panel none of whose controls takes the focus (a Smartphone form's soft keys) is passed by:
// the focus never rests on a panel that shows nothing focused.
TEST_F(PanelTest, APanelWithNothingToFocusIsNoStop) {
  for (Control* button : row_->inner().controls()) button->set_want_focus(false);
  EXPECT_FALSE(row_->wants_focus());
  EXPECT_TRUE(top_->wants_focus());
  const unsigned keys[] = {VK_DOWN, VK_DOWN, VK_UP, VK_UP};
  // Each panel keeps the control it wrapped round to, as on every walk.
  const char* focus_after[] = {"pnlTop/btnSecond", "pnlBottom/btnFirst", "pnlTop/btnFirst", "pnlBottom/btnSecond"};
  for (size_t i = 0; i < std::size(keys); ++i) {
    press(keys[i]);
    EXPECT_EQ(focus(), focus_after[i]) << "step " << i;
  }
}

TEST_F(PanelTest, KeysThatNothingInsideTakesStopAtThePanel) {
  struct Case {
    Panel* panel;
    KeyCode key;
  } cases[] = {
      {top_.get(), kKey0}, {top_.get(), kKeyEsc}, {top_.get(), kKeyLeft},    {top_.get(), kKeyRight},
      {row_.get(), kKey9}, {row_.get(), kKeyEsc}, {bottom_.get(), kKeyStar}, {bottom_.get(), kKeyNone},
  };
  for (const Case& c : cases) {
    c.panel->set_focus();
    const std::string before = focus();
    EXPECT_TRUE(form_->on_key_down(c.key)) << before << " key " << c.key;
    EXPECT_EQ(focus(), before) << "key " << c.key;
  }
}

}  // namespace
