// Menu bars: templates read from a module, the Pocket PC command bar and its toolbar messages,
// the Smartphone soft keys and back key, and what crosses to another process.
#include <platform/commctrl.h>
#include <platform/shell.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "kernel/resources.h"
#include "shell/menubar.h"
#include "window_test_util.h"
#include "windows/menu.h"

using namespace wtest;
using halvane_testing::live_menu_count;

namespace {

// The bar tests' coordinates follow from this screen: on 240x320 the bar is expected across the
// full width with its bottom at 320.
constexpr const char* kPocketPc = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";
// On this 176x220 screen the soft-key tests expect the bar in rows 200 to 219, and its two halves
// meet at x = 88.
constexpr const char* kSmartphone = "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n";
// The test program's bar (fixtures/program_res/menubar_200.txt) and its bitmap of three images.
constexpr UINT kTestBar = 200;
constexpr int kTestBitmap = 300;

// ---------------------------------------------------------------------------------------------
// Templates

TEST(MenuBarTemplates, TheProgramsBarAndStringsAreRead) {
  HMODULE self = GetModuleHandleW(nullptr);
  auto bar = resources::load_menubar(self, kTestBar);
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->menu.size(), 2u);
  EXPECT_EQ(bar->menu[0].command, 501u);
  EXPECT_EQ(bar->menu[0].text, u"Top");
  const auto& tools = bar->menu[1];
  ASSERT_EQ(tools.type, resources::MenuEntry::Type::popup);
  ASSERT_EQ(tools.children.size(), 4u);
  // The whole flag word is compared, so a stray extra flag on the entry would fail here too.
  EXPECT_EQ(tools.children[1].flags, UINT(MF_GRAYED));
  EXPECT_EQ(tools.children[2].type, resources::MenuEntry::Type::separator);
  ASSERT_EQ(tools.children[3].children.size(), 1u);
  EXPECT_EQ(tools.children[3].children[0].flags, UINT(MF_CHECKED));

  ASSERT_EQ(bar->buttons.size(), 4u);
  const auto& first = bar->buttons[0];
  EXPECT_EQ(first.image, 0);
  EXPECT_EQ(first.command, 601);
  EXPECT_EQ(first.state, TBSTATE_ENABLED);
  EXPECT_EQ(first.style, TBSTYLE_AUTOSIZE);
  // The button carries the string's id, and the text is looked up separately; below, 103 resolves
  // to "Done". The last button holds its text directly instead.
  EXPECT_EQ(first.string_id, 103);
  EXPECT_EQ(bar->buttons[1].style, TBSTYLE_SEP);
  EXPECT_EQ(bar->buttons[2].image, I_IMAGENONE);
  EXPECT_EQ(bar->buttons[2].style, TBSTYLE_AUTOSIZE | TBSTYLE_DROPDOWN);
  // This is an index into the bar's top-level menu entries, so 1 means the pop-up checked above as
  // bar->menu[1].
  EXPECT_EQ(bar->buttons[2].submenu, 1);
  EXPECT_EQ(bar->buttons[3].state, 0);
  EXPECT_EQ(bar->buttons[3].text, u"Off");

  EXPECT_EQ(resources::load_string(self, 103), u"Done");
  EXPECT_EQ(resources::load_string(self, 104), u"Men\u00fc");  // UTF-8 in the file
  // An id that is not in the table gives no result at all, which differs from an entry with empty
  // text.
  EXPECT_FALSE(resources::load_string(self, 105));
  EXPECT_FALSE(resources::load_menubar(self, 201));
}

TEST(MenuBarTemplates, DamagedTemplatesAreRefusedWhole) {
  // The fields are image, command, state, style, text and submenu, with "-" for no text and -1 for
  // no submenu. This line is valid and is appended to many cases, so that they are refused for
  // their own defect and not for having no buttons.
  const std::string button = "button none 1 enabled 0 - -1\n";
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no buttons", "item 1 \"A\"\n"},
      {"unknown keyword", "menu\n" + button},
      {"unclosed quote", "item 1 \"A\n" + button},
      {"command 0 of an item", "item 0 \"A\"\n" + button},
      {"command too large", "button none 65536 0 0 - -1\n"},
      {"number with junk", "button none 12x 0 0 - -1\n"},
      {"image below -2", "button -3 1 0 0 - -1\n"},
      {"unknown state", "button none 1 shiny 0 - -1\n"},
      {"unknown style", "button none 1 0 round - -1\n"},
      {"string id 0", "button none 1 0 0 0 -1\n"},
      {"too few fields", "button none 1 0 0 -\n"},
      {"submenu beyond the menu", "item 1 \"A\"\nbutton none 1 0 0 - 1\n"},
      {"submenu names an item", "item 1 \"A\"\nbutton none 1 0 0 - 0\n"},
      {"popup not closed", "popup \"P\"\nitem 1 \"A\"\n" + button},
      {"end without popup", "end\n" + button},
      {"button inside a popup", "popup \"P\"\n" + button + "end\n"},
      {"invalid UTF-8", "item 1 \"\xC3\x28\"\n" + button},
      {"text too long", "item 1 \"" + std::string(300, 'x') + "\"\n" + button},
      {"popups too deep", std::string() +
                              [] {
                                // Nine pop-ups are opened and nine closed, so the nesting is
                                // balanced and the depth is what is wrong with the text.
                                std::string s;
                                for (int i = 0; i < 9; ++i) s += "popup \"P\"\n";
                                for (int i = 0; i < 9; ++i) s += "end\n";
                                return s;
                              }() +
                              button},
      {"too many buttons",
       [&] {
         std::string s;
         for (int i = 0; i < 65; ++i) s += button;
         return s;
       }()},
      {"too large", std::string(70 * 1024, '#') + "\n" + button},
  };
  // The error string is new for each case, so a message left by an earlier case can't satisfy the
  // second check.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(resources::parse_menubar(c.text, &error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
  // The same lines, mended, are taken.
  EXPECT_TRUE(
      resources::parse_menubar("popup \"P\" # comment\r\n  item 1 \"A b\" grayed checked\nend\n"
                               "button none 1 enabled|checked autosize|dropdown \"T\" 0\n"));
}

