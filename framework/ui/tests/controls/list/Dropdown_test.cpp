// Drop-downs on the stand-in: where the pop-up opens, every way it closes, its loop surviving
// the control's destruction, and the combo box choosing among its items with taps and keys.
#include "DropdownTestSupport.h"

#include <ui/menus/MenuItem.h>

#include <platform/shell.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dropdown_test;
namespace ht = halvane_testing;
using DropdownForm = ControlDropdown::DropdownForm;

class DropdownTest : public DropdownFixture {};

RECT window_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// Below when it fits there or not above either; above only with room to spare above. A width
// of 0 is the control's own.
TEST_F(DropdownTest, ThePopUpOpensBelowOrAboveByTheRoomAndTakesItsWidth) {
  const int32_t form_height = form_->get_size().y;
  ASSERT_EQ(form_height, 164);
  struct Case {
    const char16_t* control;  // comboOrder: 120 wide, pop-up (0, 60); comboTall: 100 wide, (140, 100)
    int32_t y;
    int32_t popup_y;
    int32_t width, height;
  };
  const Case cases[] = {
      {u"comboOrder", 8, 28, 120, 60},     // room below
      {u"comboOrder", 84, 104, 120, 60},   // 84 + 20 + 60 = 164 still fits below
      {u"comboOrder", 85, 25, 120, 60},    // one pixel too many: above
      {u"comboOrder", 144, 84, 120, 60},   // at the bottom
      {u"comboTall", 100, 120, 140, 100},  // no room above (100 - 100 = 0) either: below, past the form
      {u"comboTall", 101, 1, 140, 100},   {u"comboTall", 44, 64, 140, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.control) + " at " + std::to_string(c.y));
    TestDropdown dropdown(*form_, c.control, Control::kKindNamed);
    dropdown.set_rect({8, c.y}, dropdown.size());
    RECT popup{};
    dropdown.on_open = [&](DropdownForm& form) {
      popup = window_rect(form.get_window());
      form.close();
    };
    dropdown.open_dropdown();
    ASSERT_EQ(dropdown.opened, 1);
    const POINT at = on_screen({8, c.popup_y});
    EXPECT_EQ(popup.left, at.x);
    EXPECT_EQ(popup.top, at.y);
    EXPECT_EQ(popup.right - popup.left, c.width);
    EXPECT_EQ(popup.bottom - popup.top, c.height);
  }
}

TEST_F(DropdownTest, TheValueAndTheButtonShareTheControlsRectangle) {
  TestDropdown dropdown(*form_, u"comboOrder", Control::kKindNamed);
  for (Point size : {Point{120, 20}, Point{60, 30}}) {
    dropdown.set_rect({20, 40}, size);
    EXPECT_EQ(dropdown.value().position(), (Point{20, 40}));
    EXPECT_EQ(dropdown.value().size(), (Point{size.x - 16, size.y}));
    EXPECT_EQ(dropdown.button().position(), (Point{20 + size.x - 16, 40}));
    EXPECT_EQ(dropdown.button().size(), (Point{16, size.y}));
  }
}

// Each way out ends the pop-up's loop, reports the close once and leaves the owner untouched.
TEST_F(DropdownTest, EveryWayOfClosingEndsTheLoopAndReportsTheCloseOnce) {
  struct Case {
    const char* name;
    std::function<void(DropdownFixture&, TestDropdown&, DropdownForm&, Steps&)> close;
  };
  const Case cases[] = {
      {"Esc", [](DropdownFixture&, TestDropdown&, DropdownForm& popup,
                 Steps&) { ht::press_key(popup.get_window(), VK_ESCAPE); }},
      {"Enter", [](DropdownFixture&, TestDropdown&, DropdownForm& popup,
                   Steps&) { ht::press_key(popup.get_window(), VK_RETURN); }},
      // On the owner's other button: the tap closes the pop-up and goes no further.
      {"a tap outside",
       [](DropdownFixture& f, TestDropdown&, DropdownForm&, Steps&) {
         f.tap_at({38, 146});
       }},
      {"the button again", [](DropdownFixture&, TestDropdown& d, DropdownForm&,
                              Steps& steps) { steps.then([&d] { d.button().click(); }); }},
      {"close_dropdown", [](DropdownFixture&, TestDropdown& d, DropdownForm&,
                            Steps& steps) { steps.then([&d] { d.close_dropdown(); }); }},
  };
  ControlActionButton other(*form_, u"btnOther", Control::kKindNamed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Steps steps;
    TestDropdown dropdown(*form_, u"comboOrder", Control::kKindNamed);
    HWND popup_window = nullptr;
    dropdown.on_open = [&](DropdownForm& popup) {
      popup_window = popup.get_window();
      EXPECT_EQ(GetCapture(), popup_window);
      c.close(*this, dropdown, popup, steps);
    };
    journal_.clear();
    dropdown.open_dropdown();
    EXPECT_FALSE(steps.timed_out());
    EXPECT_EQ(dropdown.opened, 1);
    EXPECT_FALSE(dropdown.is_open());
    EXPECT_FALSE(IsWindow(popup_window));
    EXPECT_NE(GetCapture(), popup_window);
    ht::run_until_idle();
    EXPECT_EQ(journal_, (Journal{"closed comboOrder"}));
  }
}

