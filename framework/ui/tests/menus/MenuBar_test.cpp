// The Pocket PC menu bar: buttons rebuilt from the form's menu providers in toolbar and soft-key
// mode, the pop-ups filled as they open, commands sent to their owners, the resource-id pools.
#include "support/MenuBarTestSupport.h"

#include <ui/forms/Application.h>
#include <ui/menus/MenuManagerImplPocket.h>

#include <algorithm>

namespace {

using menubar_test::bar_buttons;
using menubar_test::BarButton;
using menubar_test::menu_entries;
using menubar_test::MenuForm;

constexpr char kPocketPc[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";

MenuManagerImplPocket& bar_of(Form& form) {
  auto* manager = dynamic_cast<MenuManagerImplPocket*>(form.window_object().get_menu_manager());
  if (manager == nullptr) ADD_FAILURE() << "not a Pocket PC menu bar";
  return *manager;
}

class MenuBarTest : public menubar_test::MenuBarFixture {
 protected:
  explicit MenuBarTest(const std::string& conf = kPocketPc, Point screen = {240, 320}) : MenuBarFixture(conf, screen) {}

  // A form with a menu bar and three providers: a leaf, a popup and a leaf with an ampersand.
  void open() {
    form_ = std::make_unique<MenuForm>(properties_, &journal_);
    menu_ = std::make_unique<ControlMenuMainImpl>(*form_, u"menu", Control::kKindCode);
    first_ = std::make_unique<ControlMenuItem>(*form_, u"mitFirst", u"First", 0, u"");
    popup_ = std::make_unique<ControlMenuPopup>(*form_, u"mitMenu", u"Menu", 1, u"");
    last_ = std::make_unique<ControlMenuItem>(*form_, u"mitLast", u"&Close", 2, u"");
    activate(*form_);
  }
  void TearDown() override {
    last_.reset();
    popup_.reset();
    first_.reset();
    menu_.reset();
    form_.reset();
    MenuBarFixture::TearDown();
  }
  HWND window() const { return form_->get_window(); }
  HWND bar() const { return bar_of(*form_).bar_window(); }
  // What the platform does when the user taps a button with a pop-up, without the tap.
  void open_popup(HMENU menu, int command) {
    SendMessageW(window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(command, 0));
  }

  std::unique_ptr<MenuForm> form_;
  std::unique_ptr<ControlMenuMainImpl> menu_;
  std::unique_ptr<ControlMenuItem> first_;
  std::unique_ptr<ControlMenuPopup> popup_;
  std::unique_ptr<ControlMenuItem> last_;
};

TEST_F(MenuBarTest, ToolbarButtonsFollowTheProvidersAndTheirPopupsNumberEntriesAfterThem) {
  open();
  ASSERT_NE(bar(), nullptr);
  std::vector<BarButton> buttons = bar_buttons(bar());
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].command, 100);
  EXPECT_EQ(buttons[0].text, u"First");
  EXPECT_EQ(buttons[0].menu, nullptr);
  EXPECT_EQ(buttons[1].command, 101);
  EXPECT_EQ(buttons[1].style & (TBSTYLE_DROPDOWN | TBSTYLE_NO_DROPDOWN_ARROW),
            TBSTYLE_DROPDOWN | TBSTYLE_NO_DROPDOWN_ARROW);
  ASSERT_NE(buttons[1].menu, nullptr);
  EXPECT_EQ(buttons[2].command, 102);
  EXPECT_EQ(buttons[2].text, u"Close");  // no mnemonic mark on a button
  for (const BarButton& button : buttons) {
    EXPECT_EQ(button.state & TBSTATE_ENABLED, TBSTATE_ENABLED);
    EXPECT_EQ(button.image, I_IMAGENONE);
  }