TEST(MenuBarTemplates, DamagedStringTablesAreRefused) {
  // The cases are id 0, an id past 16 bits, an id that is no number, the same id twice, a byte
  // that is not UTF-8, and a text of 1100 characters.
  for (const std::string& text : std::initializer_list<std::string>{
           "0 zero\n", "65536 big\n", "x text\n", "1 a\n1 again\n", "1 \xFF\n", "1 " + std::string(1100, 'x') + "\n"}) {
    std::string error;
    // The text is cut to 20 characters in the failure message, since the last case would print
    // more than a thousand.
    EXPECT_FALSE(resources::parse_strings(text, &error)) << text.substr(0, 20);
    EXPECT_FALSE(error.empty());
  }
  // A byte order mark, a comment, a blank line and a CRLF ending are accepted and leave no trace
  // in the texts. The id 8 without text still makes an entry, so the table has two.
  auto table = resources::parse_strings("\xEF\xBB\xBF# c\n\n7 seven words\r\n8\n");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ((*table)[0].text, u"seven words");
  EXPECT_EQ((*table)[1].text, u"");
}

TEST(MenuBarTemplates, TheShellsResourceLibraryHasTheSoftKeyToolbar) {
  halvane_testing::TempDevice device(kSmartphone);
  // As a data file the library gives access to its resources without its code being run.
  HMODULE tapres = LoadLibraryExW(u"tapres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(tapres, nullptr);
  auto bar = resources::load_menubar(tapres, 18100);
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->buttons.size(), 2u);
  // The ids run against the positions: the left button is 18201 and the right one 18200. The
  // soft-key tests below depend on this order.
  EXPECT_EQ(bar->buttons[0].command, 18201);  // the left key
  EXPECT_EQ(bar->buttons[1].command, 18200);
  FreeLibrary(tapres);
}

// ---------------------------------------------------------------------------------------------
// The Pocket PC command bar

std::u16string text_of_button(HWND bar, int index) {
  TBBUTTON b{};
  // A failed read answers "?", so it can't be mistaken for a button without text, which gives an
  // empty string.
  if (!SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b))) return u"?";
  // The bar returns iString as a pointer to text. It is copied into a string here, so the result
  // stays usable after the button is changed or deleted.
  return b.iString ? std::u16string(reinterpret_cast<const char16_t*>(b.iString)) : u"";
}

TBBUTTON button_at(HWND bar, int index) {
  // The record starts zeroed, so if the message fails the caller gets zeros and not stack
  // contents. The failure itself is not reported.
  TBBUTTON b{};
  SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
  return b;
}

POINT centre_on_screen(HWND bar, int command) {
  RECT r{};
  // TB_GETRECT takes the button's command, not its position, and answers in the bar's client
  // coordinates. The stylus helpers are given screen coordinates, hence the conversion below.
  SendMessageW(bar, TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&r));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(bar, &p);
  return p;
}

using halvane_testing::RecordedMessage;

class CommandBar : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages left over from an earlier test are cleared first, and the menu count is taken
    // before this test creates anything, so that TearDown compares against a clean baseline.
    drain();
    menus_before_ = live_menu_count();
    parent_ = windows_.make(
        [this](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
          // The message is recorded before the test's own hook sees it, so a hook that answers a
          // message does not hide it from take(). A hook that returns nullopt leaves the message
          // to the normal handling.
          if (m == WM_COMMAND || m == WM_INITMENUPOPUP || m == WM_HOTKEY || m == WM_KEYDOWN) seen_.push_back({m, w, l});
          if (on_message_)
            if (auto r = on_message_(m, w, l)) return r;
          return std::nullopt;
        },
        WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
    // The tests check that the parent stays the active window, and the simulated keys go to the
    // window with the focus, so both are set before a bar exists.
    SetForegroundWindow(parent_);
    SetFocus(parent_);
  }
  void TearDown() override {
    // One test destroys the parent itself, so the handle may already be dead. The parent has to go
    // before the menus are counted, because it takes its bar along and the bar takes its menus.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    shell::destroy_tray();
    EXPECT_EQ(live_menu_count(), menus_before_) << "a bar left a menu behind";
  }

  // Returns the bar, or null when the call fails. The test program's own module and template are
  // the defaults; the soft-key tests pass the shell's library instead. A caller that wants the
  // filled-in record gets it through out, after a failure as well.
  HWND create(UINT id = kTestBar, HINSTANCE module = GetModuleHandleW(nullptr), SHMENUBARINFO* out = nullptr) {
    SHMENUBARINFO info{};
    info.cbSize = 36;
    info.hwndParent = parent_;
    info.nToolBarId = id;
    info.hInstRes = module;
    BOOL ok = SHCreateMenuBar(&info);
    if (out) *out = info;
    return ok ? info.hwndMB : nullptr;
  }
  // Removes the messages of one kind from the record and returns them in order of arrival; the
  // other kinds stay for later calls. A second call therefore returns just what has come in since
  // the first.
  std::vector<RecordedMessage> take(UINT message) {
    std::vector<RecordedMessage> out, rest;
    for (auto& m : seen_) (m.message == message ? out : rest).push_back(m);
    seen_ = std::move(rest);
    return out;
  }

  // Members are built in this order and destroyed in reverse, so the device exists before the
  // windows and outlives them. The Smartphone and later Pocket PC fixtures replace this object in
  // place at the start of their SetUp.
  halvane_testing::TempDevice device_{kPocketPc};
  Windows windows_;
  size_t menus_before_ = 0;
  HWND parent_ = nullptr;
  std::vector<RecordedMessage> seen_;
  std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> on_message_;
};

