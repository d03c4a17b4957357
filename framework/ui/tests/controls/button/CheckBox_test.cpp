// Check boxes on a Pocket PC and a Smartphone: the stylus and the action key toggle them and
// tell the form before the click, each state shows its text and looks, a skin reload keeps
// the user's state, and on a Smartphone a focusable box is a soft-key entry whose check mark
// follows the state. Each test runs in its own process (the device kind is asked once per
// process) and skips when an earlier test fixed another.
#include "support/ButtonTestSupport.h"
#include "support/FormsTestSupport.h"
#include "support/GalleryTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/controls/button/ControlCheckBox.h>
#include <ui/controls/button/ControlCheckBoxImplSmartphone.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuRegistry.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

using form_test::Journal;
using form_test::narrow;
namespace ht = halvane_testing;

constexpr char kPocketPc[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";
constexpr char kSmartphone[] = "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n";

// Notes the selection changes beside the clicks and commands.
class CheckForm : public forms_test::LoggingForm {
 public:
  CheckForm(Properties& properties, Journal* journal)
      : LoggingForm(nullptr, properties, u"FormChecks", journal), journal_(journal) {}
  void on_selection_changed(Control* sender) override {
    journal_->push_back("form: selection " + narrow(sender->name()));
  }

 private:
  Journal* journal_;
};

class CheckBoxFixture : public skin_test::SkinFixture {
 protected:
  CheckBoxFixture(const char* conf, bool smartphone, Point screen)
      : SkinFixture(conf), smartphone_(smartphone), screen_(screen) {}
  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    if (is_smartphone() != smartphone_) GTEST_SKIP() << "an earlier test fixed the device kind";
    gallery_test::draw_pictures(dev_);
    Point bar, work;
    get_work_area(bar, work, true);
    ASSERT_TRUE(properties_.load(install("gallery"), u"", screen_, work));
    form_ = std::make_unique<CheckForm>(properties_, &journal_);
    SetForegroundWindow(form_->get_window());
    ht::run_until_idle();
    form_->set_active(true);
    ht::run_until_idle();
  }
  void TearDown() override {
    boxes_.clear();
    form_.reset();
    SkinFixture::TearDown();
  }
  ControlCheckBox& make(const char16_t* name, Control::Kind kind = Control::kKindNamed) {
    boxes_.push_back(std::make_unique<ControlCheckBox>(*form_, name, kind));
    return *boxes_.back();
  }
  // The box's centre on the screen.
  POINT centre(const Control& c) const {
    RECT window{};
    GetWindowRect(form_->get_window(), &window);
    return POINT{window.left + c.position().x + c.size().x / 2, window.top + c.position().y + c.size().y / 2};
  }
  // The right soft-key menu's entries as "id" or "id*" when checked.
  std::vector<std::string> right_menu() {
    MenuItem root;
    form_->menu_registry().build_right_menu(root);
    std::vector<std::string> out;
    auto add = [&out](const MenuItem& item) { out.push_back(narrow(item.id) + (item.checked ? "*" : "")); };
    if (root.children.empty()) {
      if (!root.id.empty()) add(root);
    } else {
      for (const MenuItem& child : root.children) add(child);
    }
    std::sort(out.begin(), out.end());  // entries of one order come in no promised order
    return out;
  }

  bool smartphone_;
  Point screen_;
  Properties properties_;
  Journal journal_;
  std::unique_ptr<CheckForm> form_;
  std::vector<std::unique_ptr<ControlCheckBox>> boxes_;
};

class PocketPcCheckBoxTest : public CheckBoxFixture {
 protected:
  PocketPcCheckBoxTest() : CheckBoxFixture(kPocketPc, false, {240, 320}) {}
};

class SmartphoneCheckBoxTest : public CheckBoxFixture {
 protected:
  SmartphoneCheckBoxTest() : CheckBoxFixture(kSmartphone, true, {176, 220}) {}
};

TEST_F(PocketPcCheckBoxTest, TheStylusAndTheActionKeyToggleTheBoxAndTellTheFormBeforeTheClick) {
  ControlCheckBox& box = make(u"chkPlain");
  ASSERT_NE(box.get_behaviour(), nullptr);
  EXPECT_EQ(typeid(*box.get_behaviour()), typeid(ButtonActionImpl));
  EXPECT_TRUE(box.wants_focus());
  EXPECT_FALSE(box.is_checked());
  EXPECT_EQ(&box.get_states(), &box.styles());

  const POINT at = centre(box);
  ht::tap(at.x, at.y);
  ht::run_until_idle();
  EXPECT_TRUE(box.is_checked());
  EXPECT_EQ(&box.get_states(), &box.checked_styles());
  EXPECT_EQ(journal_, (Journal{"form: selection chkPlain", "form: click chkPlain"}));

  // Pressed on the box and released beside it: no toggle.
  journal_.clear();
  ht::stylus_down(at.x, at.y);
  ht::stylus_up(at.x, at.y + 40);
  ht::run_until_idle();
  EXPECT_TRUE(box.is_checked());
  EXPECT_TRUE(journal_.empty());

  // The action key toggles the focused box on its release.
  box.set_focus();
  ht::key_down(nullptr, VK_RETURN);
  gallery_test::pump_input();
  EXPECT_TRUE(box.is_checked());
  ht::key_up(nullptr, VK_RETURN);
  gallery_test::pump_input();
  EXPECT_FALSE(box.is_checked());
  EXPECT_EQ(journal_, (Journal{"form: selection chkPlain", "form: click chkPlain"}));
}