// The focused dropdown opens on Enter; the key that closes comes in while it is open.
TEST_F(DropdownTest, EnterOnTheFocusedDropdownOpensIt) {
  Steps steps;
  TestDropdown dropdown(*form_, u"comboOrder", Control::kKindNamed);
  dropdown.set_focus();
  dropdown.on_open = [&](DropdownForm& popup) { ht::press_key(popup.get_window(), VK_ESCAPE); };
  ht::press_key(form_->get_window(), VK_RETURN);
  gallery_test::pump_input();
  EXPECT_FALSE(steps.timed_out());
  EXPECT_EQ(dropdown.opened, 1);
  EXPECT_FALSE(dropdown.is_open());
  EXPECT_EQ(journal_, (Journal{"closed comboOrder"}));
  // Other keys go to the parts and the container, and open nothing.
  ht::press_key(form_->get_window(), VK_RIGHT);
  gallery_test::pump_input();
  EXPECT_EQ(dropdown.opened, 1);
}

// Down and Up from a focused dropdown reach the next and the previous control at once: no part
// of the dropdown (its arrow button) is a stop of its own that a key press vanishes into.
void expect_up_and_down_pass_the_dropdown(Form& form) {
  TestDropdown first(form, u"comboOrder", Control::kKindNamed);
  TestCombo second(form, u"comboTall", Control::kKindNamed);
  first.set_focus();
  struct Step {
    unsigned key;
    const Control* focused;
  } steps[] = {{VK_DOWN, &second}, {VK_UP, &first}, {VK_DOWN, &second}};
  for (const Step& step : steps) {
    ht::press_key(form.get_window(), step.key);
    gallery_test::pump_input();
    EXPECT_TRUE(step.focused->is_focused())
        << (step.key == VK_DOWN ? "down" : "up") << " to " << narrow(step.focused->name());
  }
  EXPECT_EQ(first.opened + second.opened, 0);
}

TEST_F(DropdownTest, UpAndDownGoStraightToTheNextControl) { expect_up_and_down_pass_the_dropdown(*form_); }

// What the pop-up's controls raise reaches the dropdown, and through it the form, until the
// pop-up is cut off from the dropdown; from then on every event ends at the pop-up.
TEST_F(DropdownTest, APopUpCutOffFromItsDropdownPassesNoEventOn) {
  TestDropdown dropdown(*form_, u"comboOrder", Control::kKindNamed);
  MenuItem item(u"mitSkin", u"Skin");
  Journal attached, detached;
  dropdown.on_open = [&](DropdownForm& popup) {
    Control* sender = &dropdown;
    auto raise_every_event = [&] {
      popup.on_click(sender, PointerEvent{});
      popup.on_cell_click(sender, CellEvent{0, 1, {}, {}, 0});
      popup.on_cell_context(sender, CellEvent{});
      popup.on_scroll(sender);
      popup.on_command(u"mitExit");
      popup.on_state_changed(sender);
      popup.on_change(sender);
      popup.on_header_click(sender, HeaderEvent{});
      popup.on_header_context(sender, HeaderEvent{});
      popup.on_selection_changed(sender);
      popup.on_highlight_changed(sender);
      popup.on_child_focused();
      popup.on_menu_popup(item);
      popup.on_dropdown_closed(sender);
    };
    raise_every_event();
    attached = std::exchange(journal_, {});
    popup.detach();
    raise_every_event();
    detached = std::exchange(journal_, {});
    popup.close();
  };
  dropdown.open_dropdown();
  ASSERT_EQ(dropdown.opened, 1);
  // The dropdown keeps clicks that are not its button's and the child-focus notice.
  EXPECT_EQ(attached, (Journal{"cell click comboOrder 1", "selection comboOrder", "closed comboOrder"}));
  EXPECT_EQ(detached, Journal{});
}