TEST_F(CommandBar, IsBuiltFromTheTemplateAtTheBottomWithoutTakingTheActivation) {
  HWND bar = create();
  ASSERT_NE(bar, nullptr);
  WCHAR cls[32] = {};
  GetClassNameW(bar, cls, 32);
  EXPECT_EQ(std::u16string(cls), shell::kMenuBarClass);
  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, 320);
  EXPECT_EQ(r.top, 294);  // as high as the task bar
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(GetActiveWindow(), parent_);
  // The bar is owned by the parent and is not its child, so it is a top-level window of its own,
  // yet it goes when the parent is destroyed.
  EXPECT_EQ(GetWindow(bar, GW_OWNER), parent_);

  // The count must hold before the buttons are read by position. The positions are "Done", a
  // separator, the drop-down and "Off".
  ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 4);
  EXPECT_EQ(text_of_button(bar, 0), u"Done");
  EXPECT_EQ(text_of_button(bar, 1), u"");
  EXPECT_EQ(text_of_button(bar, 2), u"Men\u00fc");
  EXPECT_EQ(text_of_button(bar, 3), u"Off");
  TBBUTTON drop = button_at(bar, 2);
  EXPECT_EQ(drop.idCommand, 602);
  // The drop-down's dwData holds the handle of a real menu built from the template's pop-up, which
  // is why its four entries can be inspected with the ordinary menu calls.
  HMENU menu = reinterpret_cast<HMENU>(drop.dwData);
  ASSERT_TRUE(IsMenu(menu));
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_EQ(GetMenuItemID(menu, 0), 502u);
  EXPECT_EQ(GetMenuState(menu, 503, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  EXPECT_NE(GetSubMenu(menu, 3), nullptr);

  // A tap on the bar leaves the parent active.
  POINT p = centre_on_screen(bar, 601);
  halvane_testing::tap(p.x, p.y);
  halvane_testing::run_until_idle();
  EXPECT_EQ(GetActiveWindow(), parent_);
  EXPECT_TRUE(IsWindowVisible(bar));
}

TEST_F(CommandBar, CreationFailsCleanly) {
  // Counts top-level windows. A bar left behind by a failed creation would be one of them, because
  // it is an owned window, and would raise the number.
  auto windows_now = [] {
    int n = 0;
    EnumWindows([](HWND, LPARAM p) -> BOOL { return ++*reinterpret_cast<int*>(p), TRUE; },
                reinterpret_cast<LPARAM>(&n));
    return n;
  };
  int before = windows_now();
  // This record is valid apart from the template id, which the loop fills in before the case
  // spoils one field. A refusal can thus be put down to that field.
  SHMENUBARINFO info{};
  info.cbSize = 36;
  info.hwndParent = parent_;
  info.hInstRes = GetModuleHandleW(nullptr);
  struct Case {
    const char* why;
    std::function<void(SHMENUBARINFO&)> change;
  } cases[] = {
      {"no such template", [](SHMENUBARINFO& i) { i.nToolBarId = 999; }},
      {"no template id", [](SHMENUBARINFO& i) { i.nToolBarId = 0; }},
      {"id beyond resources", [](SHMENUBARINFO& i) { i.nToolBarId = 0x10000 + kTestBar; }},
      {"no module", [](SHMENUBARINFO& i) { i.hInstRes = nullptr; }},
      {"bad size", [](SHMENUBARINFO& i) { i.cbSize = 20; }},
      {"no parent", [](SHMENUBARINFO& i) { i.hwndParent = nullptr; }},
      {"stale parent", [](SHMENUBARINFO& i) { i.hwndParent = reinterpret_cast<HWND>(0x7777777); }},
  };
  // The id beyond resources is 0x10000 + 200 = 65736, whose low 16 bits are 200 again. If the id
  // were cut to 16 bits, the existing template would be found and the call would succeed.
  for (auto& c : cases) {
    SHMENUBARINFO i = info;
    i.nToolBarId = kTestBar;
    c.change(i);
    // A non-null value is planted so that the null check below proves the call cleared the field.
    // With a wrong size nothing is expected of the record, so that case skips the check.
    i.hwndMB = reinterpret_cast<HWND>(1);
    EXPECT_FALSE(SHCreateMenuBar(&i)) << c.why;
    if (i.cbSize == 36) {
      EXPECT_EQ(i.hwndMB, nullptr) << c.why;
    }
  }
  EXPECT_FALSE(SHCreateMenuBar(nullptr));
  EXPECT_EQ(windows_now(), before);
  EXPECT_EQ(live_menu_count(), menus_before_);
}

TEST_F(CommandBar, ToolbarMessagesChangeTheButtons) {
  HWND bar = create();
  ASSERT_NE(bar, nullptr);
  // Clear the bar as a program does before it rebuilds it.
  for (LRESULT n = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0); n > 0; --n)
    EXPECT_TRUE(SendMessageW(bar, TB_DELETEBUTTON, 0, 0));
  // Deleting position 0 of an empty bar is refused, which also lets a program loop until the
  // message answers false.
  EXPECT_FALSE(SendMessageW(bar, TB_DELETEBUTTON, 0, 0));
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 0);

  // "Beta" goes in at 0 and then "A&lpha" at 0 in front of it, and the separator asked for at 99
  // lands at the end. The result is command 100 at position 0, 101 at 1 and the separator at 2.
  std::u16string a = u"A&lpha", b = u"Beta";
  TBBUTTON first{I_IMAGENONE, 100, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, 0, reinterpret_cast<INT_PTR>(a.c_str())};
  TBBUTTON second{I_IMAGENONE, 101, 0, TBSTYLE_AUTOSIZE, 0, reinterpret_cast<INT_PTR>(b.c_str())};
  TBBUTTON sep{I_IMAGENONE, 0, 0, TBSTYLE_SEP, 0, 0};
  EXPECT_TRUE(SendMessageW(bar, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&second)));
  EXPECT_TRUE(SendMessageW(bar, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&first)));
  EXPECT_TRUE(SendMessageW(bar, TB_INSERTBUTTON, 99, reinterpret_cast<LPARAM>(&sep)));  // beyond: at the end
  EXPECT_FALSE(SendMessageW(bar, TB_INSERTBUTTON, 0, 0));
  a = u"changed";  // the bar keeps its own copy
  ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 3);
  EXPECT_EQ(text_of_button(bar, 0), u"A&lpha");
  EXPECT_EQ(button_at(bar, 1).idCommand, 101);
  EXPECT_EQ(button_at(bar, 2).fsStyle, TBSTYLE_SEP);
  EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 101, 0), 1);
  // An unknown command gives -1, since 0 is a valid position.
  EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 555, 0), -1);

  // TB_SETBUTTONINFO by command, each field as its mask says.
  WCHAR text[] = u"Gamma and more";
  TBBUTTONINFOW info{};
  // A size of 32 is accepted here and sizeof is accepted further down, while 12 is refused.
  info.cbSize = 32;
  info.dwMask = TBIF_TEXT | TBIF_STATE | TBIF_COMMAND | TBIF_IMAGE | TBIF_STYLE | TBIF_LPARAM;
  info.pszText = text;
  // For setting, cchText counts the characters to take and the text need not end there: 5 of
  // "Gamma and more" gives "Gamma".
  info.cchText = 5;
  info.fsState = TBSTATE_ENABLED | TBSTATE_CHECKED;
  info.fsStyle = TBSTYLE_CHECK;
  info.idCommand = 111;
  info.iImage = 2;
  info.lParam = 77;
  EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, 101, reinterpret_cast<LPARAM>(&info)));
  EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFO, 101, reinterpret_cast<LPARAM>(&info)));  // now 111
  TBBUTTON changed = button_at(bar, 1);
  EXPECT_EQ(text_of_button(bar, 1), u"Gamma");
  EXPECT_EQ(changed.idCommand, 111);
  EXPECT_EQ(changed.fsState, TBSTATE_ENABLED | TBSTATE_CHECKED);
  EXPECT_EQ(changed.fsStyle, TBSTYLE_CHECK);
  EXPECT_EQ(changed.iBitmap, 2);
  // The lParam of the info record and the dwData of the button record are the same value. For a
  // drop-down button it is the menu handle.
  EXPECT_EQ(changed.dwData, 77u);
  // Only the masked fields change; by position with TBIF_BYINDEX.
  TBBUTTONINFOW only_state{};
  only_state.cbSize = sizeof only_state;
  only_state.dwMask = TBIF_STATE | TBIF_BYINDEX;
  only_state.fsState = TBSTATE_INDETERMINATE;
  EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, 0, reinterpret_cast<LPARAM>(&only_state)));
  EXPECT_EQ(button_at(bar, 0).fsState, TBSTATE_INDETERMINATE);
  // The record's idCommand is 0 and its text is null, so had the bar copied fields outside the
  // mask, these two checks would see the change.
  EXPECT_EQ(button_at(bar, 0).idCommand, 100);
  EXPECT_EQ(text_of_button(bar, 0), u"A&lpha");
  // A bad record, position or command is refused.
  TBBUTTONINFOW bad = only_state;
  bad.cbSize = 12;
  EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFO, 0, reinterpret_cast<LPARAM>(&bad)));
  // TBIF_BYINDEX is still set in this record, so 7 is a position, and the bar has just three
  // buttons.
  EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFO, 7, reinterpret_cast<LPARAM>(&only_state)));
  EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFO, 0, 0));

  // TB_GETBUTTONINFO answers the position and copies what fits.
  WCHAR small[4] = {};
  TBBUTTONINFOW get{};
  get.cbSize = sizeof get;
  get.dwMask = TBIF_TEXT | TBIF_COMMAND | TBIF_STATE;
  get.pszText = small;
  // For reading, cchText is the size of the buffer with its terminator, unlike the count used for
  // setting: 4 leaves room for three characters, "Gam".
  get.cchText = 4;
  // The answer is the position, here 1, and not a truth value. Position 0 would be a success as
  // well, so callers have to compare with -1.
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 111, reinterpret_cast<LPARAM>(&get)), 1);
  EXPECT_EQ(std::u16string(small), u"Gam");
  EXPECT_EQ(get.idCommand, 111);
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 999, reinterpret_cast<LPARAM>(&get)), -1);
  // Position 3 is one past the last of the three buttons.
  EXPECT_FALSE(SendMessageW(bar, TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&first)));
}

