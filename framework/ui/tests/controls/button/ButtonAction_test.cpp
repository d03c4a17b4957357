// Each Action of a skin button on a Pocket PC without soft keys, a Pocket PC with soft keys and
// a Smartphone: what the behaviour draws, whether it takes the focus, the soft-key entries it
// adds, the title-bar OK, the caption and the close button. Each test runs in its own process
// (the device kind is asked once per process) and skips when an earlier test fixed another.
#include "support/ButtonTestSupport.h"
#include "support/FormsTestSupport.h"
#include "support/MenuBarTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/controls/button/ControlActionButton.h>
#include <ui/controls/button/ControlButtonCloseSmartphone.h>
#include <ui/controls/button/ControlButtonImplCaptionPocket.h>
#include <ui/controls/button/ControlButtonImplCaptionSmartphone.h>
#include <ui/controls/button/ControlButtonImplClosePocket.h>
#include <ui/controls/button/ControlButtonImplOKPocket.h>
#include <ui/controls/button/ControlButtonImplOKSoftKey.h>
#include <ui/controls/button/ControlButtonImplSoftKey.h>
#include <ui/menus/ControlMenuMainImpl.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuRegistry.h>
#include <ui/menus/SoftKeyBar.h>

#include <platform/shell.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using form_test::Journal;
using form_test::narrow;
using forms_test::LoggingForm;
namespace ht = halvane_testing;

