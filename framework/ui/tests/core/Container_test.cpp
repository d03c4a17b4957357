/*
 * Checks how a container lays out, orders and paints the controls registered with it and how it
 * routes input to them. Probe controls write what reaches them into a journal, and the tests
 * compare its entries with the calls expected, besides asking the form which control is focused,
 * hovered or captured. Rectangles, z-orders and tab orders come from the skin record named when a
 * Probe is made. A Probe registers with its form, so it has to go first: a local of the test body
 * is destroyed before TearDown drops the form.
 */
#include "support/FormTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/core/AutomaticControls.h>
#include <ui/skin/SkinFault.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using form_test::Journal;
using form_test::Probe;
using form_test::TestForm;

// Answers null for a kind other than Auto.Test, so nothing is made for it. The new Probe is handed
// over as a bare pointer, which the tests never delete, and it keeps no journal.
Control* make_test_control(const std::u16string& kind_name, Container& container, const std::u16string& name,
                           Control::Kind kind) {
  if (kind_name != u"Auto.Test") return nullptr;
  return new Probe(container, name, nullptr, kind);
}

class ContainerTest : public form_test::ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    form_ = std::make_unique<TestForm>(properties_, u"FormTest", &journal_);
  }
  // The form goes while a replaced factory and a manual clock are still in force. Both are then
  // put back whether or not the test changed them, also when a fatal assertion has left the test
  // body early.
  void TearDown() override {
    form_.reset();
    set_automatic_control_factory(factory_);
    halvane_testing::use_real_clock();
    ControlsFixture::TearDown();
  }
  size_t count(const std::string& entry) const { return std::count(journal_.begin(), journal_.end(), entry); }
  std::unique_ptr<TestForm> form_;
  // The factory a test may replace, put back for the tests after it.
  const AutomaticControlFactory factory_ = automatic_control_factory();
};

TEST(AnchorArithmetic, EachAnchorAlongOneAxis) {
  // Container at 5 with extent 300, design extent 200; the control at 150 with extent 40.
  struct Case {
    // A plain number, so that 7, which is none of the named anchors, can be cast and tried too; it
    // is laid out like the minimum side.
    int32_t anchor;
    // At 200 the container has grown by 100: the ratio anchor gives 5 + 150 * 300 / 200 = 230 and
    // 40 * 1.5 = 60, the centre anchor scales the middle, 5 + 170 * 1.5 - 20 = 240. At 0 there is
    // nothing to scale by, so both fall back to 5 + 150 = 155 and the extent of 40.
    int32_t design_extent;
    int32_t origin;
    int32_t extent;
  } cases[] = {
      {kAnchorMinSide, 200, 155, 40}, {kAnchorBothSide, 200, 155, 140},
      {kAnchorMaxSide, 200, 255, 40}, {kAnchorRatio, 200, 230, 60},
      {kAnchorCenter, 200, 240, 40},  {kAnchorRatio, 0, 155, 40},
      {kAnchorCenter, 0, 155, 40},    {7, 200, 155, 40},
  };
  for (const auto& c : cases) {
    int32_t origin = 0, extent = 0;
    anchor_position(static_cast<Anchor>(c.anchor), 5, 300, c.design_extent, 150, 40, origin, extent);
    EXPECT_EQ(origin, c.origin) << c.anchor << " " << c.design_extent;
    EXPECT_EQ(extent, c.extent) << c.anchor << " " << c.design_extent;
  }
}