TEST_F(CommandBar, ImagesAreCutFromAModuleBitmapAndDrawn) {
  HWND bar = create();
  ASSERT_NE(bar, nullptr);
  HINSTANCE self = GetModuleHandleW(nullptr);
  // The answer is the index of the first image added. The template gives button 601 image 0, so it
  // draws the first image of this bitmap.
  EXPECT_EQ(CommandBar_AddBitmap(bar, self, kTestBitmap, 3, 16, 16), 0);
  EXPECT_EQ(CommandBar_AddBitmap(bar, self, kTestBitmap, 2, 16, 16), 3);  // appended after the first three
  // A refused call answers -1. The limits are tested one step beyond: four images from a bitmap of
  // three, and a height of 17 where 16 was accepted.
  const struct {
    const char* why;
    HWND bar;
    int id, images, width, height;
  } refused[] = {
      {"more images than the bitmap holds", bar, kTestBitmap, 4, 16, 16},
      {"taller than the bitmap", bar, kTestBitmap, 1, 16, 17},
      {"no such bitmap", bar, 301, 1, 16, 16},
      {"no images", bar, kTestBitmap, 0, 16, 16},
      {"not a bar", parent_, kTestBitmap, 1, 16, 16},
      {"no bar", nullptr, kTestBitmap, 1, 16, 16},
  };
  for (auto& c : refused) EXPECT_EQ(CommandBar_AddBitmap(c.bar, self, c.id, c.images, c.width, c.height), -1) << c.why;

  // Button 601 shows image 0 (red); give it image 4, which is the second bitmap's green one.
  halvane_testing::run_until_idle();
  RECT r{};
  SendMessageW(bar, TB_GETRECT, 601, reinterpret_cast<LPARAM>(&r));
  // The captured screen is indexed in screen coordinates, so the rectangle's two corners are
  // converted from the bar's client area.
  MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&r), 2);
  // A new picture is taken at each call, so the message loop has to run first for the bar to have
  // painted its latest state.
  auto count = [&](uint32_t colour) {
    auto shot = halvane_testing::capture_screen();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += shot.at(x, y) == colour;
    return n;
  };
  // The exact count of 256 pixels shows that the image is drawn at its own size, uncovered, with
  // no other pure red inside the button.
  EXPECT_EQ(count(0xFF0000), 16 * 16);
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_IMAGE;
  // The second bitmap's images begin at 3, so 4 is its second image.
  info.iImage = 4;
  SendMessageW(bar, TB_SETBUTTONINFO, 601, reinterpret_cast<LPARAM>(&info));
  halvane_testing::run_until_idle();
  EXPECT_EQ(count(0xFF0000), 0);
  EXPECT_EQ(count(0x00FF00), 16 * 16);
}