TEST_F(PocketPcCheckBoxTest, EachStateShowsItsTextFromTheStartAndSettingTheSameStateDoesNothing) {
  // "Checked" = 1 and a text per state: checked, and showing the checked text, at once.
  ControlCheckBox& texts = make(u"chkTexts");
  EXPECT_TRUE(texts.is_checked());
  EXPECT_EQ(narrow(texts.get_text()), "On");
  texts.set_checked(true);
  EXPECT_TRUE(journal_.empty());
  texts.set_checked(false);
  EXPECT_EQ(narrow(texts.get_text()), "Off");
  EXPECT_EQ(journal_, (Journal{"form: selection chkTexts"}));

  // A state text changed while the other state shows: seen when its state comes.
  texts.set_state_text(u"Yes", true);
  EXPECT_EQ(narrow(texts.get_text()), "Off");
  texts.set_checked(true);
  EXPECT_EQ(narrow(texts.get_text()), "Yes");
  texts.set_state_text(u"Sure", true);
  EXPECT_EQ(narrow(texts.get_text()), "Sure");

  // Without "CheckedText" both states show "Text"; set_text gives both states one text.
  ControlCheckBox& plain = make(u"chkPlain");
  EXPECT_EQ(narrow(plain.checked_text()), "Sound");
  plain.set_checked(true);
  EXPECT_EQ(narrow(plain.get_text()), "Sound");
  plain.set_text(u"Music");
  plain.set_checked(false);
  EXPECT_EQ(narrow(plain.get_text()), "Music");
  EXPECT_EQ(narrow(plain.checked_text()), "Music");
}

TEST_F(PocketPcCheckBoxTest, ACheckedBoxDrawsOnlyItsCheckedLooks) {
  ControlCheckBox& plain = make(u"chkPlain");
  ControlCheckBox& bare = make(u"chkBare");
  ht::DibTarget target(200, 120);
  const Point inside{plain.position().x + 6, plain.position().y + 6};
  button_test::paint(plain, target);
  EXPECT_EQ(target.at(inside.x, inside.y), 0xFFFFFFu);  // the empty box
  plain.set_checked(true);
  button_test::paint(plain, target);
  EXPECT_EQ(target.at(plain.position().x + 5, plain.position().y + 8), 0x208040u);  // the tick

  // No checked looks: nothing at all, not the unchecked box.
  button_test::paint(bare, target);
  EXPECT_NE(target.ink().right, 0);
  bare.set_checked(true);
  button_test::paint(bare, target);
  EXPECT_EQ(target.ink().right, 0);
}

TEST_F(PocketPcCheckBoxTest, TheCheckedLooksFollowTheirOwnParentsAndNeverTheUncheckedOnes) {
  const ControlCheckBox& box = make(u"chkStates");
  const ButtonStyles& checked = box.checked_styles();
  auto rep = [&](ButtonStyles::State state) { return checked[state].picture.rep(); };
  ASSERT_NE(rep(ButtonStyles::kNormal), nullptr);
  ASSERT_NE(rep(ButtonStyles::kHighlighted), nullptr);
  ASSERT_NE(rep(ButtonStyles::kDisabled), nullptr);
  EXPECT_NE(rep(ButtonStyles::kHighlighted), rep(ButtonStyles::kNormal));
  EXPECT_NE(rep(ButtonStyles::kDisabled), rep(ButtonStyles::kNormal));
  // NormalFocus and Pressed after Normal; HighlightedFocus after Highlighted.
  EXPECT_EQ(rep(ButtonStyles::kNormalFocus), rep(ButtonStyles::kNormal));
  EXPECT_EQ(rep(ButtonStyles::kPressed), rep(ButtonStyles::kNormal));
  EXPECT_NE(rep(ButtonStyles::kPressed), box.styles()[ButtonStyles::kPressed].picture.rep());
  EXPECT_EQ(rep(ButtonStyles::kHighlightedFocus), rep(ButtonStyles::kHighlighted));
  // Each value type has its own name: a colour or font of one state leaves its picture inherited.
  EXPECT_EQ(checked[ButtonStyles::kPressed].color, (Color{0xA0, 0x30, 0x10, 0xFF}));
  EXPECT_EQ(checked[ButtonStyles::kNormal].color, Color{});
  EXPECT_NE(checked[ButtonStyles::kHighlightedFocus].font.rep(), nullptr);
  EXPECT_EQ(checked[ButtonStyles::kHighlighted].font.rep(), nullptr);
}

