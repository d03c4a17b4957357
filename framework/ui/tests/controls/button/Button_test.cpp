// The push button on a Pocket PC: its six looks, clicks by the stylus, the action key and
// commands, and its text, driven through the window with the stand-in's input.
#include "support/ButtonTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/controls/button/ControlActionButton.h>
#include <ui/controls/button/ControlButton.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using button_test::paint;
using form_test::Journal;
using form_test::narrow;
namespace ht = halvane_testing;

// Notes the pressed look coming and going as well as clicks and commands.
class ButtonForm : public form_test::TestForm {
 public:
  ButtonForm(Properties& properties, Journal* journal)
      : TestForm(properties, u"FormButtons", journal), journal_(journal) {}
  void on_state_changed(Control* sender) override { journal_->push_back("form: state " + narrow(sender->name())); }

 private:
  Journal* journal_;
};

class ButtonTest : public button_test::ButtonsFixture {
 protected:
  void SetUp() override {
    ButtonsFixture::SetUp();
    // The device kind is asked once per process (ctest runs each test in its own).
    if (is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
    form_ = std::make_unique<ButtonForm>(properties_, &journal_);
    form_->set_active(true);
  }
  void TearDown() override {
    form_.reset();
    ButtonsFixture::TearDown();
  }
  // The colour the button shows at a point away from its text.
  uint32_t look(ControlButton& button) {
    paint(button, target_);
    return target_.at(button.position().x + 2, button.position().y + 2);
  }
  std::unique_ptr<ButtonForm> form_;
  ht::DibTarget target_{200, 160};
};

TEST_F(ButtonTest, EachLookFollowsFocusHoverPressAndTheEnabledState) {
  ControlActionButton button(*form_, u"btnStates", Control::kKindNamed);
  ControlActionButton other(*form_, u"btnSecond", Control::kKindNamed);
  other.set_focus();
  using namespace button_test;
  struct Step {
    const char* what;
    std::function<void()> act;
    uint32_t colour;
  } steps[] = {
      {"unfocused", [] {}, kNormal},
      {"focused", [&] { button.set_focus(); }, kFocused},
      {"hovered while focused", [] { ht::stylus_move(20, 20); }, kHoverFocus},
      {"pressed", [] { ht::stylus_down(20, 20); }, kPressed},
      {"disabled while held", [&] { button.set_enabled(false); }, kDisabled},
      {"released while disabled", [] { ht::stylus_up(20, 20); }, kDisabled},
      {"enabled, hovered, not focused", [&] { button.set_enabled(true); }, kHover},
      {"pointer elsewhere", [] { ht::stylus_move(190, 150); }, kNormal},
      {"action key down",
       [&] {
         button.set_focus();
         ht::key_down(form_->window, VK_RETURN);
       },
       kPressed},
      {"action key up", [&] { ht::key_up(form_->window, VK_RETURN); }, kFocused},
  };
  for (const auto& step : steps) {
    step.act();
    ht::run_until_idle();
    EXPECT_EQ(look(button), step.colour) << step.what;
  }
  // Only the key release clicked; the release while disabled did not.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "form: click btnStates 40,22"), 1);
}

TEST_F(ButtonTest, AReleaseInsideClicksAtItsPointAndOneOutsideDoesNot) {
  ControlActionButton button(*form_, u"btnStates", Control::kKindNamed);
  ht::tap(15, 12);
  ht::run_until_idle();
  EXPECT_EQ(journal_, (Journal{"form: state btnStates", "form: state btnStates", "form: click btnStates 15,12"}));

  journal_.clear();
  ht::stylus_down(15, 12);
  ht::stylus_move(100, 100);
  ht::stylus_up(100, 100);
  ht::run_until_idle();
  EXPECT_EQ(journal_, (Journal{"form: state btnStates", "form: state btnStates"}));
  EXPECT_FALSE(button.is_pressed());
}

TEST_F(ButtonTest, TheLookAfterTheReleaseDecidesWhetherAnEdgeReleaseClicks) {
  ControlActionButton round(*form_, u"btnRound", Control::kKindNamed);
  // The pressed look is a full square, the normal one a disc: its corner is no part of it.
  ht::stylus_down(20, 60);
  ht::run_until_idle();
  EXPECT_TRUE(round.contains_point({11, 51}));
  ht::stylus_move(11, 51);
  ht::stylus_up(11, 51);
  ht::run_until_idle();
  EXPECT_FALSE(round.contains_point({11, 51}));
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "form: click btnRound 11,51"), 0);

  ht::tap(20, 60);
  ht::run_until_idle();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "form: click btnRound 20,60"), 1);
  // A tap on a transparent corner reaches no button at all.
  EXPECT_EQ(round.contains_point({10, 50}), false);
}