TEST_F(CommandBar, ATapSendsTheButtonsCommandToTheParent) {
  Watchdog watchdog;
  HWND bar = create();
  ASSERT_NE(bar, nullptr);
  for (int command : {601, 603}) {  // 603 is not enabled
    POINT p = centre_on_screen(bar, command);
    halvane_testing::tap(p.x, p.y);
  }
  // Down on one button and up beyond it is no tap.
  POINT p = centre_on_screen(bar, 601);
  halvane_testing::stylus_down(p.x, p.y);
  // The button lies between rows 294 and 320, so 40 pixels above its centre is at most row 280,
  // outside the bar.
  halvane_testing::stylus_up(p.x, p.y - 40);
  halvane_testing::run_until_idle();
  auto commands = take(WM_COMMAND);
  // One command from three attempts: neither the disabled button nor the stylus lifted elsewhere
  // may add another.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wparam, 601u);
  EXPECT_EQ(commands[0].lparam, reinterpret_cast<LPARAM>(bar));
}

TEST_F(CommandBar, ADropDownButtonOpensItsMenuAboveItAndSendsTheChoice) {
  Watchdog watchdog;
  HWND bar = create();
  ASSERT_NE(bar, nullptr);
  HMENU menu = reinterpret_cast<HMENU>(button_at(bar, 2).dwData);
  RECT item{};
  bool by_keys = true;
  // The test has to act while the menu is open and its loop has control. It posts itself a message
  // when the pop-up is about to open; by the time that message is handled the menu is on screen,
  // so its entries have rectangles and input reaches it.
  on_message_ = [&](UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == menu) {
      // The template's four entries take positions 0 to 3, so this one is at 4. The second round
      // appends another 505 at position 5, and the tap on position 4 still sends 505.
      AppendMenuW(menu, MF_STRING, 505, u"Added");  // a program fills its pop-up here
      PostMessageW(parent_, WM_USER + 1, 0, 0);     // handled inside the menu's loop
    } else if (m == WM_USER + 1) {
      EXPECT_TRUE(user::shown_menu_item_rect(menu, 4, &item));
      if (by_keys) {
        halvane_testing::press_key(nullptr, VK_UP);  // from nothing up to the last entry, "Added"
        halvane_testing::press_key(nullptr, VK_RETURN);
      } else {
        halvane_testing::tap((item.left + item.right) / 2, (item.top + item.bottom) / 2);
      }
    }
    return std::nullopt;
  };
  RECT button{};
  SendMessageW(bar, TB_GETRECT, 602, reinterpret_cast<LPARAM>(&button));
  MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&button), 2);
  for (bool keys : {true, false}) {
    SCOPED_TRACE(keys ? "keys" : "stylus");
    by_keys = keys;
    // Cleared so that the stylus round is not judged by the rectangle found in the keys round.
    item = RECT{};
    POINT p = centre_on_screen(bar, 602);
    halvane_testing::tap(p.x, p.y);
    halvane_testing::run_until_idle();
    std::vector<RecordedMessage> inits, commands;
    for (auto& m : seen_) {
      if (m.message == WM_INITMENUPOPUP) inits.push_back(m);
      if (m.message == WM_COMMAND) commands.push_back(m);
    }
    // Emptied before the assertions, so the next round counts just its own messages.
    seen_.clear();
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].wparam, reinterpret_cast<WPARAM>(menu));
    EXPECT_EQ(LOWORD(inits[0].lparam), 602);  // the button's command, as a program expects
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wparam), 505);
    // The menu opened above the bar, from the button's left edge.
    EXPECT_LE(item.bottom, button.top);
    EXPECT_EQ(item.left >= button.left, true);
  }
  EXPECT_EQ(GetActiveWindow(), parent_);
}

