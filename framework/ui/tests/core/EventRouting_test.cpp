/*
 * Raises control events by hand at the innermost control of a nest and checks which handlers see
 * them, in what order and with what sender and arguments. One set of tests sends them through two
 * nested panels to a form. The other puts a single control in a bare container whose sink is
 * either null or a recorder that ends the route. Both compare text journals, so a journal must be
 * cleared before an event whose entries are to be judged alone. The last test goes the other way:
 * focus set on the leaf, then a key travelling down to it.
 */
#include "support/FormTestSupport.h"

#include <ui/menus/MenuItem.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using form_test::Journal;
using form_test::Probe;
using form_test::TestForm;
using form_test::TestPanel;

// The end of a route: notes every event with its sender and passes nothing on.
class Recorder : public EventHandler {
 public:
  // Only x is kept of the point, so a click at {7, 1} reads "click leaf 7".
  void on_click(Control* s, const PointerEvent& e) override { note("click", s, std::to_string(e.point.x)); }
  // Of the cell only the row is kept, the second value of the event: CellEvent{0, 3, ...} reads
  // "cell click leaf 3".
  void on_cell_click(Control* s, const CellEvent& c) override { note("cell click", s, std::to_string(c.row)); }
  void on_cell_context(Control* s, const CellEvent& c) override { note("cell context", s, std::to_string(c.row)); }
  void on_scroll(Control* s) override { note("scroll", s); }
  void on_command(const std::u16string& command) override { note("command", nullptr, form_test::narrow(command)); }
  void on_state_changed(Control* s) override { note("state", s); }
  void on_change(Control* s) override { note("change", s); }
  void on_header_click(Control* s, const HeaderEvent& h) override { note("header click", s, std::to_string(h.column)); }
  void on_header_context(Control* s, const HeaderEvent& h) override {
    note("header context", s, std::to_string(h.column));
  }
  void on_selection_changed(Control* s) override { note("selection", s); }
  void on_highlight_changed(Control* s) override { note("highlight", s); }
  void on_child_focused() override { note("child focused", nullptr); }
  void on_menu_popup(MenuItem& item) override { note("menu popup", nullptr, form_test::narrow(item.id)); }
  void on_dropdown_closed(Control* s) override { note("dropdown closed", s); }

  Journal journal;

 private:
  // Null ends the route here, so an event leaves just the entry of its own override.
  EventHandler* next_handler() const override { return nullptr; }
  // Joins the parts with single blanks and leaves out a missing sender or an empty detail together
  // with its blank: a command gives "command mitExit", a scroll "scroll leaf".
  void note(const std::string& what, Control* sender, const std::string& detail = "") {
    journal.push_back(what + (sender ? " " + form_test::narrow(sender->name()) : "") +
                      (detail.empty() ? "" : " " + detail));
  }
};

// The form holds a panel, which holds a panel, which holds the leaf.
class EventRoutingTest : public form_test::ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    form_ = std::make_unique<TestForm>(properties_, u"FormTest", &journal_);
    // Each level is built on the one before it, and a panel's children go into its `inner`
    // container, not into the panel itself.
    outer_ = std::make_unique<TestPanel>(*form_, u"panel", u"Inner", &journal_);
    inner_ = std::make_unique<TestPanel>(outer_->inner, u"panel", u"Inner", &journal_);
    leaf_ = std::make_unique<Probe>(inner_->inner, u"leaf", &journal_);
  }
  void TearDown() override {
    // Taken down from the leaf outwards, so that no control outlives the container it was built
    // on.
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
  // The panels on the way may write to the same journal, so only the last entry is compared with
  // what the form should note.
  for (const auto& c : cases) {
    journal_.clear();
    c.raise(*leaf_);
    // Stops before back() is called on an empty journal, which would be undefined.
    ASSERT_FALSE(journal_.empty()) << c.name;
    EXPECT_EQ(journal_.back(), c.at_form) << c.name;
  }
  // Both panels saw the click on its way, the inner one first.
  journal_.clear();
  leaf_->on_click(leaf_.get(), PointerEvent{});
  EXPECT_EQ(journal_, (Journal{"panel: click leaf", "panel: click leaf", "form: click leaf 0,0"}));
}

TEST_F(EventRoutingTest, APanelThatHandlesAnEventKeepsItFromTheForm) {
  // A single entry in the journal shows that the click got neither to the outer panel nor to the
  // form.
  inner_->swallow_clicks = true;
  leaf_->on_click(leaf_.get(), PointerEvent{});
  EXPECT_EQ(journal_, (Journal{"panel: click leaf"}));
  // Other events still travel.
  leaf_->on_command(u"x");
  EXPECT_EQ(journal_.back(), "form: command x");
}