TEST_F(ContainerTest, AScreenChangeLaysTheControlsOutByTheirAnchors) {
  // The device kind is asked once per process (ctest runs each test in its own).
  if (is_smartphone() != static_capability_is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
  Probe min(*form_, u"min"), both(*form_, u"both"), max(*form_, u"max"), ratio(*form_, u"ratio"),
      center(*form_, u"center");
  EXPECT_EQ(max.position(), (Point{150, 10}));
  // The window grows from the 200 x 100 design size to 300 x 150, as on a rotation.
  MoveWindow(form_->window, 0, 0, 300, 150, TRUE);
  EXPECT_EQ(form_->get_size(), (Point{300, 150}));
  // The form's own corner counts as 0 here. `ratio` lands at 150 * 300 / 200 = 225 across and 10 *
  // 150 / 100 = 15 down, `both` grows by the 100 and 50 that the form gained, and `center` keeps
  // its size with its middle at 170 * 1.5 = 255.
  struct Case {
    Probe* control;
    Point position;
    Point size;
  } cases[] = {
      {&min, {150, 10}, {40, 20}},   {&both, {150, 10}, {140, 70}},  {&max, {250, 60}, {40, 20}},
      {&ratio, {225, 15}, {60, 30}}, {&center, {235, 20}, {40, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.control->position(), c.position) << form_test::narrow(c.control->name());
    EXPECT_EQ(c.control->size(), c.size) << form_test::narrow(c.control->name());
  }
  // Back to the design size: back to the design rectangles.
  MoveWindow(form_->window, 0, 0, 200, 100, TRUE);
  // The exact return shows that a layout starts from the design rectangle; one that started from
  // the previous rectangle could drift by rounding.
  EXPECT_EQ(both.size(), (Point{40, 20}));
  EXPECT_EQ(ratio.position(), (Point{150, 10}));
}

TEST_F(ContainerTest, AControlThatWantsMoreRoomWidensThePreferredSize) {
  // The device kind is asked once per process (ctest runs each test in its own).
  if (is_smartphone() != static_capability_is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
  Probe both(*form_, u"both"), max(*form_, u"max");
  EXPECT_EQ(form_->get_preferred_size(), (Point{200, 100}));
  // The design size is 40 x 20, so this control lacks 30 across and 5 down, and the form's 200 x
  // 100 has to grow by just that.
  both.wanted_size = {70, 25};
  max.wanted_size = {90, 90};  // not anchored on both sides: no say
  EXPECT_EQ(form_->get_preferred_size(), (Point{230, 105}));
}

TEST_F(ContainerTest, ZOrderDecidesPaintingAndHitTesting) {
  Probe a(*form_, u"first", &journal_), b(*form_, u"second", &journal_);
  // Equal z-orders: the newer lies below.
  EXPECT_EQ(form_->controls(), (std::vector<Control*>{&b, &a}));
  Probe top(*form_, u"third", &journal_);  // ZOrder 1
  EXPECT_EQ(form_->controls().back(), &top);
  // Changing the z-order of a registered control moves it within the list at once, here from the
  // front to behind third's 1.
  b.set_z_order(2);
  EXPECT_EQ(form_->controls(), (std::vector<Control*>{&a, &top, &b}));
  // Painting goes bottom to top and skips what the clip leaves out.
  journal_.clear();
  halvane_testing::DibTarget target(200, 100);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{200, 100});
  form_->paint(canvas, {0, 0}, {200, 100});
  EXPECT_EQ(journal_, (Journal{"first: paint", "third: paint", "second: paint"}));
  journal_.clear();
  // The clip is a corner and a size, so it runs from x 50 up to but not including 110. A control
  // that merely touches it is not painted.
  form_->paint(canvas, {50, 0}, {60, 100});  // first ends at x 50, third starts at x 110
  EXPECT_EQ(journal_, (Journal{"second: paint"}));
}

TEST_F(ContainerTest, ADisabledControlShadowsWhatLiesBeneath) {
  Probe below(*form_, u"min", &journal_), above(*form_, u"third", &journal_);
  // Placed on the same rectangle, `above` is the upper one through its z-order of 1, and the tap
  // at (160, 15) falls within both.
  above.set_rect(below.position(), below.size());
  above.set_enabled(false);
  halvane_testing::tap(160, 15);
  halvane_testing::run_until_idle();
  EXPECT_EQ(form_->get_hovered(), nullptr);
  EXPECT_EQ(form_->get_captured(), nullptr);
  // Paint entries may turn up at any time and are let through. Any other entry would mean that the
  // tap had reached one of the two controls.
  EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                          [](const std::string& e) { return e != "min: paint" && e != "third: paint"; }),
            0);
}

TEST_F(ContainerTest, TheControlPressedKeepsThePointerUntilReleased) {
  Probe a(*form_, u"first", &journal_), b(*form_, u"second", &journal_);
  halvane_testing::stylus_down(15, 15);
  // This point lies over `second`, yet the move and the release go to `first`, and `second` is not
  // even entered.
  halvane_testing::stylus_move(65, 15);
  halvane_testing::stylus_up(65, 16);
  halvane_testing::run_until_idle();
  Journal input;
  for (const auto& e : journal_) {
    // The press also moves the focus and causes painting; both are left out so that the pointer
    // entries can be compared in order.
    if (e.find("paint") == std::string::npos && e.find("focus") == std::string::npos) input.push_back(e);
  }
  EXPECT_EQ(input, (Journal{"first: enter", "first: down 15,15", "first: move 65,15", "first: up 65,16 0"}));
  EXPECT_EQ(form_->get_captured(), nullptr);
  EXPECT_EQ(form_->get_focused(), &a);  // the press focused it
}