TEST_F(CommandBar, ButtonsTakeTheirMenusWithThemSoRebuildingLeaksNone) {
  HWND bar = create();
  ASSERT_NE(bar, nullptr);
  // Two menus exist because the pop-up's nested submenu has a handle of its own.
  EXPECT_EQ(live_menu_count(), menus_before_ + 2);  // the drop-down's pop-up and its submenu
  for (int round = 0; round < 10; ++round) {
    // Deleting a button destroys the menu in its dwData. The first round removes the template's
    // two menus and later rounds the three from the round before, so the count comes back to
    // three.
    for (LRESULT n = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0); n > 0; --n) SendMessageW(bar, TB_DELETEBUTTON, 0, 0);
    for (int i = 0; i < 3; ++i) {
      // Inserting a button hands its menu over to the bar, so the test does not call DestroyMenu
      // on these handles.
      TBBUTTON b{I_IMAGENONE,
                 100 + i,
                 TBSTATE_ENABLED,
                 TBSTYLE_DROPDOWN | TBSTYLE_NO_DROPDOWN_ARROW,
                 reinterpret_cast<DWORD_PTR>(CreatePopupMenu()),
                 0};
      SendMessageW(bar, TB_INSERTBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
    }
    EXPECT_EQ(live_menu_count(), menus_before_ + 3);
  }
  // A new menu given with TB_SETBUTTONINFO replaces the old one, which goes.
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_LPARAM;
  // The new menu makes four for a moment; the bar then destroys the one it replaces, so three
  // remain.
  info.lParam = reinterpret_cast<DWORD_PTR>(CreatePopupMenu());
  SendMessageW(bar, TB_SETBUTTONINFO, 100, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(live_menu_count(), menus_before_ + 3);
  // The same menu on a second button is still destroyed once.
  TBBUTTON twin = button_at(bar, 0);
  twin.idCommand = 200;
  twin.iString = 0;
  SendMessageW(bar, TB_INSERTBUTTON, 3, reinterpret_cast<LPARAM>(&twin));
  EXPECT_EQ(live_menu_count(), menus_before_ + 3);
  // The bar goes with its parent, and its menus with it.
  DestroyWindow(parent_);
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_EQ(live_menu_count(), menus_before_);
}

// ---------------------------------------------------------------------------------------------
// The Smartphone soft keys and back key

class SoftKeys : public CommandBar {
 protected:
  void SetUp() override {
    CommandBar::SetUp();
    tapres_ = LoadLibraryExW(u"tapres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(tapres_, nullptr);
  }
  void TearDown() override {
    // The base part destroys the parent, and with it the bar built from this library, before the
    // library is released.
    CommandBar::TearDown();
    FreeLibrary(tapres_);
  }
  void set_key(HWND bar, int command, const char16_t* text, BYTE state) {
    // pszText is not a const pointer, so the text is copied into a string that can be written. Its
    // length is passed without the terminator, so an empty text has length 0.
    std::u16string t = text;
    TBBUTTONINFOW info{};
    info.cbSize = 32;
    info.dwMask = TBIF_TEXT | TBIF_STATE;
    info.pszText = t.data();
    info.cchText = static_cast<int>(t.size());
    info.fsState = state;
    EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info)));
  }
  // Takes the recorded commands out of the record, so successive checks in one test see just what
  // arrived since the last.
  std::vector<WPARAM> commands() {
    std::vector<WPARAM> out;
    for (auto& m : take(WM_COMMAND)) out.push_back(m.wparam);
    return out;
  }

  HMODULE tapres_ = nullptr;
};

class SmartphoneSoftKeys : public SoftKeys {
 protected:
  void SetUp() override {
    // The device kind is read once per device: this fixture's device is a Smartphone.
    device_.~TempDevice();
    new (&device_) halvane_testing::TempDevice(kSmartphone);
    SoftKeys::SetUp();
  }
};