  // Each opening drops the previous entries and numbers the new ones from the same start.
  form_->with_submenu = true;
  for (int opening = 0; opening < 2; ++opening) {
    open_popup(buttons[1].menu, 101);
    const auto entries = menu_entries(buttons[1].menu);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (std::pair<UINT, std::u16string>{103, u"One"}));
    EXPECT_EQ(entries[1], (std::pair<UINT, std::u16string>{104, u"Two"}));
    EXPECT_NE(GetSubMenu(buttons[1].menu, 2), nullptr);
  }
  // The entries and the buttons send their ids to their owners, which pass them up to the form.
  for (WPARAM command : {104, 105, 100, 102}) SendMessageW(window(), WM_COMMAND, command, 0);
  EXPECT_EQ(journal_,
            (menubar_test::Journal{"command mitTwo", "command mitDeep", "command mitFirst", "command mitLast"}));
  // Numbers that are not the framework's, or beyond the lists, reach nobody.
  journal_.clear();
  for (WPARAM command : {0, 1, 99, 106, 5000}) SendMessageW(window(), WM_COMMAND, command, 0);
  open_popup(buttons[1].menu, 99);
  open_popup(buttons[1].menu, 103);  // an entry, not a button
  EXPECT_EQ(menu_entries(buttons[1].menu).size(), 3u);
  EXPECT_TRUE(journal_.empty());
}

TEST_F(MenuBarTest, AProviderChangeRebuildsTheButtonsAtTheNextMessage) {
  open();
  last_->set_enabled(false);
  EXPECT_TRUE(bar_of(*form_).is_marked());
  settle();
  SendMessageW(window(), WM_NULL, 0, 0);
  std::vector<BarButton> buttons = bar_buttons(bar());
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[2].state & TBSTATE_ENABLED, 0);

  // A separator after an entry that is not the last; hiding a provider takes its button away.
  first_->set_separator_after(true);
  popup_->set_visible(false);
  SendMessageW(window(), WM_NULL, 0, 0);
  buttons = bar_buttons(bar());
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].command, 100);
  EXPECT_EQ(buttons[1].style, TBSTYLE_SEP);
  EXPECT_EQ(buttons[1].command, 0);
  EXPECT_EQ(buttons[2].command, 101);
  EXPECT_EQ(buttons[2].text, u"Close");
}

TEST_F(MenuBarTest, EveryActivationRebuildsTheBarAndLeavesNoMenuBehind) {
  const size_t before = halvane_testing::live_menu_count();
  open();
  form_->with_submenu = true;
  const HWND first_bar = bar();
  size_t first_round = 0;
  for (int round = 0; round < 20; ++round) {
    SendMessageW(window(), WM_ACTIVATE, 0, 0);
    SendMessageW(window(), WM_ACTIVATE, 1, 0);
    EXPECT_EQ(bar(), first_bar);  // the bar stays, its buttons are new
    const std::vector<BarButton> buttons = bar_buttons(bar());
    ASSERT_EQ(buttons.size(), 3u);
    open_popup(buttons[1].menu, 101);
    ASSERT_NE(GetSubMenu(buttons[1].menu, 2), nullptr);
    // The button's pop-up with the submenu inside it, and whatever the bar keeps of its own.
    if (round == 0) first_round = halvane_testing::live_menu_count();
    EXPECT_EQ(halvane_testing::live_menu_count(), first_round) << round;
  }
  EXPECT_GE(first_round, before + 2);
  // Activation shows the bar again after it was hidden.
  ShowWindow(bar(), SW_HIDE);
  SendMessageW(window(), WM_ACTIVATE, 1, 0);
  EXPECT_TRUE(IsWindowVisible(bar()));
  last_.reset();
  popup_.reset();
  first_.reset();
  menu_.reset();
  form_.reset();
  settle();
  EXPECT_EQ(halvane_testing::live_menu_count(), before);
}

TEST_F(MenuBarTest, AFormWithoutAMenuMainControlShowsNoBar) {
  form_ = std::make_unique<MenuForm>(properties_, &journal_);
  first_ = std::make_unique<ControlMenuItem>(*form_, u"mitFirst", u"First", 0, u"");
  activate(*form_);
  EXPECT_EQ(bar(), nullptr);
  EXPECT_EQ(bar_of(*form_).bar_id(), 0u);
  // A menu-main control made later brings the bar with the next message.
  menu_ = std::make_unique<ControlMenuMainImpl>(*form_, u"menu", Control::kKindCode);
  EXPECT_FALSE(menu_->wants_focus());
  EXPECT_FALSE(menu_->contains_point({1, 1}));
  EXPECT_EQ(form_->get_menu_main(), menu_.get());
  SendMessageW(window(), WM_NULL, 0, 0);
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar_buttons(bar()).size(), 1u);
  menu_.reset();
  EXPECT_EQ(form_->get_menu_main(), nullptr);
}

