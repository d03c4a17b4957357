/*
 * Checks what a single control reads from its skin record and how its changes of state act on the
 * form around it. A Probe made on the form loads its properties at once; hiding it, disabling it
 * or refusing the focus makes the form pick another focused control, and moving it makes the form
 * repaint. The results are read from the journal, from the form's counters and message boxes, or
 * from the pixels on the screen. Timer tests run on a manual clock, which TearDown sets back.
 */
#include "support/FormTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using form_test::Journal;
using form_test::Probe;
using form_test::TestForm;

class ControlTest : public form_test::ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    form_ = std::make_unique<TestForm>(properties_, u"FormTest", &journal_);
  }
  void TearDown() override {
    form_.reset();
    halvane_testing::use_real_clock();
    ControlsFixture::TearDown();
  }
  std::unique_ptr<TestForm> form_;
};

TEST_F(ControlTest, ReadsItsPlaceAnchorsAndOrdersFromTheSkin) {
  struct Case {
    const char16_t* name;
    Anchor x;
    Anchor y;
  } cases[] = {
      {u"min", kAnchorMinSide, kAnchorMinSide},   {u"both", kAnchorBothSide, kAnchorBothSide},
      {u"max", kAnchorMaxSide, kAnchorMaxSide},   {u"ratio", kAnchorRatio, kAnchorRatio},
      {u"center", kAnchorCenter, kAnchorCenter},  {u"blank", kAnchorMinSide, kAnchorMinSide},
      {u"lower", kAnchorMinSide, kAnchorMinSide}, {u"translated", kAnchorMaxSide, kAnchorMinSide},
  };
  for (const auto& c : cases) {
    // Lives for one turn of the loop, so the form holds a single probe at a time.
    Probe probe(*form_, c.name);
    EXPECT_EQ(probe.anchor_x(), c.x) << form_test::narrow(c.name);
    EXPECT_EQ(probe.anchor_y(), c.y) << form_test::narrow(c.name);
    EXPECT_EQ(probe.design_position(), (Point{150, 10}));
    EXPECT_EQ(probe.get_design_size(), (Point{40, 20}));
  }
  Probe first(*form_, u"first"), third(*form_, u"third");
  // `first` carries a tab order, a hover cursor and a focus picture in its record, while `third`
  // has a z-order and no cursor.
  EXPECT_EQ(first.tab_order(), 2);
  EXPECT_NE(first.get_hover_cursor().get(), nullptr);
  EXPECT_NE(first.focus_picture().rep(), nullptr);
  EXPECT_EQ(third.z_order(), 1);
  EXPECT_EQ(third.get_hover_cursor().get(), nullptr);
  // A nameless part reads the kind tree whatever its container's form kind; two never collide.
  Probe part(*form_, u"Part", nullptr, Control::kKindPath), again(*form_, u"Part", nullptr, Control::kKindPath);
  EXPECT_EQ(part.get_design_size(), (Point{7, 9}));
  // For this kind the name given only selects the record; the control itself stays nameless, which
  // is why two of them can share a form.
  EXPECT_TRUE(part.name().empty());
  // A control set up in code reads nothing, not even a record that exists.
  Probe coded(*form_, u"second", nullptr, Control::kKindCode);
  // The record of `second` holds tab order 1, so the 0 shows that it was not read.
  EXPECT_EQ(coded.tab_order(), 0);
  EXPECT_EQ(coded.get_design_size(), (Point{0, 0}));
}