TEST_F(ContainerTest, DisablingTheContainerEndsACaptureWithAllThreeReleases) {
  Probe a(*form_, u"first", &journal_);
  form_->on_pointer_down({20, 20}, true);
  // A second button goes down while the first is held. The last known point is now (21, 21), which
  // is where the releases below are reported.
  form_->on_context_down({21, 21}, true);
  ASSERT_EQ(form_->get_captured(), &a);
  journal_.clear();
  // The captured control first gets its leave, then one release for each of the three buttons,
  // although the middle one was never pressed.
  form_->set_enabled(false);
  EXPECT_EQ(journal_,
            (Journal{"first: leave", "first: up 21,21 0", "first: middle up 21,21 0", "first: context up 21,21 0"}));
  EXPECT_EQ(form_->get_captured(), nullptr);
}

// The tab order is second (1), third (1), first (2). Equal numbers go by the place in the list,
// where third's higher z-order puts it behind second.
TEST_F(ContainerTest, KeysMoveTheFocusInTabOrderAndReportAWrap) {
  Probe first(*form_, u"first", &journal_), second(*form_, u"second", &journal_), third(*form_, u"third", &journal_);
  form_->set_active(true);
  EXPECT_EQ(form_->get_focused(), &second);  // tab order 1, earlier in the list than third
  // Through the window, as the keys arrive.
  halvane_testing::press_key(form_->window, VK_TAB);
  halvane_testing::run_until_idle();
  EXPECT_EQ(form_->get_focused(), &third);
  halvane_testing::key_down(form_->window, VK_SHIFT);
  halvane_testing::press_key(form_->window, VK_TAB);
  halvane_testing::key_up(form_->window, VK_SHIFT);
  halvane_testing::run_until_idle();
  EXPECT_EQ(form_->get_focused(), &second);
  // With Ctrl held, Tab leaves the focus where it is.
  halvane_testing::key_down(form_->window, VK_CONTROL);
  halvane_testing::press_key(form_->window, VK_TAB);
  halvane_testing::key_up(form_->window, VK_CONTROL);
  halvane_testing::run_until_idle();
  EXPECT_EQ(form_->get_focused(), &second);
  // What each key answers, from the focus on `second`.
  struct Step {
    KeyCode key;
    Control* focused;
    // False does not mean that the focus stayed: Tab on the last control and Up on the first one
    // wrap round and still answer false, so a caller can tell a wrap. Left moves nothing.
    bool handled;
  } steps[] = {
      {kKeyDown, &third, true}, {kKeyTab, &first, true}, {kKeyTab, &second, false},
      {kKeyUp, &first, false},  {kKeyUp, &third, true},  {kKeyLeft, &third, false},
  };
  // Each step starts from the focus the step before it left, so the order of the table matters.
  for (const auto& s : steps) {
    EXPECT_EQ(form_->on_key_down(s.key), s.handled) << s.key;
    EXPECT_EQ(form_->get_focused(), s.focused) << s.key;
  }
  // A control that takes the key keeps the focus where it is.
  third.takes_keys = true;
  EXPECT_TRUE(form_->on_key_down(kKeyDown));
  EXPECT_EQ(form_->get_focused(), &third);
  EXPECT_EQ(journal_.back(), "third: key " + std::to_string(kKeyDown));
}

TEST_F(ContainerTest, ActivationFocusesAndDeactivationKeepsTheFocusedControl) {
  Probe first(*form_, u"first", &journal_);
  form_->set_focus(&first);  // inactive: no notification
  EXPECT_TRUE(journal_.empty());
  // The form remembers the control while inactive, but the control does not count as focused until
  // the form is active.
  EXPECT_FALSE(first.is_focused());
  form_->set_active(true);
  EXPECT_EQ(journal_, (Journal{"first: focus in"}));
  form_->set_active(false);
  EXPECT_EQ(journal_.back(), "first: focus out");
  EXPECT_EQ(form_->get_focused(), &first);
}

TEST_F(ContainerTest, AutomaticControlsComeFromTheSkinNeverTakeTheFocusAndAreRebuiltOnReload) {
  // Has to come before create_automatic_controls, which takes its controls from the factory set at
  // that time.
  set_automatic_control_factory(make_test_control);
  TestForm form(properties_, u"FormTest");
  form.create_automatic_controls();
  Control* first = form.find_control(u"autoFirst");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(form.find_control(u"autoSecond"), nullptr);
  EXPECT_EQ(form.find_control(u"autoSkipped"), nullptr);
  EXPECT_FALSE(first->wants_focus());
  form.set_active(true);
  EXPECT_EQ(form.get_focused(), nullptr);
  Probe coded(form, u"first");
  form.reload_skin();
  // The two automatic controls and `coded`: the reload neither doubles the former nor drops the
  // one made in code.
  EXPECT_EQ(form.controls().size(), 3u);
  // Looked up again because the reload replaces the automatic controls, so `first` must not be
  // used from here on.
  ASSERT_NE(form.find_control(u"autoFirst"), nullptr);
  EXPECT_FALSE(form.find_control(u"autoFirst")->wants_focus());
  EXPECT_EQ(form.find_control(u"first"), &coded);
}

