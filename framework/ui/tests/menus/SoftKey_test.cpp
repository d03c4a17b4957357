// The Smartphone soft keys: texts from the form's menu registry, a single command run at once, a
// menu opened above the key and chosen with the keys, and the Back key taken over from the shell.
#include "support/MenuBarTestSupport.h"

#include <ui/menus/SoftKeyBar.h>

#include <algorithm>

namespace {

using menubar_test::Journal;
using menubar_test::key_text;
using menubar_test::KeyProbe;
using menubar_test::MenuForm;
using menubar_test::narrow;

constexpr char kSmartphone[] = "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n";

SoftKeyBar& keys_of(Form& form) {
  auto* manager = dynamic_cast<SoftKeyBar*>(form.window_object().get_menu_manager());
  if (manager == nullptr) ADD_FAILURE() << "not a soft-key bar";
  return *manager;
}

class SoftKeyTest : public menubar_test::MenuBarFixture {
 protected:
  SoftKeyTest() : MenuBarFixture(kSmartphone, {176, 220}) {}

  // The main form's menu: "mitApps" on the left key, the popup "mitMenu" on the right.
  void open(Form* parent = nullptr) {
    form_ = std::make_unique<MenuForm>(properties_, &journal_, parent);
    menu_ = std::make_unique<ControlMenuMainImpl>(*form_, u"menu", Control::kKindCode);
    apps_ = std::make_unique<ControlMenuItem>(*form_, u"mitApps", u"Apps", 0, u"#smartphone_ok#");
    popup_ = std::make_unique<ControlMenuPopup>(*form_, u"mitMenu", u"Menu", 1, u"#smartphone_menu#");
    field_ = std::make_unique<KeyProbe>(*form_, u"field", &journal_);
    field_->set_focus();
    SetForegroundWindow(window());
    settle();
  }
  void TearDown() override {
    field_.reset();
    popup_.reset();
    apps_.reset();
    menu_.reset();
    form_.reset();
    MenuBarFixture::TearDown();
  }
  HWND window() const { return form_->get_window(); }
  HWND bar() const { return keys_of(*form_).bar_window(); }
  Journal commands() const {
    Journal found;
    for (const std::string& entry : journal_)
      if (entry.rfind("command ", 0) == 0) found.push_back(entry);
    return found;
  }
  void back_key(bool release) {
    SendMessageW(window(), WM_HOTKEY, VK_TBACK, MAKELPARAM(release ? MOD_KEYUP : 0, VK_TBACK));
  }