TEST_F(EventRoutingTest, AnEventInAContainerWithoutSinkIsDropped) {
  // The null sink leaves the events nowhere to go; raising them must neither crash nor write to
  // the journal.
  Container bare(form_.get(), properties_, u"Inner", nullptr);
  Probe lone(bare, u"leaf", &journal_);
  lone.on_click(&lone, PointerEvent{});
  lone.on_command(u"x");
  lone.on_child_focused();
  EXPECT_TRUE(journal_.empty());
}

// Every hook travels from a control through its container to the sink unchanged, except the
// child-focus notice, which a plain control keeps and a container passes on.
TEST_F(EventRoutingTest, EveryEventReachesTheSinkWithItsSenderAndArguments) {
  // Declared before the container that is given its address, so it is destroyed after it.
  Recorder sink;
  Container bare(form_.get(), properties_, u"Inner", &sink);
  Probe lone(bare, u"leaf", &journal_);
  MenuItem item(u"mitSkin", u"Skin");
  struct Case {
    std::function<void()> raise;
    const char* at_sink;
  } cases[] = {
      {[&] {
         lone.on_click(&lone, PointerEvent{0, {7, 1}});
       },
       "click leaf 7"},
      {[&] {
         lone.on_cell_click(&lone, CellEvent{0, 3, {}, {}, 0});
       },
       "cell click leaf 3"},
      {[&] {
         lone.on_cell_context(&lone, CellEvent{0, 4, {}, {}, 0});
       },
       "cell context leaf 4"},
      {[&] { lone.on_scroll(&lone); }, "scroll leaf"},
      {[&] { lone.on_command(u"mitExit"); }, "command mitExit"},
      {[&] { lone.on_state_changed(&lone); }, "state leaf"},
      {[&] { lone.on_change(&lone); }, "change leaf"},
      {[&] {
         lone.on_header_click(&lone, HeaderEvent{2, {}, {}, 0});
       },
       "header click leaf 2"},
      {[&] {
         lone.on_header_context(&lone, HeaderEvent{5, {}, {}, 0});
       },
       "header context leaf 5"},
      {[&] { lone.on_selection_changed(&lone); }, "selection leaf"},
      {[&] { lone.on_highlight_changed(&lone); }, "highlight leaf"},
      {[&] { bare.on_child_focused(); }, "child focused"},
      {[&] { lone.on_menu_popup(item); }, "menu popup mitSkin"},
      {[&] { lone.on_dropdown_closed(&lone); }, "dropdown closed leaf"},
  };
  for (const Case& c : cases) {
    sink.journal.clear();
    c.raise();
    // The whole journal is compared, so an event delivered twice or to a second hook fails as well
    // as a lost one.
    EXPECT_EQ(sink.journal, Journal{c.at_sink});
  }
  // The plain control's own notice must stop at the control. journal_ is not cleared anywhere in
  // this test, so its being empty covers all the cases above too.
  sink.journal.clear();
  lone.on_child_focused();
  EXPECT_TRUE(sink.journal.empty());
  EXPECT_TRUE(journal_.empty());
}

TEST_F(EventRoutingTest, FocusingANestedControlFocusesEveryEnclosingPanel) {
  // The form is made active first, and whatever that wrote to the journal is thrown away.
  form_->set_active(true);
  journal_.clear();
  // Only the leaf is asked to take the focus; the checks then follow the chain link by link, from
  // the innermost container out to the form.
  leaf_->set_focus();
  EXPECT_EQ(inner_->inner.get_focused(), leaf_.get());
  EXPECT_EQ(outer_->inner.get_focused(), inner_.get());
  EXPECT_EQ(form_->get_focused(), outer_.get());
  EXPECT_TRUE(outer_->is_focused());
  EXPECT_TRUE(inner_->is_focused());
  EXPECT_TRUE(leaf_->is_focused());
  // A key the leaf takes goes down the chain of focused panels.
  leaf_->takes_keys = true;
  // The key is sent to the form's window, not to the leaf, and arrives once the messages have been
  // handled.
  halvane_testing::press_key(form_->window, VK_RIGHT);
  halvane_testing::run_until_idle();
  EXPECT_EQ(journal_.back(), "leaf: key " + std::to_string(kKeyRight));
}

}  // namespace