// A modal loop shows its form's menu before the first message reaches the form.
TEST_F(MenuBarTest, AModalLoopRebuildsTheMarkedBarBeforeItsFirstMessage) {
  open();
  auto extra = std::make_unique<ControlMenuItem>(*form_, u"mitExtra", u"Extra", 3, u"");
  ASSERT_TRUE(bar_of(*form_).is_marked());
  // The first message the loop takes is for another window: it reads the bar, then ends the loop.
  struct Look {
    HWND bar;
    HWND form;
    size_t buttons = 0;
  };
  static Look look;
  look = {bar(), window(), 0};
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != WM_USER) return DefWindowProcW(w, m, wp, lp);
    look.buttons = bar_buttons(look.bar).size();
    PostMessageW(look.form, WM_FORM_END_MODAL, 0, 0);
    return 0;
  };
  window_class.lpszClassName = u"BarLook";
  RegisterClassW(&window_class);
  const HWND looker = CreateWindowExW(0, u"BarLook", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(looker, WM_USER, 0, 0);
  form_->do_modal();
  EXPECT_EQ(look.buttons, 4u);
  DestroyWindow(looker);
  extra.reset();
}

// The pools hold five ids per mode; a bar takes the last and gives it back when it goes.
TEST_F(MenuBarTest, FiveBarsOfAModeAtOnceAndTheSixthEndsTheProgram) {
  const std::vector<UINT> full{117, 118, 119, 120, 121};
  ASSERT_EQ(MenuManagerImplPocket::id_pool(false), full);
  const halvane_testing::ChildResult child = halvane_testing::run_in_child([&] {
    std::vector<std::unique_ptr<MenuForm>> forms;
    std::vector<std::unique_ptr<ControlMenuMainImpl>> menus;
    for (int i = 0; i < 6; ++i) {
      forms.push_back(std::make_unique<MenuForm>(properties_, &journal_));
      menus.push_back(std::make_unique<ControlMenuMainImpl>(*forms.back(), u"menu", Control::kKindCode));
      SendMessageW(forms.back()->get_window(), WM_NULL, 0, 0);
      if (i == 0 && bar_of(*forms[0]).bar_id() != 121) return 10;
      if (i == 4) {
        // Giving one back makes room for one more.
        menus[4].reset();
        forms[4].reset();
        if (MenuManagerImplPocket::id_pool(false) != std::vector<UINT>{117}) return 11;
        forms[4] = std::make_unique<MenuForm>(properties_, &journal_);
        menus[4] = std::make_unique<ControlMenuMainImpl>(*forms[4], u"menu", Control::kKindCode);
        SendMessageW(forms[4]->get_window(), WM_NULL, 0, 0);
        if (bar_of(*forms[4]).bar_id() != 117 || !MenuManagerImplPocket::id_pool(false).empty()) return 12;
      }
    }
    return 0;
  });
  EXPECT_EQ(child.exit_code, 3) << child.output;
  EXPECT_NE(
      log().find(skin_test::utf16_file(u"Gluck: Add more tolbar ids to the resource file! :) @ ControlMenuMainImpl")
                     .substr(2)),
      std::string::npos);
}

