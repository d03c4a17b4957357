// Menu item trees: their two tree operations, copies, positions, and the native pop-ups that
// they become, by themselves and shown by track_popup_menu.
#include "MenuTestSupport.h"

#include <ui/menus/MenuItem.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

namespace {

using form_test::Journal;
using form_test::Probe;
using forms_test::LoggingForm;
using menu_test::dump;

class MenuItemTest : public menu_test::MenuFixture {};

MenuItem leaf(const std::u16string& id, Control* owner = nullptr) {
  MenuItem item(id, id);
  item.owner = owner;
  return item;
}

// A (leaf); B (B1, B2 greyed and checked; a separator after); C (with an accelerator and a
// separator after that is dropped, since C is last).
MenuItem sample_tree(Control* a_owner, Control* b2_owner) {
  MenuItem root;
  root.children.add(leaf(u"A", a_owner));
  MenuItem b(u"B", u"B");
  b.children.add(leaf(u"B1"));
  MenuItem b2 = leaf(u"B2", b2_owner);
  b2.enabled = false;
  b2.checked = true;
  b.children.add(b2);
  b.separator_after = true;
  root.children.add(b);
  MenuItem c = leaf(u"C");
  c.accelerator_text = u"Ctrl+C";
  c.separator_after = true;
  root.children.add(c);
  return root;
}

TEST_F(MenuItemTest, ATreeBecomesNativeMenusWithCommandsByPositionAndFlags) {
  LoggingForm form(nullptr, menus_, u"FormMenus", &journal_);
  Probe first(form, u"first", nullptr, Control::kKindCode), second(form, u"second", nullptr, Control::kKindCode);
  const size_t before = halvane_testing::live_menu_count();

  const MenuItem root = sample_tree(&first, &second);
  std::vector<std::u16string> ids(1);
  std::vector<Control*> owners(1, nullptr);
  HMENU menu = CreatePopupMenu();
  append_menu_items(root, menu, ids, &owners);

  EXPECT_EQ(dump(menu), "A=1 B(B1=2 ~*B2=3) - C\tCtrl+C=4");
  EXPECT_EQ(GetMenuState(GetSubMenu(menu, 1), 1, MF_BYPOSITION), 9u);  // greyed and checked
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"", u"A", u"B1", u"B2", u"C"}));
  EXPECT_EQ(owners, (std::vector<Control*>{nullptr, &first, nullptr, &second, nullptr}));
  EXPECT_EQ(halvane_testing::live_menu_count(), before + 2);  // the menu and B's pop-up

  // Without an owner list the ids still number the entries, after those already there.
  HMENU again = CreatePopupMenu();
  append_menu_items(root, again, ids, nullptr);
  EXPECT_EQ(dump(again), "A=5 B(B1=6 ~*B2=7) - C\tCtrl+C=8");
  EXPECT_EQ(ids.size(), 9u);
  EXPECT_EQ(owners.size(), 5u);

  DestroyMenu(menu);
  DestroyMenu(again);
  EXPECT_EQ(halvane_testing::live_menu_count(), before);
}

TEST_F(MenuItemTest, TreeOperationsTouchOnlyWhatTheyName) {
  LoggingForm form(nullptr, menus_, u"FormMenus", &journal_);
  Probe inner(form, u"inner", nullptr, Control::kKindCode), fallback(form, u"fallback", nullptr, Control::kKindCode);

  MenuItem lone = leaf(u"lone");
  lone.set_separator_after_last();
  EXPECT_FALSE(lone.separator_after);
  EXPECT_TRUE(lone.children.empty());

  // root -> { x (owned by inner) -> { x1 }, y }
  MenuItem root;
  MenuItem x = leaf(u"x", &inner);
  x.children.add(leaf(u"x1"));
  root.children.add(x);
  root.children.add(leaf(u"y"));
  root.set_separator_after_last();
  EXPECT_FALSE(root.children[0].separator_after);
  EXPECT_TRUE(root.children[1].separator_after);
  EXPECT_FALSE(root.separator_after);

  root.set_default_owner(&fallback);
  EXPECT_EQ(root.owner, &fallback);
  EXPECT_EQ(root.children[0].owner, &inner);  // already set: kept
  EXPECT_EQ(root.children[0].children[0].owner, &fallback);
  EXPECT_EQ(root.children[1].owner, &fallback);

  // A copy owns its own subtree.
  MenuItem copy = root;
  copy.children[0].children[0].text = u"changed";
  copy.children[0].children.add(leaf(u"x2"));
  EXPECT_EQ(root.children[0].children[0].text, u"x1");
  EXPECT_EQ(root.children[0].children.count(), 1);
  EXPECT_EQ(copy.children[0].children.count(), 2);
}