// The first two configurations differ only in os_major, 4 against 5, and the fixtures below expect
// soft keys from the second alone. The Smartphone one has os_major=4 as well, yet its fixture
// expects soft keys.
constexpr char kPocketPc[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";
constexpr char kPocketPcSoftKeys[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=5\n";
constexpr char kSmartphone[] = "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n";

// make_all() creates the buttons in this order. In both tables that list it, btnBogus is expected
// to behave as btnAny does.
const char16_t* const kAllButtons[] = {u"btnOk",      u"btnCancel",  u"btnAny",    u"btnYes",
                                       u"btnClose",   u"btnCaption", u"btnBorder", u"btnMinimize",
                                       u"btnSysMenu", u"btnNoMenu",  u"btnBogus"};

// Owns one form and the buttons a test makes on it. Tests make buttons, then compare their
// behaviour, the journal of form events and the menus built from the form's registry.
class ActionFixture : public button_test::ButtonsFixture {
 protected:
  // The two flags state the device kind that conf is meant to give; SetUp() compares them with
  // what the process reports.
  ActionFixture(const char* conf, bool smartphone, bool soft_keys)
      : ButtonsFixture(conf), smartphone_(smartphone), soft_keys_(soft_keys) {}
  void SetUp() override {
    ButtonsFixture::SetUp();
    // A skip here leaves form_ null and the test body does not run, but TearDown() still does, so
    // it must cope with an empty fixture.
    if (is_smartphone() != smartphone_ || has_soft_keys() != soft_keys_) {
      GTEST_SKIP() << "an earlier test fixed the device kind";
    }
    form_ = std::make_unique<LoggingForm>(nullptr, properties_, u"FormActions", &journal_);
    SetForegroundWindow(form_->get_window());
  }
  void TearDown() override {
    // Buttons go before the form they were constructed on, and the form goes before the base
    // fixture takes down what the form was built from.
    buttons_.clear();
    form_.reset();
    ButtonsFixture::TearDown();
  }
  // The reference stays valid when more buttons are made: the vector may move its pointers, but
  // the buttons themselves stay where they are.
  ControlActionButton& make(const char16_t* name) {
    buttons_.push_back(std::make_unique<ControlActionButton>(*form_, name, Control::kKindNamed));
    return *buttons_.back();
  }
  void make_all() {
    for (const char16_t* name : kAllButtons) make(name);
  }
  // The name must be that of a ControlActionButton already made on the form, because neither the
  // lookup nor the cast is checked here.
  ControlActionButton& button(const std::u16string& name) {
    return *static_cast<ControlActionButton*>(form_->find_control(name));
  }
  // The ids of a soft-key menu: the root's own id when it is a single entry, else its children.
  static std::vector<std::string> ids(const MenuItem& root) {
    std::vector<std::string> out;
    if (root.children.empty()) {
      // The "=" tells a key that is itself the entry from a menu with children: a lone Cancel
      // gives {"=btnCancel"}, two OK buttons give {"btnYes", "btnOk"}, and a root with neither
      // children nor id gives {}.
      if (!root.id.empty()) out.push_back("=" + narrow(root.id));
      return out;
    }
    for (const MenuItem& child : root.children) out.push_back(narrow(child.id));
    return out;
  }
  // Builds the menu afresh on each call, so a test can change a button and see the effect by
  // calling again.
  std::vector<std::string> left() {
    MenuItem root;
    form_->menu_registry().build_left_menu(root);
    return ids(root);
  }
  std::vector<std::string> right() {
    MenuItem root;
    form_->menu_registry().build_right_menu(root);
    return ids(root);
  }
  // Counts whole journal lines that match exactly; other lines, and their order, do not matter.
  size_t count(const std::string& line) const { return std::count(journal_.begin(), journal_.end(), line); }
  // Taps the OK button at the right end of the task bar.
  void tap_title_bar_ok() {
    // The 240 is the screen width of the two Pocket PC configurations, so the tap lands at x =
    // 230; it would be off the 176-wide Smartphone screen.
    ht::tap(240 - 10, 10);
    ht::run_until_idle();
  }

  // Holding a reference to the type_info is fine, as typeid results live until the program ends.
  struct Expectation {
    const char16_t* name;
    const std::type_info& behaviour;
    bool draws;
    bool takes_focus;
  };
  // Only the listed buttons are checked, and each must have been made before.
  void check(const std::vector<Expectation>& table) {
    for (const auto& e : table) {
      ControlActionButton& b = button(e.name);
      // A failed ASSERT leaves check() only; the calling test carries on with its next statement.
      ASSERT_NE(b.get_behaviour(), nullptr) << narrow(e.name);
      // typeid of the dereferenced pointer gives the dynamic type, so a derived behaviour does not
      // pass for its base: btnClose on a Smartphone must be ControlButtonCloseSmartphone itself,
      // although it also casts to ControlButtonImplSoftKey.
      EXPECT_EQ(typeid(*b.get_behaviour()).name(), std::string(e.behaviour.name())) << narrow(e.name);
      EXPECT_EQ(b.get_behaviour()->draws(), e.draws) << narrow(e.name);
      EXPECT_EQ(b.wants_focus(), e.takes_focus) << narrow(e.name);
      // A button that does not draw is never hit either.
      const Point centre{b.position().x + b.size().x / 2, b.position().y + b.size().y / 2};
      EXPECT_EQ(b.contains_point(centre), e.draws) << narrow(e.name);
    }
  }

  bool smartphone_;
  bool soft_keys_;
  // Declared before buttons_, so that even plain member destruction, which runs in reverse order,
  // removes the buttons first.
  std::unique_ptr<LoggingForm> form_;
  std::vector<std::unique_ptr<ControlActionButton>> buttons_;
};

class PocketPcActionTest : public ActionFixture {
 protected:
  PocketPcActionTest() : ActionFixture(kPocketPc, false, false) {}
};

class PocketPcSoftKeyActionTest : public ActionFixture {
 protected:
  PocketPcSoftKeyActionTest() : ActionFixture(kPocketPcSoftKeys, false, true) {}
};

class SmartphoneActionTest : public ActionFixture {
 protected:
  SmartphoneActionTest() : ActionFixture(kSmartphone, true, true) {}
};

// btnOk and btnYes share one behaviour class, but only btnYes draws and takes the focus, so the
// class alone does not settle the other two columns.
TEST_F(PocketPcActionTest, EachActionDrawsAndTakesTheFocusAsThePocketPcWants) {
  make_all();
  using Plain = ButtonActionImpl;
  check({
      {u"btnOk", typeid(ControlButtonImplOKPocket), false, false},
      {u"btnCancel", typeid(Plain), true, true},
      {u"btnAny", typeid(Plain), true, true},
      {u"btnYes", typeid(ControlButtonImplOKPocket), true, true},
      {u"btnClose", typeid(ControlButtonImplClosePocket), true, true},
      {u"btnCaption", typeid(ControlButtonImplCaptionPocket), false, false},
      {u"btnBorder", typeid(Plain), false, false},
      {u"btnMinimize", typeid(Plain), true, true},
      // The system menu acts as minimise does.
      {u"btnSysMenu", typeid(Plain), true, true},
      {u"btnNoMenu", typeid(Plain), true, true},
      {u"btnBogus", typeid(Plain), true, true},
  });
  // Without soft keys, none of the eleven buttons may register a menu entry.
  EXPECT_TRUE(form_->menu_registry().providers().empty());
  // The first two bytes, where a UTF-16 file carries its byte order mark, are dropped so that the
  // text can match in the middle of the log.
  EXPECT_NE(log().find(skin_test::utf16_file(u"ControlButtonImplOKPocket solid=false\n").substr(2)), std::string::npos);
  EXPECT_NE(log().find(skin_test::utf16_file(u"ControlButtonImplOKPocket solid=true\n").substr(2)), std::string::npos);
}

// A button that no subclass gave a behaviour acts like the plain one of BUTTON_MINIMIZE.
TEST_F(PocketPcActionTest, AButtonWithoutBehaviourDrawsAndTakesTheFocus) {
  // A local object rather than one from make(), so it is gone before TearDown() destroys the form.
  // With a null behaviour, setting the text must still work and a click must still reach the form.
  ControlButton bare(*form_, u"btnAny", Control::kKindNamed);
  EXPECT_EQ(bare.get_behaviour(), nullptr);
  EXPECT_TRUE(bare.wants_focus());
  EXPECT_TRUE(bare.contains_point({115, 15}));
  bare.set_text(u"Still");
  bare.click();
  EXPECT_EQ(journal_, (Journal{"form: click btnAny"}));
}

TEST_F(PocketPcActionTest, TheTitleBarOkClicksTheOkAndYesButtonsWhileTheyExist) {
  make(u"btnOk");
  make(u"btnYes");
  // Draining the thread's queue first handles whatever making the buttons has posted, before the
  // tap is sent.
  MSG unused;
  while (PeekMessageW(&unused, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&unused);
  tap_title_bar_ok();
  EXPECT_EQ(count("form: click btnOk"), 1u);
  EXPECT_EQ(count("form: click btnYes"), 1u);
  // Gone with the buttons: the OK button and the hook.
  buttons_.clear();
  journal_.clear();
  // Sending IDOK straight to the window tests the hook without needing the OK button on the task
  // bar; the tap then tests the button. Neither may add to the journal cleared above.
  SendMessageW(form_->get_window(), WM_COMMAND, IDOK, 0);
  tap_title_bar_ok();
  EXPECT_EQ(journal_, Journal{});
}

// The title must be set both when the button is made, from its skin text, and at each later
// set_text(), without messages being pumped in between.
TEST_F(PocketPcActionTest, ACaptionButtonTitlesTheFormWindow) {
  ControlActionButton& caption = make(u"btnCaption");
  char16_t text[32] = {};
  GetWindowTextW(form_->get_window(), text, 32);
  EXPECT_EQ(std::u16string(text), u"Title");
  caption.set_text(u"Renamed");
  GetWindowTextW(form_->get_window(), text, 32);
  EXPECT_EQ(std::u16string(text), u"Renamed");
}

TEST_F(PocketPcActionTest, ACloseButtonPostsCloseToItsFormAfterTheClick) {
  ControlActionButton& close = make(u"btnClose");
  form_->closable = false;
  // Must be in place before the click, or the message under test could be missed.
  ht::MessageRecorder recorder(form_->get_window());
  close.click();
  EXPECT_EQ(journal_, (Journal{"form: click btnClose"}));
  // Still zero right after click() returns, which shows that the close is posted and not sent: the
  // form's click handler finishes first, and WM_CLOSE arrives once messages run.
  EXPECT_EQ(recorder.count(WM_CLOSE), 0u);
  ht::run_until_idle();
  EXPECT_EQ(recorder.count(WM_CLOSE), 1u);
  EXPECT_NE(log().find(skin_test::utf16_file(u"ControlButtonImplClosePocket WM_CLOSE sent\n").substr(2)),
            std::string::npos);
}

TEST_F(PocketPcSoftKeyActionTest, OkAndCancelAlsoBecomeSoftKeysOnAPocketPcThatHasThem) {
  make_all();
  using Plain = ButtonActionImpl;
  // Lists just six of the buttons made.
  check({
      {u"btnOk", typeid(ControlButtonImplOKSoftKey), false, false},
      {u"btnCancel", typeid(ControlButtonImplSoftKey), true, true},
      {u"btnAny", typeid(Plain), true, true},
      {u"btnYes", typeid(ControlButtonImplOKSoftKey), true, true},
      {u"btnClose", typeid(ControlButtonImplClosePocket), true, true},
      {u"btnSysMenu", typeid(Plain), true, true},
  });
  // The two OK buttons share the left key, which opens them as a menu; Cancel is the right key.
  EXPECT_EQ(left(), (std::vector<std::string>{"btnYes", "btnOk"}));
  EXPECT_EQ(right(), (std::vector<std::string>{"=btnCancel"}));
  // Being soft keys does not take the two buttons off the title bar: one tap must still click each
  // of them once.
  tap_title_bar_ok();
  EXPECT_EQ(count("form: click btnOk"), 1u);
  EXPECT_EQ(count("form: click btnYes"), 1u);
}

// On this device btnNoMenu is the only button that draws or takes the focus; the others are menu
// entries, act on the window or stay idle.
TEST_F(SmartphoneActionTest, EachActionIsASoftKeyEntryOrPlainAsTheSmartphoneWants) {
  make_all();
  using Plain = ButtonActionImpl;
  check({
      {u"btnOk", typeid(ControlButtonImplSoftKey), false, false},
      {u"btnCancel", typeid(ControlButtonImplSoftKey), false, false},
      {u"btnAny", typeid(ControlButtonImplSoftKey), false, false},
      {u"btnYes", typeid(ControlButtonImplSoftKey), false, false},
      {u"btnClose", typeid(ControlButtonCloseSmartphone), false, false},
      {u"btnCaption", typeid(ControlButtonImplCaptionSmartphone), false, false},
      {u"btnBorder", typeid(Plain), false, false},
      {u"btnMinimize", typeid(Plain), false, false},
      {u"btnSysMenu", typeid(Plain), false, false},
      {u"btnNoMenu", typeid(Plain), true, true},
      {u"btnBogus", typeid(ControlButtonImplSoftKey), false, false},
  });
  const struct {
    const char16_t* name;
    const char16_t* tag;
  } tags[] = {{u"btnOk", kTagSmartphoneOk},
              {u"btnYes", kTagSmartphoneOk},
              {u"btnCancel", kTagSmartphoneMenu},
              {u"btnAny", u""},
              {u"btnClose", u""},
              {u"btnBogus", u""}};
  for (const auto& t : tags) {
    // The cast also accepts classes derived from ControlButtonImplSoftKey, which is how btnClose
    // passes.
    auto* soft_key = dynamic_cast<ControlButtonImplSoftKey*>(button(t.name).get_behaviour());
    ASSERT_NE(soft_key, nullptr);
    EXPECT_EQ(soft_key->get_text(), t.tag) << narrow(t.name);
    // The order is the button's z-order shifted by a fixed amount, so a z-order of 2 gives 1000002
    // and entries keep the relative order of their buttons.
    EXPECT_EQ(soft_key->get_order(), button(t.name).z_order() + 1000000) << narrow(t.name);
  }
  // Six matches the rows of tags; the caption, border, minimise, system menu and no-menu buttons
  // register nothing.
  EXPECT_EQ(form_->menu_registry().providers().size(), 6u);
}

// The opposite of the Pocket PC case: with no behaviour, the platform decides, and here the button
// is neither hit nor focused.
TEST_F(SmartphoneActionTest, AButtonWithoutBehaviourNeitherDrawsNorTakesTheFocus) {
  ControlButton bare(*form_, u"btnAny", Control::kKindNamed);
  EXPECT_EQ(bare.get_behaviour(), nullptr);
  EXPECT_FALSE(bare.wants_focus());
  EXPECT_FALSE(bare.contains_point({115, 15}));
  EXPECT_TRUE(form_->menu_registry().providers().empty());
}

TEST_F(SmartphoneActionTest, OkIsTheLeftKeyAndTheRightMenuHoldsTheOtherEntriesInOrder) {
  make(u"btnOk");
  make(u"btnCancel");
  ControlActionButton& any = make(u"btnAny");
  EXPECT_EQ(left(), (std::vector<std::string>{"=btnOk"}));
  EXPECT_EQ(right(), (std::vector<std::string>{"btnAny", "btnCancel"}));

  // Choosing an entry sends its id to its owner: the button clicks itself.
  MenuItem root;
  form_->menu_registry().build_right_menu(root);
  EXPECT_EQ(narrow(root.children[0].text), "Any");
  // children[0] is btnAny, as the order checked above shows. The command goes through the entry's
  // owner, as a real menu choice would.
  root.children[0].owner->on_command(root.children[0].id);
  EXPECT_EQ(journal_, (Journal{"form: click btnAny"}));

  // Hidden, the entry leaves; shown again, it is back in its place.
  any.set_visible(false);
  // With one entry left there is no submenu: the root becomes that entry, hence the "=".
  EXPECT_EQ(right(), (std::vector<std::string>{"=btnCancel"}));
  any.set_visible(true);
  EXPECT_EQ(right(), (std::vector<std::string>{"btnAny", "btnCancel"}));

  // A new text and a disabled button show in the next menu built.
  any.set_text(u"Other");
  any.set_enabled(false);
  // A fresh item is needed, since root was filled before the changes. Unlike a hidden button, a
  // disabled one keeps its entry, only marked as not enabled.
  MenuItem again;
  form_->menu_registry().build_right_menu(again);
  EXPECT_EQ(narrow(again.children[0].text), "Other");
  EXPECT_FALSE(again.children[0].enabled);
}

TEST_F(SmartphoneActionTest, TheSoftKeysOfTheDeviceClickTheButtons) {
  // The menu control is made before the buttons, and the key texts are read after messages have
  // run, once the bar has been filled.
  ControlMenuMainImpl menu(*form_, u"menu", Control::kKindCode);
  ControlActionButton& ok = make(u"btnOk");
  make(u"btnCancel");
  make(u"btnAny");
  ht::run_until_idle();
  auto* keys = dynamic_cast<SoftKeyBar*>(form_->window_object().get_menu_manager());
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(menubar_test::key_text(keys->bar_window(), SoftKeyBar::kLeftKey), u"Done");
  // A new text reaches the key once the bar is rebuilt after the next message.
  ok.set_text(u"Finish");
  ht::run_until_idle();
  EXPECT_EQ(menubar_test::key_text(keys->bar_window(), SoftKeyBar::kLeftKey), u"Finish");
  // The left key (F1) is the OK button itself.
  ht::press_key(nullptr, VK_TSOFT1);
  ht::run_until_idle();
  EXPECT_EQ(journal_, (Journal{"form: click btnOk"}));
  // The right key (F2) opens the menu of the others, the first lit; Down and the action key
  // choose Cancel.
  journal_.clear();
  {
    // The callback holds the keys meant for the open menu, so the driver has to exist before the
    // right key is pressed.
    menubar_test::MenuDriver driver([] {
      ht::press_key(nullptr, VK_DOWN);
      ht::press_key(nullptr, VK_RETURN);
    });
    ht::press_key(nullptr, VK_TSOFT2);
    ht::run_until_idle();
    // Without these two checks, a menu that never opened or never closed could be mistaken for a
    // wrong choice.
    EXPECT_TRUE(driver.ran);
    EXPECT_FALSE(driver.gave_up);
  }
  EXPECT_EQ(count("form: click btnCancel"), 1u);
  EXPECT_EQ(count("form: click btnAny"), 0u);
}

TEST_F(SmartphoneActionTest, ASkinReloadReplacesTheBehaviourAndItsEntryOnce) {
  ControlActionButton& any = make(u"btnAny");
  any.load_properties();
  EXPECT_NE(any.get_behaviour(), nullptr);
  // The old behaviour must withdraw its entry when it is replaced; a count of 2 would mean it was
  // left behind.
  EXPECT_EQ(form_->menu_registry().providers().size(), 1u);
  EXPECT_EQ(right(), (std::vector<std::string>{"=btnAny"}));
  // Hidden while the behaviour is replaced: no entry comes back with the new one.
  any.set_visible(false);
  any.load_properties();
  EXPECT_TRUE(form_->menu_registry().providers().empty());
  // The entry now comes from the behaviour created while the button was hidden, which shows that
  // it follows later visibility changes.
  any.set_visible(true);
  EXPECT_EQ(right(), (std::vector<std::string>{"=btnAny"}));
}

TEST_F(SmartphoneActionTest, AButtonThatRefusesTheFocusDrawsAndHasNoEntry) {
  ControlActionButton& any = make(u"btnAny");
  ControlActionButton& no_menu = make(u"btnNoMenu");
  // Refusing the focus turns the entry into a drawn button, yet wants_focus() stays false;
  // btnNoMenu draws too but does take the focus.
  any.set_want_focus(false);
  EXPECT_TRUE(any.get_behaviour()->draws());
  EXPECT_FALSE(any.wants_focus());
  EXPECT_TRUE(no_menu.get_behaviour()->draws());
  EXPECT_TRUE(no_menu.wants_focus());
  // Two buttons exist on the form, but neither is an entry, so the root comes back without
  // children or id.
  EXPECT_EQ(right(), std::vector<std::string>{});
  // Wanting the focus again makes it an entry again.
  any.set_want_focus(true);
  EXPECT_EQ(right(), (std::vector<std::string>{"=btnAny"}));
}

TEST_F(SmartphoneActionTest, ACaptionTitlesTheWindowLogsAndTellsTheTaskBar) {
  // The task bar exists once a window asked for the title-bar OK.
  SHDoneButton(form_->get_window(), SHDB_HIDE);
  HWND tray = FindWindowW(u"tray", u"tray");
  ASSERT_NE(tray, nullptr);
  // Lets messages from the setup above finish before the recorder starts, so that they are not
  // counted.
  ht::run_until_idle();
  ht::MessageRecorder recorder(tray);
  ControlActionButton& caption = make(u"btnCaption");
  caption.set_text(u"Renamed");
  ht::run_until_idle();
  char16_t text[32] = {};
  GetWindowTextW(form_->get_window(), text, 32);
  EXPECT_EQ(std::u16string(text), u"Renamed");
  size_t told = 0;
  // Each comparison adds 0 or 1. The expected 2 is one for making the caption with "Title" and one
  // for renaming it.
  for (const auto& m : recorder.messages()) told += m.message == WM_USER && m.wparam == 4 && m.lparam == 0;
  EXPECT_EQ(told, 2u);
  // The log holds the handle in decimal. Its digits are plain ASCII, so widening them character by
  // character below is exact.
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(form_->get_window()));
  for (const char16_t* title : {u"Title", u"Renamed"}) {
    // This has to match the logged text exactly, spelling and braces included.
    const std::u16string line =
        u"Setting gext of hwnd=" + std::u16string(handle.begin(), handle.end()) + u" to {" + title + u"\n";
    EXPECT_NE(log().find(skin_test::utf16_file(line).substr(2)), std::string::npos) << narrow(title);
  }
}

TEST_F(SmartphoneActionTest, TheCloseEntryClosesTheForm) {
  make(u"btnClose");
  form_->closable = false;
  EXPECT_EQ(right(), (std::vector<std::string>{"=btnClose"}));
  ht::MessageRecorder recorder(form_->get_window());
  MenuItem root;
  form_->menu_registry().build_right_menu(root);
  // btnClose is the only entry, so the root itself carries the owner and id, not a child. Choosing
  // it must click the button once and also post one WM_CLOSE.
  root.owner->on_command(root.id);
  ht::run_until_idle();
  EXPECT_EQ(journal_, (Journal{"form: click btnClose"}));
  EXPECT_EQ(recorder.count(WM_CLOSE), 1u);
  EXPECT_NE(log().find(skin_test::utf16_file(u"ControlButtonCloseSmartphone WM_CLOSE sent\n").substr(2)),
            std::string::npos);
}

}  // namespace