TEST_F(ControlTest, ContainsPointExcludesTheRightAndBottomEdges) {
  // Position plus size gives (50, 30), the first point outside; (49, 29) is the last one inside.
  Probe probe(*form_, u"first");  // (10, 10) 40 x 20
  struct Case {
    Point p;
    bool inside;
  } cases[] = {{{10, 10}, true}, {{49, 29}, true}, {{50, 10}, false}, {{10, 30}, false}, {{9, 15}, false}};
  for (const auto& c : cases) EXPECT_EQ(probe.contains_point(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST_F(ControlTest, PropertiesTheSkinMayNotSetAreReportedAndIgnored) {
  Probe second(*form_, u"second");
  EXPECT_TRUE(form_->boxes.empty());  // 199901 is "not set"
  Probe third(*form_, u"third");
  // One box for each of the two properties, raised while the constructor loads the record.
  ASSERT_EQ(form_->boxes.size(), 2u);
  EXPECT_EQ(form_->boxes[0].first, u"Unsupported");
  EXPECT_EQ(form_->boxes[0].second, u"Form {FormTest}\nControl {third}\nCount Property {Enabled}\n");
  EXPECT_EQ(form_->boxes[1].second, u"Form {FormTest}\nControl {third}\nCount Property {WantFocus}\n");
  // The skin's value is reported but not applied, so the control keeps its default.
  EXPECT_TRUE(third.is_enabled());
  EXPECT_NE(
      log().find(skin_test::utf16_file(u"Unsupported: Form {FormTest}\nControl {third}\nCount Property {Enabled}\n")
                     .substr(2)),
      std::string::npos);
  // Every load reports again.
  third.load_properties();
  EXPECT_EQ(form_->boxes.size(), 4u);
}

TEST_F(ControlTest, HidingOrDisablingTheFocusedControlMovesTheFocusOn) {
  Probe first(*form_, u"first"), second(*form_, u"second");
  form_->set_active(true);
  ASSERT_EQ(form_->get_focused(), &second);  // the lower tab order
  // The form moves the focus by itself, to `first` with tab order 2, the only other control.
  second.set_visible(false);
  EXPECT_EQ(form_->get_focused(), &first);
  first.set_enabled(false);
  EXPECT_EQ(form_->get_focused(), nullptr);  // nothing else can take it
  first.set_enabled(true);
  EXPECT_EQ(form_->get_focused(), nullptr);  // enabling never focuses
  second.set_visible(true);
  EXPECT_EQ(form_->get_focused(), &second);  // showing does, when nothing has the focus
  // `first` does not have the focus, so its refusal changes nothing now. It does matter below,
  // where it leaves the form with nobody to turn to once `second` refuses as well.
  first.set_want_focus(false);
  EXPECT_EQ(form_->get_focused(), &second);
  second.set_want_focus(false);
  EXPECT_EQ(form_->get_focused(), nullptr);
}

// The focus that a control gives up goes on in tab order from where that control stands.
TEST_F(ControlTest, AControlThatStopsTakingTheFocusPassesItToTheNextInTabOrder) {
  struct Case {
    const char* what;
    // The three ways must lead to the same result, so each is a small function that captures
    // nothing and works on whichever control it is given.
    void (*take_away)(Control&);
  } cases[] = {
      {"hidden", [](Control& c) { c.set_visible(false); }},
      {"disabled", [](Control& c) { c.set_enabled(false); }},
      {"refusing", [](Control& c) { c.set_want_focus(false); }},
  };
  form_->set_active(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each turn, so what the turn before hid, disabled or made refuse does not carry
    // over.
    Probe min(*form_, u"min", &journal_), second(*form_, u"second", &journal_), first(*form_, u"first", &journal_);
    // Tab order: min (0), second (1), first (2).
    second.set_focus();
    journal_.clear();
    c.take_away(second);
    // A search from the start of the tab order would have found `min` (0); the focus goes to the
    // control after `second` instead.
    EXPECT_EQ(form_->get_focused(), &first);
    EXPECT_EQ(journal_, (Journal{"second: focus out", "first: focus in"}));
    // From the last one it wraps round.
    c.take_away(first);
    // `second` still cannot take the focus, so after the last control the search goes round to
    // `min`.
    EXPECT_EQ(form_->get_focused(), &min);
  }
}

TEST_F(ControlTest, VisibilityFollowsTheContainerAndRepaintsOnlyOnChange) {
  Probe first(*form_, u"first", &journal_);
  const int before = form_->invalidations;
  first.set_rect(first.position(), first.size());
  // Setting the rectangle a control already has must not cause a repaint.
  EXPECT_EQ(form_->invalidations, before);
  first.set_rect({12, 10}, first.size());
  EXPECT_EQ(form_->invalidations, before + 2);  // the old and the new rectangle

  form_->set_visible(false);
  EXPECT_FALSE(first.is_visible());
  // Taken after hiding, since hiding the form may itself repaint; only the call that follows is
  // measured.
  const int hidden = form_->invalidations;
  // Has no effect, because a control counts as hidden while its container is, whatever its own
  // setting.
  first.invalidate();
  EXPECT_EQ(form_->invalidations, hidden);
  form_->set_visible(true);
  form_->set_enabled(false);
  EXPECT_FALSE(first.is_enabled());
}

TEST_F(ControlTest, TheControlsTimerFiresThroughTheFormsWindowUntilStopped) {
  halvane_testing::use_manual_clock(1000);
  auto probe = std::make_unique<Probe>(*form_, u"first", &journal_);
  Probe other(*form_, u"second", &journal_);
  probe->start_timer(0.5);
  other.start_timer(0.25);
  ASSERT_NE(probe->timer_id(), 0u);
  // Timer lengths are in seconds and the clock runs in milliseconds: 0.5 is due exactly now.
  // `other` fires as well, so the entries are counted by name.
  halvane_testing::advance_clock(500);
  halvane_testing::run_until_idle();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "first: timer"), 1);
  probe->stop_timer();
  // An id of 0 stands for no running timer.
  EXPECT_EQ(probe->timer_id(), 0u);
  halvane_testing::advance_clock(500);
  halvane_testing::run_until_idle();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "first: timer"), 1);
  // A control destroyed with a running timer stops it.
  probe->start_timer(0.5);
  probe.reset();
  // Stopped and the journal emptied, so that an entry after the next advance could only come from
  // the destroyed probe.
  other.stop_timer();
  journal_.clear();
  halvane_testing::advance_clock(1000);
  halvane_testing::run_until_idle();
  EXPECT_TRUE(journal_.empty());
}

TEST_F(ControlTest, TheFocusPictureIsDrawnOverTheFocusedControl) {
  Probe first(*form_, u"first"), second(*form_, u"second");
  // Both get the same opaque green, so a pixel of another colour must come from the focus picture.
  first.fill = Color{0, 255, 0, 255};
  second.fill = Color{0, 255, 0, 255};
  form_->set_active(true);
  halvane_testing::run_until_idle();
  auto shot = halvane_testing::capture_screen();
  EXPECT_EQ(shot.at(65, 15), 0x00FF00u);  // second has the focus but no focus picture: its fill
  EXPECT_EQ(shot.at(15, 15), 0x00FF00u);
  first.set_focus();
  // The change of focus only asks for a repaint; the screen may be read once that has been carried
  // out.
  halvane_testing::run_until_idle();
  shot = halvane_testing::capture_screen();
  EXPECT_EQ(shot.at(15, 15), 0xFF0000u);
  // The last pixel of the 40 x 20 rectangle at (10, 10): the picture covers the control up to its
  // far corner.
  EXPECT_EQ(shot.at(49, 29), 0xFF0000u);
  EXPECT_EQ(shot.at(65, 15), 0x00FF00u);
}

}  // namespace