TEST_F(MenuItemTest, AnInvalidPositionEndsTheProcess) {
  MenuItem root;
  root.children.add(leaf(u"only"));
  for (int32_t pos : {-1, 1}) {
    auto result = halvane_testing::run_in_child(
        [&]() -> int {
          (void)root.children[pos];
          return 0;
        },
        20000);
    EXPECT_EQ(result.exit_code, 3) << pos;
  }
  EXPECT_NE(log().find(skin_test::utf16_file(u"Gluck: pos is invalid @ VBCollection::operator[]\n").substr(2)),
            std::string::npos);
}

// Ends a menu loop that the queued input failed to end, after ten seconds, as a dismissal.
class MenuTimeout {
 public:
  explicit MenuTimeout(HWND window) : window_(window) { SetTimer(window_, kId, 10000, expire); }
  ~MenuTimeout() {
    KillTimer(window_, kId);
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }

 private:
  static constexpr UINT_PTR kId = 0x7E57;
  static void CALLBACK expire(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    PostQuitMessage(0);
  }
  HWND window_;
};

// Every menu below ends by the input queued before it opens (a choice, or Escape at the end),
// or else by its time-out.
TEST_F(MenuItemTest, TrackPopupMenuAnswersTheChosenIdAndOwner) {
  LoggingForm form(nullptr, menus_, u"FormMenus", &journal_);
  Probe first(form, u"first", nullptr, Control::kKindCode), second(form, u"second", nullptr, Control::kKindCode);
  halvane_testing::run_until_idle();
  const size_t before = halvane_testing::live_menu_count();
  MenuItem root = sample_tree(&first, &second);
  root.children[1].children[1].enabled = true;
  MenuTimeout timeout(form.get_window());

  // Down to B, into its pop-up, down to B2, choose.
  for (unsigned key : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN, VK_ESCAPE}) {
    halvane_testing::press_key(nullptr, key);
  }
  Control* owner = nullptr;
  EXPECT_EQ(track_popup_menu(form, root, {100, 20}, 0, 0, &owner), u"B2");
  EXPECT_EQ(owner, &second);
  halvane_testing::run_until_idle();  // the spare Escape
  // The owner's command travels up to the form.
  owner->on_command(u"B2");
  EXPECT_EQ(journal_, (Journal{"form: command B2"}));

  // Escape dismisses: no id, no owner.
  halvane_testing::press_key(nullptr, VK_ESCAPE);
  owner = &first;
  EXPECT_EQ(track_popup_menu(form, root, {100, 20}, 0, 0, &owner), u"");
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(halvane_testing::live_menu_count(), before);
}

TEST_F(MenuItemTest, TrackPopupMenuPlacesTheMenuByItsAlignmentAtTheFormsPoint) {
  LoggingForm form(nullptr, menus_, u"FormMenus", &journal_);
  halvane_testing::run_until_idle();
  MenuItem root;
  for (const char16_t* id : {u"X", u"Y", u"Z"}) root.children.add(leaf(id));
  POINT anchor{100, 20};
  ClientToScreen(form.get_window(), &anchor);
  ASSERT_EQ(anchor.x, 120);  // the form sits at (20, 174)
  MenuTimeout timeout(form.get_window());
  struct Case {
    int32_t horizontal, vertical;
    int dx, dy;  // where the tap goes, from the anchor
    const char16_t* expected;
  } cases[] = {
      {0, 0, 5, 5, u"X"},  {2, 2, -5, -5, u"Z"}, {1, 1, 0, 0, u"Y"},
      {2, 0, -5, 5, u"X"}, {0, 2, 5, -5, u"Z"},  {0, 0, -5, -5, u""},  // above and left of the menu
  };
  for (const Case& c : cases) {
    halvane_testing::tap(anchor.x + c.dx, anchor.y + c.dy);
    EXPECT_EQ(track_popup_menu(form, root, {100, 20}, c.horizontal, c.vertical), c.expected)
        << c.horizontal << "," << c.vertical;
    halvane_testing::run_until_idle();
  }
}

}  // namespace