// The form is rebuilt or closed while a pop-up is open: the combo box goes, alone or with its
// whole form, in the middle of the loop, in the form's handler of the close (after a move in the
// list, so that a living control would report a change too) or while the pop-up is being made.
// The loop still ends on the pop-up's own close, and nothing touches the destroyed control
// afterwards (the address sanitizer sees to that).
TEST_F(DropdownTest, ADropdownDestroyedWhileItsPopUpIsOpenReturnsWithoutTouchingIt) {
  struct Owner {
    Owner(Properties& properties, Journal* journal)
        : form(properties, journal), combo(std::make_unique<TestCombo>(form, u"comboOrder", Control::kKindNamed)) {
      combo->items() = {u"Name", u"Date", u"Size"};
      SetForegroundWindow(form.get_window());
      ht::run_until_idle();
      form.set_active(true);
    }
    HostForm form;
    std::unique_ptr<TestCombo> combo;
  };
  enum What { kTheControl, kTheForm };
  enum When { kInTheLoop, kInTheCloseHandler, kInTheLoopOpenedByEnter, kWhileOpening };
  for (What what : {kTheControl, kTheForm}) {
    for (When when : {kInTheLoop, kInTheCloseHandler, kInTheLoopOpenedByEnter, kWhileOpening}) {
      SCOPED_TRACE(std::to_string(what) + " " + std::to_string(when));
      Steps steps;
      auto owner = std::make_unique<Owner>(properties_, &journal_);
      auto destroy = [&] {
        if (what == kTheForm) {
          owner.reset();
        } else {
          owner->combo.reset();
        }
      };
      HWND popup_window = nullptr;
      owner->combo->on_open = [&](DropdownForm& popup) {
        popup_window = popup.get_window();
        ht::press_key(popup_window, VK_DOWN);
        if (when == kInTheCloseHandler) {
          owner->form.on_closed = destroy;
          ht::press_key(popup_window, VK_ESCAPE);
        } else if (when == kWhileOpening) {
          destroy();
        } else {
          steps.then(destroy);
        }
      };
      journal_.clear();
      if (when == kInTheLoopOpenedByEnter) {
        owner->combo->set_focus();
        ht::press_key(owner->form.get_window(), VK_RETURN);
        gallery_test::pump_input();
      } else {
        owner->combo->open_dropdown();
      }
      EXPECT_FALSE(steps.timed_out());
      EXPECT_TRUE(owner == nullptr || owner->combo == nullptr);
      EXPECT_FALSE(IsWindow(popup_window));
      EXPECT_NE(GetCapture(), popup_window);
      ht::run_until_idle();
      EXPECT_EQ(journal_, when == kInTheCloseHandler ? Journal{"closed comboOrder"} : Journal{});
    }
  }
}

class SmartphoneDropdownTest : public DropdownFixture {
 protected:
  SmartphoneDropdownTest() : DropdownFixture(kSmartphone, true, {176, 220}) {}
};

TEST_F(SmartphoneDropdownTest, TheBackKeyClosesThePopUp) {
  Steps steps;
  TestDropdown dropdown(*form_, u"comboOrder", Control::kKindNamed);
  dropdown.on_open = [&](DropdownForm&) { ht::press_key(nullptr, VK_TBACK); };
  dropdown.open_dropdown();
  EXPECT_FALSE(steps.timed_out());
  EXPECT_EQ(dropdown.opened, 1);
  EXPECT_EQ(journal_, (Journal{"closed comboOrder"}));
}

TEST_F(SmartphoneDropdownTest, UpAndDownGoStraightToTheNextControl) { expect_up_and_down_pass_the_dropdown(*form_); }

class ComboBoxTest : public DropdownFixture {
 protected:
  void SetUp() override {
    DropdownFixture::SetUp();
    if (IsSkipped()) return;
    combo_ = std::make_unique<TestCombo>(*form_, u"comboOrder", Control::kKindNamed);
    combo_->items() = {u"Name", u"Date", u"Size", u"Type"};
  }
  void TearDown() override {
    combo_.reset();
    DropdownFixture::TearDown();
  }
  std::string text() const { return narrow(combo_->edit().get_text()); }
  std::unique_ptr<TestCombo> combo_;
};

// Outside the pop-up a new current item is reported at once, and the text follows before the
// form hears of it; the same item again reports nothing.
TEST_F(ComboBoxTest, SettingTheCurrentItemOfAClosedComboBoxReportsItOnceWithItsText) {
  std::vector<std::string> texts_seen;
  form_->on_closed = nullptr;
  struct Case {
    int32_t index;
    const char* text;
    size_t events;
  };
  for (const Case& c : {Case{2, "Size", 1}, Case{2, "Size", 0}, Case{0, "Name", 1}, Case{-1, "", 1}, Case{7, "", 1}}) {
    SCOPED_TRACE(c.index);
    journal_.clear();
    combo_->set_current(c.index);
    EXPECT_EQ(combo_->get_current(), c.index);
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(journal_, Journal(c.events, "selection comboOrder"));
  }
  // The owner's own items: shown once it asks.
  combo_->set_current(1);
  combo_->items()[1] = u"Kind";
  EXPECT_EQ(text(), "Date");
  combo_->show_current_text();
  EXPECT_EQ(text(), "Kind");
}

