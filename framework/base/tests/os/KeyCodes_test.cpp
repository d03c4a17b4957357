/*
 * Checks the translation of virtual keys to key codes, the names of those codes, and the modifier
 * state seen inside a window procedure. The first two are plain table lookups; the last needs a
 * real window, whose procedure leaves its findings in the user data for the test to read.
 */
#include <base/os/KeyCodes.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

namespace {

TEST(KeyCodes, VirtualKeysTranslate) {
  struct Case {
    // Letters and digits run in order: 'A' is 20, so 'Q' is 20 + 16 = 36. Lowercase 'a' is 97, the
    // virtual key of numpad 1, and gives 0 like other untranslated keys.
    unsigned vk;
    int key;
  } cases[] = {
      {VK_BACK, 11},  {VK_TAB, 18},   {VK_RETURN, 9},  {VK_SHIFT, 1},   {VK_CONTROL, 2}, {VK_MENU, 3}, {VK_ESCAPE, 8},
      {VK_SPACE, 10}, {VK_PRIOR, 17}, {VK_NEXT, 16},   {VK_END, 15},    {VK_HOME, 14},   {VK_LEFT, 4}, {VK_UP, 6},
      {VK_RIGHT, 5},  {VK_DOWN, 7},   {VK_INSERT, 13}, {VK_DELETE, 12}, {'0', 46},       {'7', 53},    {'9', 55},
      {'A', 20},      {'Q', 36},      {'Z', 45},       {VK_APPS, 19},   {VK_F3, 58},     {VK_F4, 59},  {VK_F1, 0},
      {VK_F2, 0},     {'a', 0},       {0, 0},          {255, 0},        {VK_NUMPAD0, 0},
  };
  for (auto& c : cases) EXPECT_EQ(vk_to_key(c.vk), c.key) << "vk " << c.vk;
  EXPECT_EQ(action_key(), kKeyEnter);
}

TEST(KeyCodes, NamesForTheLog) {
  struct Case {
    int key;
    const char* name;
  } cases[] = {
      {kKeyNone, "None"},
      {kKeyEsc, "Esc"},
      {kKeyContextmenu, "ContextMenu"},
      {kKeyA, "A"},
      {kKeyZ, "Z"},
      {kKey0, "0"},
      {kKey9, "9"},
      {kKeyStar, "*"},
      {kKeyPound, "#"},
      {kKeyCallMake, "CALL_MAKE"},
      {kKeySoftRight, "SOFT_RIGHT"},
      {kKeyVolumeDown, "VOLUME_DOWN"},
  };
  for (auto& c : cases) EXPECT_STREQ(key_name(static_cast<KeyCode>(c.key)), c.name) << c.key;
  // Values without a name give null, so a caller must check before printing.
  EXPECT_EQ(key_name(static_cast<KeyCode>(65)), nullptr);
  EXPECT_EQ(key_name(static_cast<KeyCode>(-1)), nullptr);
}

LRESULT CALLBACK modifier_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN && wparam == 'X') {
    SetWindowLongW(hwnd, GWL_USERDATA,
                   (is_modifier_down(kKeyShift) ? 1 : 0) | (is_modifier_down(kKeyCtrl) ? 2 : 0) |
                       (is_modifier_down(kKeyAlt) ? 4 : 0) | (is_modifier_down(kKeyLeft) ? 8 : 0));
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(KeyCodes, ModifiersAsOfTheMessageBeingHandled) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = modifier_proc;
  wc.lpszClassName = u"KeyCodesTest";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"KeyCodesTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  halvane_testing::key_down(w, VK_SHIFT);
  halvane_testing::key_down(w, VK_MENU);
  halvane_testing::key_down(w, VK_LEFT);
  halvane_testing::press_key(w, 'X');
  // The releases come before run_until_idle, yet the handler for X must still see the keys as
  // held.
  halvane_testing::key_up(w, VK_SHIFT);
  halvane_testing::key_up(w, VK_MENU);
  halvane_testing::key_up(w, VK_LEFT);
  halvane_testing::run_until_idle();
  // Shift and Alt give 1 | 4 = 5. Left is held too, but it is no modifier, so bit 8 stays clear.
  EXPECT_EQ(GetWindowLongW(w, GWL_USERDATA), 1 | 4);
  EXPECT_FALSE(is_modifier_down(kKeyShift));
  DestroyWindow(w);
}

}  // namespace
