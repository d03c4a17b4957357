#include "support/FormTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using form_test::Journal;
using form_test::Probe;
using form_test::TestForm;
using form_test::TestPanel;

// The form holds a panel, which holds a panel, which holds the leaf.
class EventRoutingTest : public form_test::ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    form_ = std::make_unique<TestForm>(properties_, u"FormTest", &journal_);
    outer_ = std::make_unique<TestPanel>(*form_, u"panel", u"Inner", &journal_);
    inner_ = std::make_unique<TestPanel>(outer_->inner, u"panel", u"Inner", &journal_);
    leaf_ = std::make_unique<Probe>(inner_->inner, u"leaf", &journal_);
  }
  void TearDown() override {
    leaf_.reset();
    inner_.reset();
    outer_.reset();
    form_.reset();
    ControlsFixture::TearDown();
  }
  std::unique_ptr<TestForm> form_;
  std::unique_ptr<TestPanel> outer_, inner_;
  std::unique_ptr<Probe> leaf_;
};

TEST_F(EventRoutingTest, EventsRaisedDeepInsidePanelsReachTheFormWithTheirSender) {
  struct Case {
    const char* name;
    std::function<void(Probe&)> raise;
    const char* at_form;
  } cases[] = {
      {"click",
       [](Probe& c) {
         c.on_click(&c, PointerEvent{0, {3, 4}});
       },
       "form: click leaf 3,4"},
      {"command", [](Probe& c) { c.on_command(u"mitExit"); }, "form: command mitExit"},
      {"selection", [](Probe& c) { c.on_selection_changed(&c); }, "form: selection leaf"},
      {"cell",
       [](Probe& c) {
         c.on_cell_click(&c, CellEvent{2, 5, {}, {}, 0});
       },
       "form: cell leaf 2,5"},
  };
  for (const auto& c : cases) {
    journal_.clear();
    c.raise(*leaf_);
    ASSERT_FALSE(journal_.empty()) << c.name;
    EXPECT_EQ(journal_.back(), c.at_form) << c.name;
  }
  // Both panels saw the click on its way, the inner one first.
  journal_.clear();
  leaf_->on_click(leaf_.get(), PointerEvent{});
  EXPECT_EQ(journal_, (Journal{"panel: click leaf", "panel: click leaf", "form: click leaf 0,0"}));
}

TEST_F(EventRoutingTest, APanelThatHandlesAnEventKeepsItFromTheForm) {
  inner_->swallow_clicks = true;
  leaf_->on_click(leaf_.get(), PointerEvent{});
  EXPECT_EQ(journal_, (Journal{"panel: click leaf"}));
  // Other events still travel.
  leaf_->on_command(u"x");
  EXPECT_EQ(journal_.back(), "form: command x");
}

TEST_F(EventRoutingTest, AnEventInAContainerWithoutSinkIsDropped) {
  Container bare(form_.get(), properties_, u"Inner", nullptr);
  Probe lone(bare, u"leaf", &journal_);
  lone.on_click(&lone, PointerEvent{});
  lone.on_command(u"x");
  lone.on_child_focused();
  EXPECT_TRUE(journal_.empty());
}

TEST_F(EventRoutingTest, FocusingANestedControlFocusesEveryEnclosingPanel) {
  form_->set_active(true);
  journal_.clear();
  leaf_->set_focus();
  EXPECT_EQ(inner_->inner.get_focused(), leaf_.get());
  EXPECT_EQ(outer_->inner.get_focused(), inner_.get());
  EXPECT_EQ(form_->get_focused(), outer_.get());
  EXPECT_TRUE(outer_->is_focused());
  EXPECT_TRUE(inner_->is_focused());
  EXPECT_TRUE(leaf_->is_focused());
  // A key the leaf takes goes down the chain of focused panels.
  leaf_->takes_keys = true;
  halvane_testing::press_key(form_->window, VK_RIGHT);
  halvane_testing::run_until_idle();
  EXPECT_EQ(journal_.back(), "leaf: key " + std::to_string(KEY_RIGHT));
}

}  // namespace