TEST_F(SmartphoneSoftKeys, F1AndF2AreTheTwoKeysAndTheDeviceToolPressesThem) {
  Watchdog watchdog(20000);
  // Template 18100 from the shell's library has two buttons without a menu; the test gives them
  // their texts afterwards, as a program would.
  HWND bar = create(18100, tapres_);
  ASSERT_NE(bar, nullptr);
  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.bottom, 220);
  set_key(bar, 18201, u"Done", TBSTATE_ENABLED);
  set_key(bar, 18200, u"Menu", TBSTATE_ENABLED);
  halvane_testing::press_key(nullptr, VK_TSOFT1);
  halvane_testing::press_key(nullptr, VK_TSOFT2);
  halvane_testing::run_until_idle();
  EXPECT_EQ(commands(), (std::vector<WPARAM>{18201, 18200}));
  EXPECT_TRUE(take(WM_KEYDOWN).empty()) << "a soft key also reached the window";

  // A key that is not enabled (as a program leaves it while it has no text) does nothing.
  set_key(bar, 18201, u"", TBSTATE_INDETERMINATE);
  halvane_testing::press_key(nullptr, VK_TSOFT1);
  halvane_testing::run_until_idle();
  EXPECT_TRUE(commands().empty());

  // Through the device tool, as scripts press them.
  for (const char* key : {"softkey2", "softkey1"})
    EXPECT_TRUE(halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"key", key})) << key;
  halvane_testing::run_until_idle();
  // Both keys were pressed through the tool, but the left one is still not enabled from the step
  // above, so just the right key's 18200 arrives.
  EXPECT_EQ(commands(), (std::vector<WPARAM>{18200}));

  // The screen shows both texts in the bar: ink in each half.
  set_key(bar, 18201, u"Done", TBSTATE_ENABLED);
  halvane_testing::run_until_idle();
  auto shot = halvane_testing::capture_screen();
  // Counts the pure black pixels in the bar's rows between two columns. Each half needs more than
  // 10, a limit that does not depend on the exact shape of the letters.
  auto ink = [&](int from, int to) {
    int n = 0;
    for (int y = 200; y < 220; ++y)
      for (int x = from; x < to; ++x) n += shot.at(x, y) == 0x000000;
    return n;
  };
  EXPECT_GT(ink(0, 88), 10);
  EXPECT_GT(ink(88, 176), 10);
}

TEST_F(SmartphoneSoftKeys, ASoftKeyWithAMenuOpensItAtItsSideAndAKeyChooses) {
  Watchdog watchdog;
  HWND bar = create(18100, tapres_);
  ASSERT_NE(bar, nullptr);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 700, u"First");
  AppendMenuW(menu, MF_STRING, 701, u"Second");
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  // The style turns the key into a drop-down and lParam gives it the menu. The bar owns the menu
  // from here on, and TearDown's count covers it.
  info.dwMask = TBIF_STYLE | TBIF_LPARAM;
  info.fsStyle = TBSTYLE_DROPDOWN;
  info.lParam = reinterpret_cast<DWORD_PTR>(menu);
  ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, 18200, reinterpret_cast<LPARAM>(&info)));
  RECT item{};
  on_message_ = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_INITMENUPOPUP) PostMessageW(parent_, WM_USER + 1, 0, 0);
    if (m == WM_USER + 1) {
      user::shown_menu_item_rect(menu, 0, &item);
      halvane_testing::press_key(nullptr, VK_DOWN);
      halvane_testing::press_key(nullptr, VK_RETURN);
    }
    return std::nullopt;
  };
  halvane_testing::press_key(nullptr, VK_TSOFT2);
  halvane_testing::run_until_idle();
  // One Down followed by Return gives 701, the second entry, so a menu opened by a key starts with
  // its first entry selected. The menu opened by a tap in the earlier test starts with none.
  EXPECT_EQ(commands(), (std::vector<WPARAM>{701}));
  EXPECT_GE(item.right, 170);  // right-aligned above the right key
  EXPECT_GE(item.left, 88);
  EXPECT_LE(item.bottom, 200);
}

TEST_F(SmartphoneSoftKeys, TheBackKeyOverriddenReachesTheParentAsHotKeys) {
  Watchdog watchdog;
  HWND bar = create(18100, tapres_);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TSOFT1, MAKELPARAM(3, 3)));  // only Back
  // The low word says which flags to change and the high word gives their new values. Here both
  // flags are switched on: the parent is notified, and Back does nothing by itself.
  ASSERT_TRUE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TBACK,
                           MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY)));
  // This window is made first and the parent is then brought to the front, which makes this one
  // the window to return to.
  HWND behind = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 20, 176, 200});
  SetForegroundWindow(parent_);
  SetFocus(parent_);
  halvane_testing::press_key(nullptr, VK_TBACK);
  halvane_testing::run_until_idle();
  auto hot = take(WM_HOTKEY);
  // One message comes for the press and one for the release. The low word of lParam holds the
  // modifiers, where MOD_KEYUP marks the release, and the high word holds the key.
  ASSERT_EQ(hot.size(), 2u);
  EXPECT_EQ(hot[0].lparam, MAKELPARAM(0, VK_TBACK));
  EXPECT_EQ(hot[1].lparam, MAKELPARAM(MOD_KEYUP, VK_TBACK));
  EXPECT_EQ(GetForegroundWindow(), parent_) << "Back acted by itself although told not to";

  // Notified and also acting: the release returns to the window that was in front before.
  ASSERT_TRUE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(SHMBOF_NODEFAULT, 0)));
  halvane_testing::press_key(nullptr, VK_TBACK);
  halvane_testing::run_until_idle();
  EXPECT_EQ(take(WM_HOTKEY).size(), 2u);
  EXPECT_EQ(GetForegroundWindow(), behind);
}