// What the user does in the open list, and what the form hears once it closed: the list's own
// moves stay inside, one selection change follows a close that changed the item.
TEST_F(ComboBoxTest, ChoosingInTheOpenListReportsTheChangeAfterTheClose) {
  struct Case {
    const char* name;
    std::vector<std::u16string> items;
    int32_t current;             // at opening
    std::vector<unsigned> keys;  // pressed in the pop-up; 0: a tap on row 2
    int32_t chosen;
    Journal heard;
  };
  const Journal closed{"closed comboOrder"};
  const Journal changed{"closed comboOrder", "selection comboOrder"};
  const std::vector<std::u16string> four{u"Name", u"Date", u"Size", u"Type"};
  const Case cases[] = {
      {"down twice from row 1, then Esc", four, 1, {VK_DOWN, VK_DOWN, VK_ESCAPE}, 3, changed},
      {"nothing moved", four, 1, {VK_ESCAPE}, 1, closed},
      {"back where it was", four, 1, {VK_DOWN, VK_UP, VK_RETURN}, 1, closed},
      {"none current, Down takes the first", four, -1, {VK_DOWN, VK_RETURN}, 0, changed},
      {"none current, Up takes the first too", four, -1, {VK_UP, VK_RETURN}, 0, changed},
      {"Down at the last row, then Home", four, 3, {VK_DOWN, VK_HOME, VK_RETURN}, 0, changed},
      {"End, PageUp", four, 0, {VK_END, VK_PRIOR, VK_ESCAPE}, 2, changed},
      {"a tap on a row", four, 0, {0}, 2, {"cell click [DropList] 2", "closed comboOrder", "selection comboOrder"}},
      {"no items", {}, -1, {VK_DOWN, VK_END, VK_ESCAPE}, -1, closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Steps steps;
    combo_->items() = c.items;
    combo_->set_current(c.current);
    combo_->show_current_text();
    combo_->opened = 0;
    int32_t rows = -1, selected_rows = -1;
    combo_->on_open = [&](DropdownForm& popup) {
      ControlDropdownList::List* list = combo_->list();
      ASSERT_NE(list, nullptr);
      EXPECT_TRUE(list->is_focused());
      rows = list->get_row_count();
      selected_rows = 0;
      for (int32_t row = 0; row < rows; ++row) selected_rows += list->is_selected(0, row) ? 1 : 0;
      EXPECT_EQ(list->index(), c.current);
      for (unsigned key : c.keys) {
        if (key != 0) {
          ht::press_key(popup.get_window(), key);
        } else {
          const RECT r = window_rect(popup.get_window());
          ht::tap(r.left + 20, r.top + 2 * 16 + 8);
        }
      }
    };
    journal_.clear();
    combo_->open_dropdown();
    EXPECT_FALSE(steps.timed_out());
    EXPECT_EQ(combo_->opened, 1);
    EXPECT_EQ(rows, static_cast<int32_t>(c.items.size()));
    EXPECT_EQ(selected_rows, c.current >= 0 ? 1 : 0);
    EXPECT_EQ(combo_->list(), nullptr);
    EXPECT_EQ(combo_->get_current(), c.chosen);
    EXPECT_EQ(combo_->edit().get_text(), c.chosen >= 0 ? c.items[static_cast<size_t>(c.chosen)] : u"");
    ht::run_until_idle();
    EXPECT_EQ(journal_, c.heard);
  }
}

// The text follows the list while it is open, and the form hears nothing until the close.
// Items the owner adds meanwhile reach the open list once it asks.
TEST_F(ComboBoxTest, TheTextFollowsTheOpenList) {
  Steps steps;
  combo_->set_current(0);
  std::vector<std::string> seen;
  combo_->on_open = [&](DropdownForm& popup) {
    ht::press_key(popup.get_window(), VK_DOWN);
    steps.then([&, window = popup.get_window()] {
      seen.push_back(text());
      seen.insert(seen.end(), journal_.begin(), journal_.end());
      combo_->items().insert(combo_->items().end(), {u"Kind", u"Mode"});
      combo_->show_current_text();
      seen.push_back("rows " + std::to_string(combo_->list()->vertical_bar().get_maximum()));
      ht::press_key(window, VK_END);
      ht::press_key(window, VK_ESCAPE);
    });
  };
  journal_.clear();
  combo_->open_dropdown();
  EXPECT_FALSE(steps.timed_out());
  EXPECT_EQ(seen, (std::vector<std::string>{"Date", "rows 6"}));
  EXPECT_EQ(text(), "Mode");
}

}  // namespace
