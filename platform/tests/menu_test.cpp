// Pop-up menus: building them, destroying them with their submenus, and TrackPopupMenuEx's modal
// loop driven by keys and taps. Every loop here ends on input queued before the call or given
// from inside the loop, and a watchdog ends the program if one does not.
#include <platform/testing.h>

#include <array>

#include "window_test_util.h"
#include "windows/menu.h"

using namespace wtest;
using halvane_testing::live_menu_count;

namespace {

constexpr UINT kRun = WM_USER + 1;  // posted to the owner: the next step runs inside the loop

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    drain();
    owner_ = windows_.make(
        [this](HWND self, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
          if (m == WM_INITMENUPOPUP) {
            inits_.push_back({reinterpret_cast<HMENU>(w), l, menu_windows().size()});
            if (on_init_) on_init_(reinterpret_cast<HMENU>(w));
            if (!started_ && !steps_.empty()) {
              started_ = true;
              PostMessageW(self, kRun, 0, 0);
            }
            return 0;
          }
          if (m == kRun) {
            if (next_step_ < steps_.size()) {
              steps_[next_step_++]();
              if (IsWindow(self)) PostMessageW(self, kRun, 0, 0);
            }
            return 0;
          }
          if (m == WM_COMMAND) commands_.push_back(LOWORD(w));
          if (m == WM_KEYDOWN || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) owner_input_.push_back(m);
          (void)l;
          return std::nullopt;
        },
        WS_VISIBLE, nullptr, RECT{0, 0, 240, 320});
    SetForegroundWindow(owner_);
    SetFocus(owner_);
    halvane_testing::run_until_idle();
  }

  // The menu windows now on the screen.
  static std::vector<HWND> menu_windows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          WCHAR name[16] = {};
          GetClassNameW(h, name, 16);
          if (std::u16string(name) == u"#32768") reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

  void keys(std::initializer_list<unsigned> vks) {
    for (unsigned vk : vks) halvane_testing::press_key(owner_, vk);
  }

  static void tap_item(HMENU menu, int position) {
    RECT r{};
    ASSERT_TRUE(halvane_testing::menu_item_rect(menu, position, &r));
    halvane_testing::tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  // Runs the loop; `steps` run inside it one after the other, the first once the root shows.
  BOOL track(HMENU menu, UINT flags, int x, int y, std::vector<std::function<void()>> steps = {},
             TPMPARAMS* params = nullptr) {
    steps_ = std::move(steps);
    next_step_ = 0;
    started_ = false;
    BOOL result = TrackPopupMenuEx(menu, flags, x, y, owner_, params);
    next_step_ = steps_.size();  // steps the loop did not need stay undone
    MSG m;
    while (PeekMessageW(&m, owner_, kRun, kRun, PM_REMOVE)) {
      if (m.message == WM_QUIT) {  // passes every filter: leave it for the test
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
    }
    return result;
  }

  // A - B (greyed) C [D: D1 D2] E (checked): the commands 1 to 6.
  HMENU sample() {
    HMENU root = CreatePopupMenu(), sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 4, u"D1");
    AppendMenuW(sub, MF_STRING, 5, u"D2");
    AppendMenuW(root, MF_STRING, 1, u"A");
    AppendMenuW(root, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(root, MF_STRING | MF_GRAYED, 2, u"B");
    AppendMenuW(root, MF_STRING, 3, u"C");
    AppendMenuW(root, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"D");
    AppendMenuW(root, MF_STRING | MF_CHECKED, 6, u"E");
    return root;
  }

  struct Init {
    HMENU menu;
    LPARAM lparam;
    size_t windows_shown;  // menu windows on the screen when it came
  };

  halvane_testing::TempDevice device_{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n"};
  Windows windows_;
  HWND owner_ = nullptr;
  std::vector<Init> inits_;
  std::vector<UINT> commands_;
  std::vector<UINT> owner_input_;
  std::vector<std::function<void()>> steps_;
  std::function<void(HMENU)> on_init_;
  size_t next_step_ = 0;
  bool started_ = false;
};

TEST_F(Menus, AppendedItemsKeepTheirFlagsTextsAndSubmenus) {
  HMENU root = CreatePopupMenu(), sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(root, MF_STRING, 10, u"Plain"));
  ASSERT_TRUE(AppendMenuW(root, MF_STRING | MF_GRAYED | MF_CHECKED, 11, u"Both\tCtrl+B"));
  ASSERT_TRUE(AppendMenuW(root, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 20, u"Inner"));
  ASSERT_TRUE(AppendMenuW(root, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Sub"));
  EXPECT_EQ(GetMenuItemCount(root), 4);
  struct Case {
    int position;
    UINT state;
    UINT id;
    HMENU submenu;
    std::u16string text;
  } cases[] = {
      {0, MF_STRING, 10, nullptr, u"Plain"},
      {1, MF_GRAYED | MF_CHECKED, 11, nullptr, u"Both\tCtrl+B"},
      {2, MF_SEPARATOR, 0, nullptr, u""},
      {3, MF_POPUP | (1u << 8), 0xFFFFFFFFu, sub, u"Sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    UINT p = static_cast<UINT>(c.position);
    EXPECT_EQ(GetMenuState(root, p, MF_BYPOSITION), c.state);
    if (!(c.state & MF_SEPARATOR)) {
      EXPECT_EQ(GetMenuItemID(root, c.position), c.id);
    }
    EXPECT_EQ(GetSubMenu(root, c.position), c.submenu);
    WCHAR text[32] = {};
    EXPECT_EQ(GetMenuStringW(root, p, text, 32, MF_BYPOSITION), static_cast<int>(c.text.size()));
    EXPECT_EQ(std::u16string(text), c.text);
  }
  // By command, the search goes into submenus; a short buffer gets what fits.
  EXPECT_EQ(GetMenuState(root, 20, MF_BYCOMMAND), MF_STRING);
  WCHAR small[4] = {};
  EXPECT_EQ(GetMenuStringW(root, 11, small, 4, MF_BYCOMMAND), 3);
  EXPECT_EQ(std::u16string(small), u"Bot");
  EXPECT_EQ(GetMenuState(root, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuItemID(root, 4), 0xFFFFFFFFu);
  // Checks and greying change in place and report what was there before.
  EXPECT_EQ(CheckMenuItem(root, 10, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(EnableMenuItem(root, 11, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(root, 0, MF_BYPOSITION), MF_CHECKED);
  EXPECT_EQ(GetMenuState(root, 1, MF_BYPOSITION), MF_CHECKED);
  EXPECT_TRUE(DestroyMenu(root));
}

TEST_F(Menus, ASubmenuHasOneParentAndTheTreeNeverLoops) {
  size_t before = live_menu_count();
  HMENU a = CreatePopupMenu(), b = CreatePopupMenu(), c = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(a, MF_POPUP, reinterpret_cast<UINT_PTR>(b), u"b"));
  ASSERT_TRUE(AppendMenuW(b, MF_POPUP, reinterpret_cast<UINT_PTR>(c), u"c"));
  struct Case {
    HMENU menu;
    HMENU submenu;
    const char* why;
  } refused[] = {
      {a, a, "itself"},
      {c, a, "its own ancestor"},
      {a, c, "already the submenu of another menu"},
      {a, reinterpret_cast<HMENU>(0x1234), "not a menu"},
  };
  for (const Case& r : refused) {
    SCOPED_TRACE(r.why);
    EXPECT_FALSE(AppendMenuW(r.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(r.submenu), u"x"));
    EXPECT_NE(GetLastError(), 0u);
  }
  EXPECT_EQ(GetMenuItemCount(a), 1);
  EXPECT_EQ(GetMenuItemCount(c), 0);
  // A chain deeper than the bound is refused, so no walk over a tree can run away.
  std::vector<HMENU> chain{CreatePopupMenu()};
  bool refused_deep = false;
  for (int i = 0; i < 40 && !refused_deep; ++i) {
    HMENU next = CreatePopupMenu();
    if (AppendMenuW(next, MF_POPUP, reinterpret_cast<UINT_PTR>(chain.back()), u"deeper")) {
      chain.push_back(next);
    } else {
      refused_deep = true;
      DestroyMenu(next);
    }
  }
  EXPECT_TRUE(refused_deep);
  DestroyMenu(chain.back());
  DestroyMenu(a);
  EXPECT_EQ(live_menu_count(), before);
}

TEST_F(Menus, DestroyingAMenuDestroysItsSubmenusAndLeavesNothingLive) {
  size_t before = live_menu_count();
  HMENU root = sample();
  HMENU sub = GetSubMenu(root, 4);
  HMENU inner = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), u"deep"));
  EXPECT_EQ(live_menu_count(), before + 3);
  EXPECT_TRUE(DestroyMenu(root));
  EXPECT_EQ(live_menu_count(), before);
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_FALSE(IsMenu(inner));

  // DeleteMenu takes the submenu with the item; RemoveMenu gives it back to the caller.
  root = sample();
  sub = GetSubMenu(root, 4);
  ASSERT_TRUE(RemoveMenu(root, 4, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  EXPECT_EQ(GetMenuItemCount(root), 5);
  ASSERT_TRUE(AppendMenuW(root, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"again"));
  ASSERT_TRUE(DeleteMenu(root, 5, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  // Clearing a menu item by item, as a menu bar does before it fills a pop-up again.
  while (GetMenuItemCount(root) > 0) ASSERT_TRUE(DeleteMenu(root, 0, MF_BYPOSITION));
  EXPECT_EQ(live_menu_count(), before + 1);

  // A submenu destroyed on its own leaves no item pointing at it.
  sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(root, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"sub"));
  EXPECT_TRUE(DestroyMenu(sub));
  EXPECT_EQ(GetMenuItemCount(root), 0);
  EXPECT_TRUE(DestroyMenu(root));
  EXPECT_EQ(live_menu_count(), before);
}

TEST_F(Menus, StaleAndForgedHandlesFailCleanly) {
  HMENU stale = CreatePopupMenu();
  ASSERT_TRUE(DestroyMenu(stale));
  HMENU forged[] = {stale, nullptr, reinterpret_cast<HMENU>(1), reinterpret_cast<HMENU>(0xDEADBEEF),
                    reinterpret_cast<HMENU>(owner_)};
  for (HMENU h : forged) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
    WCHAR text[8];
    SetLastError(0);
    EXPECT_FALSE(AppendMenuW(h, MF_STRING, 1, u"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    EXPECT_FALSE(DestroyMenu(h));
    EXPECT_FALSE(IsMenu(h));
    EXPECT_FALSE(DeleteMenu(h, 0, MF_BYPOSITION));
    EXPECT_FALSE(RemoveMenu(h, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(h), -1);
    EXPECT_EQ(GetMenuItemID(h, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetSubMenu(h, 0), nullptr);
    EXPECT_EQ(GetMenuState(h, 0, MF_BYPOSITION), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuStringW(h, 0, text, 8, MF_BYPOSITION), 0);
    EXPECT_EQ(CheckMenuItem(h, 0, MF_BYPOSITION | MF_CHECKED), 0xFFFFFFFFu);
    SetLastError(0);
    EXPECT_FALSE(TrackPopupMenuEx(h, TPM_RETURNCMD, 0, 0, owner_, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  }
  // A good menu with a bad owner or bad extra parameters is refused before anything shows.
  HMENU menu = sample();
  HWND gone = windows_.make();
  DestroyWindow(gone);
  EXPECT_FALSE(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, gone, nullptr));
  TPMPARAMS bad{3, RECT{}};
  EXPECT_FALSE(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner_, &bad));
  EXPECT_TRUE(inits_.empty());
  EXPECT_TRUE(menu_windows().empty());
  DestroyMenu(menu);
}

TEST_F(Menus, KeysMoveOverSeparatorsAndGreyedItemsAndWalkSubmenus) {
  struct Case {
    const char* name;
    std::vector<unsigned> keys;
    BOOL result;
  } cases[] = {
      {"first", {VK_DOWN, VK_RETURN}, 1},
      {"over the separator and B", {VK_DOWN, VK_DOWN, VK_RETURN}, 3},
      {"up from nothing is the last", {VK_UP, VK_RETURN}, 6},
      {"up from the first wraps", {VK_DOWN, VK_UP, VK_RETURN}, 6},
      {"down from the last wraps", {VK_UP, VK_DOWN, VK_RETURN}, 1},
      {"into the submenu with right", {VK_UP, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 5},
      {"into the submenu with the action key", {VK_UP, VK_UP, VK_RETURN, VK_RETURN}, 4},
      {"left comes back out", {VK_UP, VK_UP, VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN}, 6},
      {"right on a plain item does nothing", {VK_DOWN, VK_RIGHT, VK_RETURN}, 1},
      {"escape closes one level at a time", {VK_UP, VK_UP, VK_RIGHT, VK_ESCAPE, VK_RETURN, VK_RETURN}, 4},
      {"escape dismisses", {VK_DOWN, VK_ESCAPE}, 0},
      {"the action key on nothing does nothing", {VK_RETURN, VK_ESCAPE}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog;
    HMENU menu = sample();
    owner_input_.clear();
    for (unsigned vk : c.keys) halvane_testing::press_key(owner_, vk);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, owner_, nullptr), c.result);
    EXPECT_TRUE(menu_windows().empty());
    EXPECT_TRUE(owner_input_.empty());  // the loop took every key
    DestroyMenu(menu);
  }
  halvane_testing::run_until_idle();
  EXPECT_TRUE(commands_.empty());  // TPM_RETURNCMD posts nothing
}

TEST_F(Menus, WithoutReturnCmdAChoicePostsWmCommandToTheOwner) {
  Watchdog watchdog;
  HMENU menu = sample();
  keys({VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_TRUE(TrackPopupMenuEx(menu, TPM_LEFTALIGN, 10, 10, owner_, nullptr));
  EXPECT_TRUE(commands_.empty());  // posted, not sent
  halvane_testing::run_until_idle();
  EXPECT_EQ(commands_, std::vector<UINT>{3});
  keys({VK_ESCAPE});
  EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 10, 10, owner_, nullptr));
  halvane_testing::run_until_idle();
  EXPECT_EQ(commands_, std::vector<UINT>{3});
  DestroyMenu(menu);
}

TEST_F(Menus, OnASmartphoneTheFirstItemStartsHighlighted) {
  halvane_testing::TempDevice phone{"platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=4\n"};
  Watchdog watchdog;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 7, u"greyed");
  AppendMenuW(menu, MF_STRING, 8, u"first that can be chosen");
  AppendMenuW(menu, MF_STRING, 9, u"next");
  keys({VK_RETURN});
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 176, 200, owner_, nullptr), 8);
  keys({VK_DOWN, VK_RETURN});
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner_, nullptr), 9);
  DestroyMenu(menu);
}

TEST_F(Menus, TapsChooseItemsOpenSubmenusAndATapOutsideDismisses) {
  struct Case {
    const char* name;
    // Positions to tap, as (submenu level, position); level 1 is D's submenu; -1 taps outside;
    // -2 lifts the pen over a root item without a press, -3 moves it there first.
    std::vector<std::pair<int, int>> taps;
    BOOL result;
  } cases[] = {
      {"a plain item", {{0, 3}}, 3},
      {"the checked last item", {{0, 5}}, 6},
      {"a greyed item and the separator do nothing", {{0, 2}, {0, 1}, {0, 0}}, 1},
      {"a submenu item opens it", {{0, 4}, {1, 1}}, 5},
      {"outside", {{-1, 0}}, 0},
      {"outside with a submenu open", {{0, 4}, {-1, 0}}, 0},
      // The pen that held to open the menu lifts over an item without moving: nothing is chosen.
      {"the lift of the opening hold", {{-2, 3}, {-1, 0}}, 0},
      {"the opening hold dragged onto an item", {{-3, 3}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog;
    HMENU menu = sample(), sub = GetSubMenu(menu, 4);
    owner_input_.clear();
    std::vector<std::function<void()>> steps;
    for (auto [level, position] : c.taps) {
      steps.push_back([=] {
        if (level == -1) {
          halvane_testing::tap(200, 300);
        } else if (level < -1) {
          RECT r{};
          ASSERT_TRUE(halvane_testing::menu_item_rect(menu, position, &r));
          if (level == -3) halvane_testing::stylus_move(r.left + 1, r.top + 1);
          halvane_testing::stylus_up(r.left + 1, r.top + 1);
        } else {
          tap_item(level == 0 ? menu : sub, position);
        }
      });
    }
    // Whatever was not ended by the taps ends here.
    steps.push_back([this] { keys({VK_ESCAPE, VK_ESCAPE}); });
    EXPECT_EQ(track(menu, TPM_RETURNCMD, 20, 20, steps), c.result);
    EXPECT_TRUE(menu_windows().empty());
    EXPECT_EQ(GetCapture(), nullptr);
    halvane_testing::run_until_idle();
    // The taps went to the menu, including the lift of the one that dismissed it.
    EXPECT_TRUE(owner_input_.empty());
    DestroyMenu(menu);
  }
}

TEST_F(Menus, AlignmentPlacesTheMenuAndKeepsItOnTheScreen) {
  HMENU menu = sample();
  // The menu's size, from a first showing.
  RECT shown{};
  auto measure = [&] {
    auto w = menu_windows();
    ASSERT_EQ(w.size(), 1u);
    GetWindowRect(w[0], &shown);
    halvane_testing::press_key(owner_, VK_ESCAPE);
  };
  {
    Watchdog watchdog;
    track(menu, TPM_RETURNCMD, 0, 0, {measure});
  }
  int w = shown.right - shown.left, h = shown.bottom - shown.top;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  struct Case {
    const char* name;
    int x, y;
    UINT flags;
    RECT expected;
  } cases[] = {
      {"left top", 10, 20, TPM_LEFTALIGN | TPM_TOPALIGN, {10, 20, 10 + w, 20 + h}},
      {"right bottom", 200, 300, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {200 - w, 300 - h, 200, 300}},
      {"centred",
       120,
       160,
       TPM_CENTERALIGN | TPM_VCENTERALIGN,
       {120 - w / 2, 160 - h / 2, 120 - w / 2 + w, 160 - h / 2 + h}},
      {"past the right and bottom edges", 235, 315, TPM_LEFTALIGN | TPM_TOPALIGN, {240 - w, 320 - h, 240, 320}},
      {"past the left and top edges", 5, 5, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {0, 0, w, h}},
      {"far off the screen", -500, 5000, TPM_CENTERALIGN, {0, 320 - h, w, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog;
    track(menu, TPM_RETURNCMD | c.flags, c.x, c.y, {measure});
    EXPECT_EQ(shown.left, c.expected.left);
    EXPECT_EQ(shown.top, c.expected.top);
    EXPECT_EQ(shown.right, c.expected.right);
    EXPECT_EQ(shown.bottom, c.expected.bottom);
  }

  // A submenu opens beside its item: right of the menu, or left of it where the right has no room.
  struct SubCase {
    int x;
    bool to_the_right;
  } sub_cases[] = {{0, true}, {240, false}};
  for (const SubCase& c : sub_cases) {
    SCOPED_TRACE(c.x);
    Watchdog watchdog;
    RECT root{}, item{}, sub{};
    HMENU submenu = GetSubMenu(menu, 4);
    auto steps =
        std::vector<std::function<void()>>{[&] { tap_item(menu, 4); },
                                           [&] {
                                             auto wins = menu_windows();
                                             ASSERT_EQ(wins.size(), 2u);
                                             halvane_testing::menu_item_rect(menu, 4, &item);
                                             HWND first = wins[0], second = wins[1];
                                             RECT a{}, b{};
                                             GetWindowRect(first, &a);
                                             GetWindowRect(second, &b);
                                             // The submenu is the newer, topmost window: listed first.
                                             sub = a;
                                             root = b;
                                             RECT sub_item{};
                                             ASSERT_TRUE(halvane_testing::menu_item_rect(submenu, 0, &sub_item));
                                             EXPECT_EQ(sub_item.top, item.top);
                                             keys({VK_ESCAPE, VK_ESCAPE});
                                           }};
    track(menu, TPM_RETURNCMD | (c.x ? TPM_RIGHTALIGN : TPM_LEFTALIGN), c.x, 40, steps);
    if (c.to_the_right) {
      EXPECT_EQ(sub.left, root.right);
    } else {
      EXPECT_EQ(sub.right, root.left);
    }
    EXPECT_GE(sub.left, 0);
    EXPECT_LE(sub.right, 240);
  }

  // An excluded rectangle (a button the menu belongs to) is not covered when there is room.
  {
    Watchdog watchdog;
    TPMPARAMS params{sizeof(TPMPARAMS), RECT{0, 250, 60, 280}};
    track(menu, TPM_RETURNCMD | TPM_VERTICAL, 10, 260, {measure}, &params);
    EXPECT_LE(shown.bottom, 250);
  }
  DestroyMenu(menu);
}

TEST_F(Menus, TheOwnerHearsWmInitMenuPopupBeforeEachMenuShowsAndMayFillIt) {
  Watchdog watchdog;
  HMENU root = CreatePopupMenu(), sub = CreatePopupMenu();
  AppendMenuW(root, MF_STRING, 1, u"one");
  AppendMenuW(root, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"filled when it opens");
  // The submenu is empty until its WM_INITMENUPOPUP, as a menu bar's pop-ups are.
  on_init_ = [&](HMENU m) {
    if (m == sub) AppendMenuW(sub, MF_STRING, 42, u"late");
  };
  keys({VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN});
  EXPECT_EQ(TrackPopupMenuEx(root, TPM_RETURNCMD, 0, 0, owner_, nullptr), 42);
  ASSERT_EQ(inits_.size(), 2u);
  EXPECT_EQ(inits_[0].menu, root);
  EXPECT_EQ(LOWORD(inits_[0].lparam), 0);
  EXPECT_EQ(inits_[0].windows_shown, 0u);  // before the root shows
  EXPECT_EQ(inits_[1].menu, sub);
  EXPECT_EQ(LOWORD(inits_[1].lparam), 1);  // the submenu's position in its parent
  EXPECT_EQ(inits_[1].windows_shown, 1u);  // before the submenu shows

  // The command bar's entry names the button in the root's notification.
  inits_.clear();
  keys({VK_ESCAPE});
  user::track_popup_menu(root, TPM_RETURNCMD, 0, 0, owner_, nullptr, 101);
  ASSERT_EQ(inits_.size(), 1u);
  EXPECT_EQ(LOWORD(inits_[0].lparam), 101);

  // TPM_NONOTIFY: no notification at all.
  inits_.clear();
  keys({VK_DOWN, VK_RETURN});
  EXPECT_EQ(TrackPopupMenuEx(root, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, owner_, nullptr), 1);
  EXPECT_TRUE(inits_.empty());

  // A menu that is still empty after its notification shows nothing and counts as dismissed.
  HMENU empty = CreatePopupMenu();
  inits_.clear();
  EXPECT_EQ(TrackPopupMenuEx(empty, TPM_RETURNCMD, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(inits_.size(), 1u);
  DestroyMenu(empty);
  DestroyMenu(root);
}

TEST_F(Menus, AnOpenMenuIsDrawnPlainlyInTheDevicesLook) {
  Watchdog watchdog;
  HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 9, u"x");
  AppendMenuW(menu, MF_STRING, 1, u"Highlighted");
  AppendMenuW(menu, MF_STRING | MF_CHECKED, 2, u"Checked\tCtrl+K");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 3, u"Greyed");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
  halvane_testing::ScreenShot shot;
  RECT frame{};
  std::vector<RECT> rows(5);
  auto look = [&] {
    auto w = menu_windows();
    ASSERT_EQ(w.size(), 1u);
    GetWindowRect(w[0], &frame);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(halvane_testing::menu_item_rect(menu, i, &rows[i]));
    shot = halvane_testing::capture_screen();
    keys({VK_ESCAPE});
  };
  keys({VK_DOWN});
  track(menu, TPM_RETURNCMD, 30, 40, {look});
  ASSERT_EQ(frame.left, 30);
  ASSERT_EQ(frame.top, 40);
  ASSERT_EQ(shot.width, 240);

  constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0x808080;
  auto count = [&](RECT r, auto pred) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += pred(shot.at(x, y)) ? 1 : 0;
    return n;
  };
  auto is = [](uint32_t colour) { return [colour](uint32_t p) { return p == colour; }; };
  // Text is smoothed, so its pixels are told by their brightness.
  auto channels = [](uint32_t p) { return std::array<int, 3>{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}; };
  auto dark = [&](uint32_t p) {
    auto c = channels(p);
    return c[0] < 0x50 && c[1] < 0x50 && c[2] < 0x50;
  };
  auto light = [&](uint32_t p) {
    auto c = channels(p);
    return c[0] > 0xB0 && c[1] > 0xB0 && c[2] > 0xB0;
  };
  auto greyish = [&](uint32_t p) {
    auto c = channels(p);
    return c[0] == c[1] && c[1] == c[2] && c[0] >= 0x70 && c[0] < 0xD0;
  };
  // A black border one pixel wide around a white box.
  for (int x = frame.left; x < frame.right; ++x) {
    EXPECT_EQ(shot.at(x, frame.top), kBlack);
    EXPECT_EQ(shot.at(x, frame.bottom - 1), kBlack);
  }
  for (int y = frame.top; y < frame.bottom; ++y) {
    EXPECT_EQ(shot.at(frame.left, y), kBlack);
    EXPECT_EQ(shot.at(frame.right - 1, y), kBlack);
  }
  // Rows fill the box inside the border, one under the other.
  EXPECT_EQ(rows[0].left, frame.left + 1);
  EXPECT_EQ(rows[0].right, frame.right - 1);
  EXPECT_EQ(rows[0].top, frame.top + 1);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(rows[i].top, rows[i - 1].bottom);
  EXPECT_EQ(rows[4].bottom, frame.bottom - 1);

  auto area = [](RECT r) { return (r.right - r.left) * (r.bottom - r.top); };
  int check_w = 14, arrow_w = 16;
  RECT left_of_text{rows[0].left, rows[0].top, rows[0].left + check_w, rows[0].bottom};
  // The highlight is inverted: black with white text.
  EXPECT_EQ(count(left_of_text, is(kBlack)), area(left_of_text));
  EXPECT_GT(count(rows[0], light), 10);
  // The checked row: a black mark in the check column, black text, the accelerator at the right.
  RECT check{rows[1].left, rows[1].top, rows[1].left + check_w, rows[1].bottom};
  EXPECT_GT(count(check, is(kBlack)), 8);
  int rightmost_ink = 0;
  for (int y = rows[1].top; y < rows[1].bottom; ++y)
    for (int x = rows[1].left + check_w; x < rows[1].right; ++x)
      if (dark(shot.at(x, y))) rightmost_ink = std::max(rightmost_ink, x);
  EXPECT_LT(rightmost_ink, rows[1].right - arrow_w);
  EXPECT_GE(rightmost_ink, rows[1].right - arrow_w - 3);
  RECT arrow_column{rows[1].right - arrow_w, rows[1].top, rows[1].right, rows[1].bottom};
  EXPECT_EQ(count(arrow_column, is(kWhite)), area(arrow_column));  // no arrow without a submenu
  // The greyed row: grey text and nothing black.
  EXPECT_GT(count(rows[2], greyish), 5);
  EXPECT_EQ(count(rows[2], dark), 0);
  EXPECT_EQ(count(RECT{rows[2].left, rows[2].top, rows[2].left + check_w, rows[2].bottom}, is(kWhite)),
            check_w * (rows[2].bottom - rows[2].top));
  // The separator: one grey line across, white around it.
  int grey_lines = 0;
  for (int y = rows[3].top; y < rows[3].bottom; ++y) {
    RECT line{rows[3].left + 4, y, rows[3].right - 4, y + 1};
    if (count(line, is(kGrey)) == line.right - line.left) {
      ++grey_lines;
    } else {
      EXPECT_EQ(count(line, is(kWhite)), line.right - line.left);
    }
  }
  EXPECT_EQ(grey_lines, 1);
  // The submenu row: an arrow in the right column.
  RECT arrow{rows[4].right - arrow_w, rows[4].top, rows[4].right, rows[4].bottom};
  EXPECT_GT(count(arrow, is(kBlack)), 6);
  // The owner's window around the menu is untouched (it paints nothing: black).
  EXPECT_EQ(shot.at(frame.left - 1, frame.top), shot.at(0, 0));
  DestroyMenu(menu);
}

// The arrow of a submenu item keeps a margin of its own from the widest text, at both densities.
TEST_F(Menus, TheSubmenuArrowKeepsClearOfTheText) {
  for (const char* conf : {"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n",
                           "platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n"}) {
    SCOPED_TRACE(conf);
    halvane_testing::TempDevice screen{conf};
    Watchdog watchdog;
    HMENU menu = CreatePopupMenu(), skins = CreatePopupMenu(), languages = CreatePopupMenu();
    AppendMenuW(skins, MF_STRING, 1, u"Aurora");
    AppendMenuW(languages, MF_STRING, 2, u"English");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(skins), u"Habillage");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(languages), u"Langue");
    AppendMenuW(menu, MF_STRING, 3, u"Quitter");
    halvane_testing::ScreenShot shot;
    std::vector<RECT> rows(2);
    auto look = [&] {
      for (int i = 0; i < 2; ++i) ASSERT_TRUE(halvane_testing::menu_item_rect(menu, i, &rows[i]));
      shot = halvane_testing::capture_screen();
      keys({VK_ESCAPE});
    };
    track(menu, TPM_RETURNCMD, 0, 0, {look});
    const int scale = shot.width / 240;
    for (const RECT& row : rows) {
      // Columns with ink, right to left: the arrow, then a clear margin, then the text.
      auto inked = [&](int x) {
        for (int y = row.top; y < row.bottom; ++y)
          if ((shot.at(x, y) & 0xFF) < 0x80) return true;
        return false;
      };
      int x = row.right - 1;
      while (x > row.left && !inked(x)) --x;
      ASSERT_GT(row.right - 1 - x, 2 * scale);  // the arrow clears the menu's edge
      while (x > row.left && inked(x)) --x;
      const int margin_end = x;
      while (x > row.left && !inked(x)) --x;
      EXPECT_GE(margin_end - x, 6 * scale);
    }
    DestroyMenu(menu);
  }
}

// A submenu opened by a key starts on its first item, as the root does on a Smartphone; the item
// that opened it steps back to a lighter mark, so that the two highlights, side by side, do not
// read as one row. Left closes the submenu and the item is the choice again.
TEST_F(Menus, ASubmenuOpenedByAKeyStartsOnItsFirstItem) {
  struct Case {
    const char* conf;
    std::vector<unsigned> keys;  // to the root's first item and into its submenu
  } cases[] = {
      {"platform=SmartPhone\nscreen=240x320\ndpi=131\nbpp=32\nos_major=4\n", {VK_RIGHT}},
      {"platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", {VK_RETURN}},
      {"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", {VK_DOWN, VK_RIGHT}},
  };
  constexpr uint32_t kBlack = 0x000000, kOpenItem = 0xC0C0C0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf);
    halvane_testing::TempDevice screen{c.conf};
    Watchdog watchdog;
    HMENU menu = CreatePopupMenu(), skins = CreatePopupMenu();
    AppendMenuW(skins, MF_STRING | MF_CHECKED, 1, u"Aurora");
    AppendMenuW(skins, MF_STRING, 2, u"Slate");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(skins), u"Skin");
    AppendMenuW(menu, MF_STRING, 3, u"Exit");
    halvane_testing::ScreenShot open, closed;
    RECT parent{}, first{};
    auto share = [](const halvane_testing::ScreenShot& shot, RECT r, uint32_t colour) {
      int n = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += shot.at(x, y) == colour;
      return double(n) / ((r.right - r.left) * (r.bottom - r.top));
    };
    auto look_open = [&] {
      ASSERT_EQ(menu_windows().size(), 2u);
      ASSERT_TRUE(halvane_testing::menu_item_rect(menu, 0, &parent));
      ASSERT_TRUE(halvane_testing::menu_item_rect(skins, 0, &first));
      open = halvane_testing::capture_screen();
      keys({VK_LEFT});
    };
    auto look_closed = [&] {
      closed = halvane_testing::capture_screen();
      keys({VK_RIGHT, VK_RETURN});
    };
    for (unsigned vk : c.keys) halvane_testing::press_key(owner_, vk);
    EXPECT_EQ(track(menu, TPM_RETURNCMD, 0, 0, {look_open, look_closed}), 1);
    ASSERT_GT(open.width, 0);
    EXPECT_GT(share(open, first, kBlack), 0.5);
    EXPECT_LT(share(open, parent, kBlack), 0.1);
    EXPECT_GT(share(open, parent, kOpenItem), 0.5);
    EXPECT_GT(share(closed, parent, kBlack), 0.5);
    DestroyMenu(menu);
  }
}

TEST_F(Menus, TheLoopEndsOnWmQuitAndPostsItAgain) {
  Watchdog watchdog;
  HMENU menu = sample();
  EXPECT_EQ(track(menu, TPM_RETURNCMD, 0, 0, {[] { PostQuitMessage(7); }}), 0);
  EXPECT_TRUE(menu_windows().empty());
  MSG m{};
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  DestroyMenu(menu);
}

TEST_F(Menus, TheLoopEndsWhenTheOwnerGoesOrTheMenuIsDestroyed) {
  HMENU menu = sample();
  {
    Watchdog watchdog;
    size_t before = live_menu_count();
    EXPECT_EQ(track(menu, TPM_RETURNCMD, 0, 0, {[&] { DestroyMenu(menu); }}), 0);
    EXPECT_EQ(live_menu_count(), before - 2);
    EXPECT_TRUE(menu_windows().empty());
  }
  {
    Watchdog watchdog;
    menu = sample();
    HWND owner = owner_;
    EXPECT_TRUE(track(menu, 0, 0, 0, {[owner] { DestroyWindow(owner); }}));
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_TRUE(menu_windows().empty());
    EXPECT_TRUE(commands_.empty());
    DestroyMenu(menu);
  }
}

TEST_F(Menus, TimersRunInsideTheLoopAndOneMenuAtATime) {
  Watchdog watchdog;
  HMENU menu = sample();
  static HWND s_owner;
  static DWORD s_nested_error;
  static HMENU s_menu;
  s_owner = owner_;
  s_menu = menu;
  s_nested_error = 0;
  // A timer that fires inside the loop: a second menu is refused, then the first is cancelled.
  halvane_testing::use_manual_clock(1000);
  SetTimer(owner_, 5, 10, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    SetLastError(0);
    if (!TrackPopupMenuEx(s_menu, TPM_RETURNCMD, 0, 0, s_owner, nullptr)) s_nested_error = GetLastError();
    halvane_testing::press_key(s_owner, VK_ESCAPE);
  });
  halvane_testing::hold(20);  // the time passes once the loop runs
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner_, nullptr), 0);
  halvane_testing::use_real_clock();
  EXPECT_EQ(s_nested_error, 1446u);
  DestroyMenu(menu);
}

TEST_F(Menus, AMenuChangedWhileShownIsLaidOutAgain) {
  Watchdog watchdog;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"short");
  RECT before{}, after{};
  auto grow = [&] {
    GetWindowRect(menu_windows().at(0), &before);
    AppendMenuW(menu, MF_STRING, 2, u"a much longer item added later");
  };
  auto look = [&] {
    GetWindowRect(menu_windows().at(0), &after);
    keys({VK_UP, VK_RETURN});
  };
  EXPECT_EQ(track(menu, TPM_RETURNCMD, 0, 0, {grow, look}), 2);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
  EXPECT_GT(after.right - after.left, before.right - before.left);
  DestroyMenu(menu);
}

}  // namespace