TEST_F(PocketPcCheckBoxTest, ASkinReloadKeepsTheUsersStateAndItsText) {
  ControlCheckBox& texts = make(u"chkTexts");
  texts.click();
  ASSERT_FALSE(texts.is_checked());
  journal_.clear();
  texts.load_properties();
  EXPECT_FALSE(texts.is_checked());
  EXPECT_EQ(narrow(texts.get_text()), "Off");
  EXPECT_EQ(narrow(texts.unchecked_text()), "Off");
  EXPECT_EQ(narrow(texts.checked_text()), "On");
  EXPECT_TRUE(journal_.empty());
  // Checked by the user and reloaded: still checked, and its text is still the checked one.
  texts.click();
  texts.load_properties();
  EXPECT_TRUE(texts.is_checked());
  EXPECT_EQ(narrow(texts.get_text()), "On");
  EXPECT_EQ(narrow(texts.unchecked_text()), "Off");
}

TEST_F(SmartphoneCheckBoxTest, EachBoxChoosesItsBehaviourByItsKindFocusAndAction) {
  const struct {
    const char16_t* name;
    Control::Kind kind;
    bool soft_key;
    bool draws;
    bool takes_focus;
  } table[] = {
      {u"chkPlain", Control::kKindNamed, true, false, false},
      {u"chkNoMenu", Control::kKindNamed, false, true, true},
      {u"chkCaption", Control::kKindNamed, true, false, false},
      {u"chkCode", Control::kKindCode, false, true, false},
  };
  for (const auto& row : table) {
    ControlCheckBox& box = make(row.name, row.kind);
    ASSERT_NE(box.get_behaviour(), nullptr) << narrow(row.name);
    EXPECT_EQ(dynamic_cast<ControlCheckBoxImplSmartphone*>(box.get_behaviour()) != nullptr, row.soft_key)
        << narrow(row.name);
    EXPECT_EQ(box.get_behaviour()->draws(), row.draws) << narrow(row.name);
    EXPECT_EQ(box.wants_focus(), row.takes_focus) << narrow(row.name);
  }
  // A box that refuses the focus in the skin form is drawn, without an entry.
  ControlCheckBox& bare = make(u"chkBare");
  bare.set_want_focus(false);
  bare.load_properties();
  EXPECT_EQ(typeid(*bare.get_behaviour()), typeid(ButtonActionImpl));
  EXPECT_TRUE(bare.get_behaviour()->draws());
  EXPECT_EQ(right_menu(), (std::vector<std::string>{"chkCaption", "chkPlain"}));
}

TEST_F(SmartphoneCheckBoxTest, TheSoftKeyEntrysCheckMarkFollowsTheState) {
  ControlCheckBox& texts = make(u"chkTexts");
  ControlCheckBox& plain = make(u"chkPlain");
  // Checked by the skin: the entry is marked at once and named by the checked text.
  EXPECT_EQ(right_menu(), (std::vector<std::string>{"chkPlain", "chkTexts*"}));
  MenuItem root;
  form_->menu_registry().build_right_menu(root);
  ASSERT_EQ(root.children.count(), 2);
  const MenuItem& first = root.children[0];
  const MenuItem& on = narrow(first.id) == "chkTexts" ? first : root.children[1];
  const MenuItem& sound = narrow(first.id) == "chkTexts" ? root.children[1] : first;
  EXPECT_EQ(narrow(on.text), "On");

  // Chosen from the menu: the box toggles, tells the form, and the mark moves.
  sound.owner->on_command(sound.id);
  EXPECT_TRUE(plain.is_checked());
  EXPECT_EQ(journal_, (Journal{"form: selection chkPlain", "form: click chkPlain"}));
  EXPECT_EQ(right_menu(), (std::vector<std::string>{"chkPlain*", "chkTexts*"}));
  texts.set_checked(false);
  EXPECT_EQ(right_menu(), (std::vector<std::string>{"chkPlain*", "chkTexts"}));
  // A reload builds a new entry, marked by the user's state.
  plain.load_properties();
  EXPECT_EQ(right_menu(), (std::vector<std::string>{"chkPlain*", "chkTexts"}));
  EXPECT_EQ(form_->menu_registry().providers().size(), 2u);
}

}  // namespace