// A bar that the platform cannot make keeps its id for the retry: failing again and again
// never drains the pool.
TEST_F(MenuBarTest, RepeatedFailuresToMakeTheBarNeverDrainThePool) {
  // A module without menu-bar resources stands in for the application's.
  dev_.write_file("\\Windows\\bare.dll", "no resources here");
  const HMODULE bare = LoadLibraryExW(u"bare.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(bare, nullptr);
  const halvane_testing::ChildResult child = halvane_testing::run_in_child([&] {
    Application application(bare);
    {
      MenuForm form(properties_, &journal_);
      ControlMenuMainImpl menu(form, u"menu", Control::kKindCode);
      for (int attempt = 0; attempt < 12; ++attempt) {
        form.refresh_menus();
        SendMessageW(form.get_window(), WM_NULL, 0, 0);
        if (bar_of(form).bar_window() != nullptr) return 10;
        if (MenuManagerImplPocket::id_pool(false).size() != 4) return 11;
      }
    }
    return MenuManagerImplPocket::id_pool(false).size() == 5 ? 0 : 12;
  });
  EXPECT_EQ(child.exit_code, 0) << child.output;
  const std::string failure = skin_test::utf16_file(u"ERROR: SHCreateMenuBar failed\n").substr(2);
  size_t failures = 0;
  for (size_t at = log().find(failure); at != std::string::npos; at = log().find(failure, at + 1)) ++failures;
  EXPECT_GE(failures, 12u);
  FreeLibrary(bare);
}

// Devices with soft keys show the two soft-key menus as two buttons.
class SoftKeyMenuBarTest : public MenuBarTest {
 protected:
  SoftKeyMenuBarTest() : MenuBarTest("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=5\n") {}
};

TEST_F(SoftKeyMenuBarTest, TheLeftButtonIsTheOkEntryAndTheRightOneOpensTheMenu) {
  form_ = std::make_unique<MenuForm>(properties_, &journal_);
  menu_ = std::make_unique<ControlMenuMainImpl>(*form_, u"menu", Control::kKindCode);
  popup_ = std::make_unique<ControlMenuPopup>(*form_, u"mitMenu", u"Menu", 1, u"#smartphone_menu#");
  activate(*form_);
  ASSERT_TRUE(bar_of(*form_).soft_key_mode());
  EXPECT_EQ(bar_of(*form_).bar_id(), 1121u);
  // No "#smartphone_ok#" provider: the left button is blank and does nothing.
  std::vector<BarButton> buttons = bar_buttons(bar());
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].command, 100);
  EXPECT_EQ(buttons[0].text, u"");
  EXPECT_EQ(buttons[0].menu, nullptr);
  SendMessageW(window(), WM_COMMAND, 100, 0);
  EXPECT_TRUE(journal_.empty());

  first_ = std::make_unique<ControlMenuItem>(*form_, u"mitApps", u"Apps", 0, u"#smartphone_ok#");
  SendMessageW(window(), WM_NULL, 0, 0);
  buttons = bar_buttons(bar());
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].command, 100);
  EXPECT_EQ(buttons[0].text, u"Apps");
  EXPECT_EQ(buttons[0].menu, nullptr);
  EXPECT_EQ(buttons[1].command, 101);
  EXPECT_EQ(buttons[1].text, u"Menu");  // titled with the popup's text
  ASSERT_NE(buttons[1].menu, nullptr);
  open_popup(buttons[1].menu, 101);
  const auto entries = menu_entries(buttons[1].menu);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (std::pair<UINT, std::u16string>{102, u"One"}));
  SendMessageW(window(), WM_COMMAND, 100, 0);
  SendMessageW(window(), WM_COMMAND, 102, 0);
  EXPECT_EQ(journal_, (menubar_test::Journal{"command mitApps", "command mitOne"}));
}

// Toolbar images: bitmap 125 of 32-pixel images on a 192-dpi screen, else bitmap 115 of 16.
struct Density {
  const char* conf;
  Point screen;
  int bitmap;
  int image_size;
};

class MenuBarImageTest : public MenuBarTest, public ::testing::WithParamInterface<Density> {
 protected:
  MenuBarImageTest() : MenuBarTest(GetParam().conf, GetParam().screen) {}
};

TEST_P(MenuBarImageTest, ButtonImagesComeFromTheBitmapOfTheScreensDensity) {
  const HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(GetParam().bitmap));
  ASSERT_NE(bitmap, nullptr);
  BITMAP shape{};
  ASSERT_NE(GetObjectW(bitmap, sizeof shape, &shape), 0);
  DeleteObject(bitmap);
  const int32_t images = shape.bmWidth / GetParam().image_size;
  ASSERT_GE(images, 1);

  open();
  first_->set_image_index(0);
  last_->set_image_index(images);  // one beyond the bitmap
  SendMessageW(window(), WM_NULL, 0, 0);
  const MenuManagerImplPocket& manager = bar_of(*form_);
  EXPECT_EQ(manager.image_count(), images);
  ASSERT_GE(manager.image_base(), 0);
  const std::vector<BarButton> buttons = bar_buttons(bar());
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].image, manager.image_base());
  EXPECT_EQ(buttons[1].image, I_IMAGENONE);
  EXPECT_EQ(buttons[2].image, I_IMAGENONE);
  EXPECT_NE(log().find(skin_test::utf16_file(u"ERROR: invalid toolbar image requested").substr(2)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Densities, MenuBarImageTest,
    ::testing::Values(Density{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", {240, 320}, 115, 16},
                      Density{"platform=PocketPC\nscreen=240x320\ndpi=131\nbpp=32\nos_major=4\n", {240, 320}, 115, 16},
                      Density{"platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n", {480, 640}, 125, 32}),
    [](const ::testing::TestParamInfo<Density>& info) { return "Dpi" + std::to_string(info.index); });

}  // namespace