TEST_F(ButtonTest, TheActionKeyClicksOnReleaseUnlessTheFocusLeftOrTheStylusStillHolds) {
  ControlActionButton button(*form_, u"btnStates", Control::kKindNamed);
  ControlActionButton other(*form_, u"btnSecond", Control::kKindNamed);
  button.set_focus();

  // Focus moves away between key down and key up: back to the plain look, no click.
  ht::key_down(form_->window, VK_RETURN);
  ht::run_until_idle();
  EXPECT_TRUE(button.is_pressed());
  other.set_focus();
  EXPECT_FALSE(button.is_pressed());
  ht::key_up(form_->window, VK_RETURN);
  ht::run_until_idle();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "form: click btnStates 40,22"), 0);

  // The key released while the stylus holds the button: only the stylus release clicks.
  button.set_focus();
  journal_.clear();
  ht::stylus_down(15, 12);
  ht::key_down(form_->window, VK_RETURN);
  ht::key_up(form_->window, VK_RETURN);
  ht::run_until_idle();
  EXPECT_EQ(journal_, (Journal{"form: state btnStates"}));
  ht::stylus_up(15, 12);
  ht::run_until_idle();
  EXPECT_EQ(journal_, (Journal{"form: state btnStates", "form: state btnStates", "form: click btnStates 15,12"}));

  // Other keys are not the button's.
  EXPECT_FALSE(button.on_key_down(kKeySpace));
  EXPECT_FALSE(button.on_key_up(kKeySpace));
}

TEST_F(ButtonTest, ADisabledButtonNeverClicks) {
  ControlActionButton button(*form_, u"btnStates", Control::kKindNamed);
  button.set_focus();
  button.set_enabled(false);
  ht::tap(15, 12);
  ht::run_until_idle();
  button.on_key_down(kKeyEnter);
  button.on_key_up(kKeyEnter);
  button.click();
  button.on_command(u"btnStates");
  for (const auto& line : journal_) EXPECT_EQ(line.find("click"), std::string::npos) << line;
}

TEST_F(ButtonTest, ACommandNamedLikeTheButtonClicksItAndOthersTravelOn) {
  ControlActionButton button(*form_, u"btnStates", Control::kKindNamed);
  button.on_command(u"btnStates");
  button.on_command(u"btnstates");
  EXPECT_EQ(journal_, (Journal{"form: click btnStates 40,22", "form: command btnstates"}));
}

TEST_F(ButtonTest, MissingLooksTakeTheirParents) {
  ControlActionButton only(*form_, u"btnOnlyNormal", Control::kKindNamed);
  ControlActionButton hover(*form_, u"btnHover", Control::kKindNamed);
  for (int s = 0; s < ButtonStyles::kStateCount; ++s) {
    const auto state = static_cast<ButtonStyles::State>(s);
    EXPECT_EQ(only.styles()[state].picture.rep(), only.styles()[ButtonStyles::kNormal].picture.rep()) << s;
  }
  const ButtonStyles& h = hover.styles();
  EXPECT_EQ(h[ButtonStyles::kHighlightedFocus].picture.rep(), h[ButtonStyles::kHighlighted].picture.rep());
  EXPECT_NE(h[ButtonStyles::kHighlighted].picture.rep(), h[ButtonStyles::kNormal].picture.rep());
  EXPECT_EQ(h[ButtonStyles::kNormalFocus].picture.rep(), h[ButtonStyles::kNormal].picture.rep());
  // The colour named like the picture is a property of its own kind.
  ControlActionButton states(*form_, u"btnStates", Control::kKindNamed);
  EXPECT_EQ(states.styles()[ButtonStyles::kPressed].color, (Color{255, 255, 255, 255}));
  EXPECT_EQ(states.styles()[ButtonStyles::kDisabled].color, (Color{0, 0, 0, 255}));
  EXPECT_EQ(h[ButtonStyles::kNormal].color, (Color{}));
}

TEST_F(ButtonTest, TheTextSitsInsideTheBordersWithItsAlignment) {
  ControlActionButton button(*form_, u"btnText", Control::kKindNamed);
  EXPECT_EQ(button.border_min(), (Point{6, 4}));
  EXPECT_EQ(button.border_max(), (Point{6, 4}));
  EXPECT_EQ(button.h_alignment(), 0);
  EXPECT_EQ(button.v_alignment(), 0);
  paint(button, target_);
  // The same text drawn by the font into the inner box, left and top aligned.
  ht::DibTarget expected(200, 160);
  {
    CanvasHolder canvas = std::make_unique<Canvas>(expected.dc(), Point{0, 0}, Point{200, 160});
    const Style& normal = button.styles()[ButtonStyles::kNormal];
    normal.font.draw_text(canvas, normal.color, u"Go", {46, 54}, {88, 22}, 0, 0);
  }
  const RECT ink = target_.ink();
  EXPECT_GT(ink.right, ink.left);
  EXPECT_GE(ink.left, 46);
  EXPECT_GE(ink.top, 54);
  int differing = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x) differing += target_.at(x, y) != expected.at(x, y);
  EXPECT_EQ(differing, 0);

  // Names in the wrong case are no alignment, and an unknown Action keeps the one it had.
  ControlActionButton mixed(*form_, u"btnMixedCase", Control::kKindNamed);
  EXPECT_EQ(mixed.h_alignment(), 1);
  EXPECT_EQ(mixed.get_action(), kActionNothing);
  EXPECT_EQ(button.get_action(), kActionButtonNoMenu);
}

TEST_F(ButtonTest, TheSameTextNeitherRepaintsNorReachesTheBehaviour) {
  ControlActionButton button(*form_, u"btnStates", Control::kKindNamed);
  ht::run_until_idle();
  const int before = form_->invalidations;
  button.set_text(u"Go");
  EXPECT_EQ(form_->invalidations, before);
  button.set_text(u"Went");
  EXPECT_GT(form_->invalidations, before);
  EXPECT_EQ(button.get_text(), u"Went");
}

}  // namespace