TEST_F(ContainerTest, HandlersThatRemoveControlsWhileTheContainerWalksThemAreSafe) {
  halvane_testing::use_manual_clock(1000);
  auto victim = std::make_unique<Probe>(*form_, u"second", &journal_);
  Probe killer(*form_, u"first", &journal_);  // lies below the victim: walked first
  ASSERT_EQ(form_->controls().front(), &killer);
  // Both timers fall due with the one advance of 100 ms, and the killer's action destroys the
  // victim before the victim's turn comes.
  killer.start_timer(0.1);
  victim->start_timer(0.1);
  killer.timer_action = [&] { victim.reset(); };
  halvane_testing::advance_clock(100);
  halvane_testing::run_until_idle();
  EXPECT_EQ(victim, nullptr);
  EXPECT_EQ(count("second: timer"), 0u);

  auto gone = std::make_unique<Probe>(*form_, u"third", &journal_);
  // `gone` has z-order 1 and would be painted after the killer. It is destroyed in the middle of
  // the walk, which must then pass over it.
  killer.paint_action = [&] { gone.reset(); };
  halvane_testing::DibTarget target(200, 100);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{200, 100});
  journal_.clear();
  form_->paint(canvas, {0, 0}, {200, 100});
  EXPECT_EQ(journal_, (Journal{"first: paint"}));
}

TEST_F(ContainerTest, RemovingAControlClearsFocusHoverAndCaptureSilently) {
  auto a = std::make_unique<Probe>(*form_, u"first", &journal_);
  form_->set_active(true);
  form_->on_pointer_down({15, 15}, false);
  ASSERT_EQ(form_->get_captured(), a.get());
  journal_.clear();
  // Unlike disabling, destruction sends no leave, release or focus out; the form just forgets the
  // control in its three roles.
  a.reset();
  EXPECT_TRUE(journal_.empty());
  EXPECT_EQ(form_->get_focused(), nullptr);
  EXPECT_EQ(form_->get_hovered(), nullptr);
  EXPECT_EQ(form_->get_captured(), nullptr);
  form_->on_pointer_up({15, 15}, false);  // nothing holds the capture any more
}

// A second control of a registered name is a skin fault: caught, it leaves the container as it
// was; uncaught, it ends the process.
TEST_F(ContainerTest, ADuplicateNameIsASkinFault) {
  Probe a(*form_, u"first");
  // A copy, so that the comparison after the failed construction covers the members as well as
  // their order.
  const std::vector<Control*> controls = form_->controls();
  EXPECT_EQ(form_test::narrow(catch_skin_fault([&] { Probe b(*form_, u"first"); })),
            "control with id {first} already exists in container");
  EXPECT_EQ(form_->controls(), controls);
  // The uncaught fault ends the process, so it is raised in a child. Reaching the return would
  // give exit code 0 instead of 3.
  auto child = halvane_testing::run_in_child(
      [&]() -> int {
        Probe b(*form_, u"first");
        return 0;
      },
      20000);
  EXPECT_EQ(child.exit_code, 3);
  EXPECT_NE(
      log().find(skin_test::utf16_file(
                     u"Gluck: control with id {first} already exists in container @ Container::register_control\n")
                     .substr(2)),
      std::string::npos);
  // Nameless parts never collide.
  Probe p1(*form_, u"Part", nullptr, Control::kKindPath), p2(*form_, u"Part", nullptr, Control::kKindPath);
  // The newer of two controls with equal z-order stands nearer the front of the list, and the
  // search by empty name answers with that one.
  EXPECT_EQ(form_->find_control(u""), &p2);
}

class SmartphoneContainerTest : public form_test::ControlsFixture {
 protected:
  SmartphoneContainerTest() : ControlsFixture("platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n") {}
};

TEST_F(SmartphoneContainerTest, TheDesignSizeWithoutButtonsWinsOnASmartphone) {
  // The device kind is asked once per process (ctest runs each test in its own).
  if (is_smartphone() != static_capability_is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
  // The same record gives 200 x 100 on a Pocket PC. On this device "SizeNoButtons" takes its
  // place, for the design size and the initial size alike.
  Container container(nullptr, properties_, u"FormTest", nullptr);
  EXPECT_EQ(container.get_design_size(), (Point{200, 80}));
  EXPECT_EQ(container.get_size(), (Point{200, 80}));
  Container inner(nullptr, properties_, u"Inner", nullptr);
  EXPECT_EQ(inner.get_design_size(), (Point{100, 50}));  // no "SizeNoButtons": "Size"
}

}  // namespace