  std::unique_ptr<MenuForm> form_;
  std::unique_ptr<ControlMenuMainImpl> menu_;
  std::unique_ptr<ControlMenuItem> apps_;
  std::unique_ptr<ControlMenuPopup> popup_;
  std::unique_ptr<KeyProbe> field_;
};

TEST_F(SoftKeyTest, TheLeftKeyRunsItsOneEntryAndTheRightOneOpensTheMenuChosenWithTheKeys) {
  open();
  ASSERT_NE(bar(), nullptr);
  BYTE state = 0;
  EXPECT_EQ(key_text(bar(), SoftKeyBar::kLeftKey, &state), u"Apps");
  EXPECT_EQ(state, TBSTATE_ENABLED);
  EXPECT_EQ(key_text(bar(), SoftKeyBar::kRightKey, &state), u"Menu");
  EXPECT_EQ(state, TBSTATE_ENABLED);

  // The left soft key (F1) runs its single entry at once.
  halvane_testing::press_key(nullptr, VK_TSOFT1);
  settle();
  EXPECT_EQ(journal_, (Journal{"command mitApps"}));

  // The right soft key (F2) opens its menu, its first entry lit; down and the action key
  // choose the second.
  journal_.clear();
  {
    menubar_test::MenuDriver driver([] {
      halvane_testing::press_key(nullptr, VK_DOWN);
      halvane_testing::press_key(nullptr, VK_RETURN);
    });
    halvane_testing::press_key(nullptr, VK_TSOFT2);
    settle();
    EXPECT_TRUE(driver.ran);
  }
  // The release of the action key, after the menu closed, is the form's.
  EXPECT_EQ(commands(), (Journal{"command mitTwo"}));

  // Dismissed: nothing.
  journal_.clear();
  {
    menubar_test::MenuDriver driver([] { halvane_testing::press_key(nullptr, VK_ESCAPE); });
    halvane_testing::press_key(nullptr, VK_TSOFT2);
    settle();
    EXPECT_TRUE(driver.ran);
    EXPECT_FALSE(driver.gave_up);
  }
  EXPECT_TRUE(commands().empty());
  EXPECT_FALSE(keys_of(*form_).wants_to_go_back());  // Back in the menu only closed the menu
}

TEST_F(SoftKeyTest, AKeyWithoutEntriesIsBlankAndDoesNothing) {
  open();
  popup_.reset();
  settle();
  SendMessageW(window(), WM_NULL, 0, 0);
  EXPECT_EQ(key_text(bar(), SoftKeyBar::kRightKey), u"");
  SendMessageW(window(), WM_COMMAND, SoftKeyBar::kRightKey, 0);  // no menu loop to end
  // A disabled single entry does nothing either; other commands are not the keys'.
  apps_->set_enabled(false);
  SendMessageW(window(), WM_COMMAND, SoftKeyBar::kLeftKey, 0);
  SendMessageW(window(), WM_COMMAND, 100, 0);
  EXPECT_TRUE(journal_.empty());
}

TEST_F(SoftKeyTest, AKeyActsOnTheCurrentRegistryBeforeItsTextIsRefreshed) {
  open();
  popup_.reset();
  SendMessageW(window(), WM_NULL, 0, 0);
  auto extra = std::make_unique<ControlMenuItem>(*form_, u"mitExtra", u"Extra", 5, u"");
  auto other = std::make_unique<ControlMenuItem>(*form_, u"mitOther", u"Other", 6, u"");
  // No message has reached the form since: the key still reads as it did.
  EXPECT_TRUE(keys_of(*form_).is_marked());
  EXPECT_EQ(key_text(bar(), SoftKeyBar::kRightKey), u"");
  halvane_testing::press_key(nullptr, VK_DOWN);
  halvane_testing::press_key(nullptr, VK_RETURN);
  SendMessageW(window(), WM_COMMAND, SoftKeyBar::kRightKey, 0);
  EXPECT_EQ(journal_, (Journal{"command mitOther"}));
  EXPECT_EQ(key_text(bar(), SoftKeyBar::kRightKey), u"Menu");
  other.reset();
  extra.reset();
}

TEST_F(SoftKeyTest, BackReachesTheControlsAsEscAndBackspace) {
  open();
  field_->takes_keys = true;
  back_key(false);
  back_key(true);
  EXPECT_EQ(journal_, (Journal{"field: down " + std::to_string(kKeyEsc), "field: down " + std::to_string(kKeyBackspace),
                               "field: up " + std::to_string(kKeyEsc), "field: up " + std::to_string(kKeyBackspace)}));
  EXPECT_FALSE(keys_of(*form_).wants_to_go_back());
  // Other hot keys are not the bar's.
  journal_.clear();
  SendMessageW(window(), WM_HOTKEY, VK_TSOFT1, MAKELPARAM(0, VK_TSOFT1));
  EXPECT_TRUE(journal_.empty());
}

TEST_F(SoftKeyTest, BackThatNothingTookOnTheMainFormReturnsToThePreviousApplication) {
  // Another program's window was in front before this one.
  const HWND previous = CreateWindowExW(0, u"STATIC", u"previous", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                        nullptr, nullptr, nullptr);
  SetForegroundWindow(previous);
  settle();
  open();
  ASSERT_EQ(GetForegroundWindow(), window());
  // Through the platform: the bar took Back over and tells the form with WM_HOTKEY.
  halvane_testing::key_down(nullptr, VK_TBACK);
  settle();
  EXPECT_TRUE(keys_of(*form_).wants_to_go_back());
  EXPECT_EQ(GetForegroundWindow(), window());  // nothing yet: the release goes back
  halvane_testing::key_up(nullptr, VK_TBACK);
  settle();
  EXPECT_FALSE(keys_of(*form_).wants_to_go_back());
  EXPECT_EQ(GetForegroundWindow(), previous);
  const size_t wanted = log().find(skin_test::utf16_file(u"want_to_go_back = true\n").substr(2));
  ASSERT_NE(wanted, std::string::npos);
  EXPECT_NE(log().find(skin_test::utf16_file(u"SHSendBackToFocusWindow\n").substr(2), wanted), std::string::npos);
  DestroyWindow(previous);
}

TEST_F(SoftKeyTest, OnAFormOpenedFromAnotherBackIsOnlyTheTwoKeys) {
  Properties& properties = properties_;
  MenuForm main(properties, &journal_);
  open(&main);
  back_key(false);
  back_key(true);
  EXPECT_FALSE(keys_of(*form_).wants_to_go_back());
  EXPECT_EQ(journal_.size(), 4u);  // the field saw Esc and Backspace down and up
  EXPECT_EQ(log().find(skin_test::utf16_file(u"SHSendBackToFocusWindow").substr(2)), std::string::npos);
  field_.reset();
  popup_.reset();
  apps_.reset();
  menu_.reset();
  form_.reset();
}

TEST_F(SoftKeyTest, BackInATextFieldDeletesACharacterThereAndTheFormSeesNothing) {
  open();
  // Text fields as the system's classes name them; another child class is no text field.
  for (const char16_t* name : {u"EDIT", u"CAPEDIT", u"EDITOR"}) {
    SCOPED_TRACE(narrow(name));
    const bool text_field = std::u16string(name) != u"EDITOR";
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = name;
    RegisterClassW(&window_class);
    const HWND child =
        CreateWindowExW(0, name, u"abc", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, window(), nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    SetFocus(child);
    halvane_testing::MessageRecorder recorder(child);
    back_key(false);
    back_key(true);
    settle();
    if (text_field) {
      EXPECT_TRUE(journal_.empty());
      EXPECT_EQ(recorder.ids({WM_KEYDOWN}), (std::vector<UINT>{WM_KEYDOWN}));
      for (const halvane_testing::RecordedMessage& message : recorder.messages()) {
        if (message.message == WM_KEYDOWN) {
          EXPECT_EQ(message.wparam, static_cast<WPARAM>(VK_BACK));
        }
      }
    } else {
      EXPECT_EQ(recorder.count(WM_KEYDOWN), 0u);
      EXPECT_EQ(journal_.size(), 4u);  // the form's focused control: Esc and Backspace down and up
    }
    EXPECT_FALSE(keys_of(*form_).wants_to_go_back());
    DestroyWindow(child);
    journal_.clear();
  }
}

}  // namespace