TEST_F(SoftKeys, APocketPcBarWithoutSoftKeysLeavesTheKeysToTheWindow) {
  HWND bar = create(18100, tapres_);
  ASSERT_NE(bar, nullptr);
  // Even with the soft-key template loaded, this device with os_major=4 does not give the keys to
  // the bar: three presses make three WM_KEYDOWN in the window and no command.
  for (UINT vk : {VK_TSOFT1, VK_TSOFT2, VK_TBACK}) halvane_testing::press_key(nullptr, vk);
  halvane_testing::run_until_idle();
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(take(WM_KEYDOWN).size(), 3u);
}

class LaterPocketPcSoftKeys : public SoftKeys {
 protected:
  void SetUp() override {
    device_.~TempDevice();
    // Apart from os_major=5 this is the same description as kPocketPc, so the difference in
    // behaviour comes from that value.
    new (&device_) halvane_testing::TempDevice("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=5\n");
    SoftKeys::SetUp();
  }
};

TEST_F(LaterPocketPcSoftKeys, TheSoftKeysActOnTheFirstTwoButtonsAndBackStaysWithTheWindow) {
  Watchdog watchdog;
  HWND bar = create();
  ASSERT_NE(bar, nullptr);
  on_message_ = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The key is pressed before the pop-up's loop has begun and waits there as input. Closing the
    // menu this way sends no command, so 601 is the only one expected below.
    if (m == WM_INITMENUPOPUP) halvane_testing::press_key(nullptr, VK_ESCAPE);  // closes the pop-up
    return std::nullopt;
  };
  halvane_testing::press_key(nullptr, VK_TSOFT1);  // button 601 (the separator is no key)
  halvane_testing::press_key(nullptr, VK_TSOFT2);  // the drop-down 602: its pop-up opens
  halvane_testing::press_key(nullptr, VK_TBACK);
  halvane_testing::run_until_idle();
  EXPECT_EQ(commands(), (std::vector<WPARAM>{601}));
  auto inits = take(WM_INITMENUPOPUP);
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(LOWORD(inits[0].lparam), 602);
  auto keys = take(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].wparam, WPARAM(VK_TBACK));
}

// ---------------------------------------------------------------------------------------------
// Across processes

TEST(MenuBarAcrossProcesses, ToolbarMessagesWithStructuresAreRefused) {
  // These messages pass a pointer in lParam, which means nothing in the address space of another
  // process.
  for (UINT m : {TB_GETBUTTON, TB_INSERTBUTTON, TB_GETRECT, TB_GETBUTTONINFO, TB_SETBUTTONINFO})
    EXPECT_TRUE(shell::carries_structure(u"Menu_Bar", m));
  for (UINT m : {UINT(TB_BUTTONCOUNT), UINT(TB_DELETEBUTTON), UINT(TB_COMMANDTOINDEX), UINT(SHCMBM_OVERRIDEKEY)})
    EXPECT_FALSE(shell::carries_structure(shell::kMenuBarClass, m));
  EXPECT_FALSE(shell::carries_structure(u"SomeClass", TB_INSERTBUTTON));  // a program's own WM_USER + 21

  halvane_testing::TempDevice device(kPocketPc);
  drain();
  Windows windows;
  HWND parent = windows.make({}, WS_VISIBLE, nullptr, RECT{0, 26, 240, 294});
  // The fields are filled by position: size, parent, flags, template, module, then the unused
  // bitmap fields, the resulting bar and the colour.
  SHMENUBARINFO info{36, parent, 0, kTestBar, GetModuleHandleW(nullptr), 0, 0, nullptr, 0};
  ASSERT_TRUE(SHCreateMenuBar(&info));
  HWND bar = info.hwndMB;
  // Another process: what carries only numbers reaches the bar, a pointer of its own does not.
  // This process answers while the other one runs.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    // The child reports through its exit code, from 1 to 5 for the step that failed, because a
    // failed expectation there would not reach this process. It leaves with _exit, which skips the
    // destructors and exit handlers belonging to the parent's copy.
    TBBUTTON b{I_IMAGENONE, 9, TBSTATE_ENABLED, 0, 0, 0};
    int code = 0;
    if (SendMessageW(bar, TB_BUTTONCOUNT, 0, 0) != 4)
      code = 1;
    else if (SendMessageW(bar, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&b)) != 0)
      code = 2;
    else if (GetLastError() != ERROR_INVALID_PARAMETER)
      code = 3;
    else if (PostMessageW(bar, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&b)))
      code = 4;
    else if (!SendMessageW(bar, TB_DELETEBUTTON, 3, 0))
      code = 5;
    ::_exit(code);
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // WNOHANG makes waitpid answer 0 while the child runs. A plain wait would block both sides,
  // because the child's SendMessageW needs this thread to handle the message.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the other process hung";
    }
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The exit code has a meaning only if the child ended by itself; one ended by a signal stops the
  // test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child deleted one button of four. Had its insertion got through as well, the count would
  // be 4 again.
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 3);
  // This test has no fixture to do it, so it removes the tray itself, while the device object
  // still exists.
  shell::destroy_tray();
}

}  // namespace
