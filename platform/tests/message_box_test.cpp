// MessageBox: a modal loop around a plain "#32770" window with an OK button, driven by keys and
// taps while it runs.
#include "window_test_util.h"

using namespace wtest;

namespace {

constexpr uint32_t kNavy = 0x000080, kGrey = 0xC0C0C0, kBlack = 0x000000;

class MessageBoxes : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the drain already works with this test's own
  // device in place.
  void SetUp() override { drain(); }
  halvane_testing::TempDevice device_{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n"};
  // Declared after the device, so the windows are destroyed while the device still exists.
  Windows windows_;
};

// Bounds of the pixels of one colour inside a rectangle of the screen (right, bottom exclusive)
// that lie in horizontal runs of at least `run` pixels (so that the edges of smoothed letters
// are not taken for a face).
RECT find_colour(const halvane_testing::ScreenShot& shot, RECT in, uint32_t colour, int run = 1) {
  // Starts inside out: with no match, left stays greater than right, and callers test left < right
  // to learn whether anything was found.
  RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = std::max(0, int(in.top)); y < std::min(shot.height, int(in.bottom)); ++y) {
    int x = std::max(0, int(in.left)), end = std::min(shot.width, int(in.right));
    while (x < end) {
      int n = 0;
      while (x + n < end && shot.at(x + n, y) == colour) ++n;
      if (n >= run) {
        r.left = std::min(r.left, LONG(x));
        r.top = std::min(r.top, LONG(y));
        r.right = std::max(r.right, LONG(x + n));
        r.bottom = std::max(r.bottom, LONG(y + 1));
      }
      // Steps over the whole run just measured, whether it counted or not. With n at 0 the step
      // must still be 1, or the loop would never end.
      x += std::max(n, 1);
    }
  }
  return r;
}

TEST_F(MessageBoxes, ShowsCaptionTextAndOkAndATapOnOkAnswers) {
  Watchdog watchdog;
  // Filled in by the handler while the box is open and checked after it has closed. Fields such as
  // owner_enabled and corner start at a value that fails their check (corner at 1, where black is
  // 0), so a handler that never ran cannot pass.
  struct Seen {
    HWND box = nullptr, parent = nullptr, focus = nullptr, foreground = nullptr;
    BOOL owner_enabled = TRUE, visible = FALSE, still_open_after_body_tap = FALSE;
    std::u16string title;
    RECT rect{}, button{}, ink{};
    uint32_t corner = 1, caption = 1;
  } seen;
  HWND owner = windows_.make(
      [&](HWND self, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER + 1) {  // runs inside the box's loop
          seen.box = FindWindowW(u"#32770", u"Halvane");
          seen.parent = GetParent(seen.box);
          seen.focus = GetFocus();
          seen.foreground = GetForegroundWindow();
          seen.owner_enabled = IsWindowEnabled(self);
          seen.visible = IsWindowVisible(seen.box);
          WCHAR title[64] = {};
          GetWindowTextW(seen.box, title, 64);
          seen.title = title;
          GetWindowRect(seen.box, &seen.rect);
          auto shot = halvane_testing::capture_screen();
          seen.corner = shot.at(seen.rect.left, seen.rect.top);
          seen.caption = shot.at(seen.rect.left + 3, seen.rect.top + 3);
          seen.button = find_colour(shot, seen.rect, kGrey, 20);
          // Text is drawn in black between the caption bar and the button.
          RECT body{seen.rect.left + 2, seen.rect.top + 21, seen.rect.right - 2, seen.button.top - 1};
          // The search area is inset from the box's edge, whose corner is black too and could
          // count as ink even with no text drawn.
          seen.ink = find_colour(shot, body, kBlack);
          halvane_testing::tap(seen.rect.left + 10, seen.button.top - 2);  // beside the button
          // The check is left to a second message, so control goes back to the box's loop between
          // the tap and the look at whether the box is still open.
          PostMessageW(self, WM_USER + 2, 0, 0);
        } else if (m == WM_USER + 2) {
          seen.still_open_after_body_tap = IsWindow(seen.box);
          halvane_testing::tap((seen.button.left + seen.button.right) / 2, (seen.button.top + seen.button.bottom) / 2);
        }
        return std::nullopt;
      },
      WS_VISIBLE, nullptr, RECT{0, 0, 240, 320});
  // Gives the owner foreground and focus first, so that the checks at the end can tell that both
  // came back to it.
  SetForegroundWindow(owner);
  SetFocus(owner);
  halvane_testing::run_until_idle();
  // Posted before the call because MessageBoxW does not return until the box has ended; the
  // message waits in the queue and the box's own loop delivers it.
  PostMessageW(owner, WM_USER + 1, 0, 0);
  EXPECT_EQ(MessageBoxW(owner, u"The skin could not be loaded from the storage card.", u"Halvane", MB_OK), IDOK);

  ASSERT_NE(seen.box, nullptr);
  EXPECT_EQ(seen.parent, owner);
  EXPECT_EQ(seen.focus, seen.box);
  EXPECT_EQ(seen.foreground, seen.box);
  EXPECT_FALSE(seen.owner_enabled);
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.title, u"Halvane");
  EXPECT_EQ(seen.corner, kBlack);
  EXPECT_EQ(seen.caption, kNavy);
  // The button sits centred near the bottom of the box, with the text above it.
  ASSERT_LT(seen.button.left, seen.button.right);
  // Compares doubled centres, which avoids halving: a box from 8 to 232 gives 240, a button from
  // 90 to 153 gives 243, and that difference of 3 means one and a half pixels off centre.
  EXPECT_LE(std::abs((seen.button.left + seen.button.right) - (seen.rect.left + seen.rect.right)), 3);
  EXPECT_GT(seen.button.top, (seen.rect.top + seen.rect.bottom) / 2);
  EXPECT_LT(seen.button.bottom, seen.rect.bottom);
  EXPECT_LT(seen.ink.left, seen.ink.right) << "no text drawn";
  EXPECT_TRUE(seen.still_open_after_body_tap);
  // Afterwards: the box is gone and the owner is back.
  EXPECT_FALSE(IsWindow(seen.box));
  EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetForegroundWindow(), owner);
  EXPECT_EQ(GetFocus(), owner);
}

// The handler walks through the keys by posting itself the next index in wParam. Indexes 0 to 4
// press a key that must be ignored, and index 5 presses the answering key, which ends the box.
TEST_F(MessageBoxes, OnlyTheActionKeyOrEscapeAnswer) {
  Watchdog watchdog;
  for (unsigned answer : {unsigned(VK_RETURN), unsigned(VK_ESCAPE)}) {
    std::vector<bool> open_after;
    HWND owner = windows_.make([&](HWND self, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
      if (m != WM_USER + 1) return std::nullopt;
      // Looks before pressing, so an entry after the first tells whether the box survived the key
      // of the step before.
      open_after.push_back(FindWindowW(u"#32770", nullptr) != nullptr);
      static const unsigned kIgnored[] = {VK_LEFT, VK_DOWN, 'A', VK_SPACE, VK_F1};
      if (wp < std::size(kIgnored)) {
        halvane_testing::press_key(nullptr, kIgnored[wp]);
        PostMessageW(self, WM_USER + 1, wp + 1, 0);
      } else {
        halvane_testing::press_key(nullptr, answer);
      }
      return std::nullopt;
    });
    PostMessageW(owner, WM_USER + 1, 0, 0);
    EXPECT_EQ(MessageBoxW(owner, u"Text", u"Caption", MB_OK | MB_ICONERROR), IDOK) << answer;
    // Five ignored keys and the answering step make six looks, each with the box open.
    EXPECT_EQ(open_after, std::vector<bool>(6, true)) << answer;
    EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr);
  }
}

TEST_F(MessageBoxes, AQuitEndsTheBoxAndIsPostedAgain) {
  Watchdog watchdog;
  HWND owner = windows_.make();
  EnableWindow(owner, FALSE);  // disabled before: stays so
  // The quit is already waiting when the box opens, so its loop ends without an answer and the
  // call returns 0 instead of IDOK.
  PostQuitMessage(7);
  EXPECT_EQ(MessageBoxW(owner, u"Text", u"Caption", MB_OK), 0);
  EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr);
  EXPECT_FALSE(IsWindowEnabled(owner));
  MSG m;
  // The caller's own loop must still get the quit with its exit code. Removing it here also keeps
  // it from ending the next box.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);

  // Without an owner the box stands alone; a close answers like OK.
  HWND box = nullptr;
  // This window only carries the posted message into the box's loop; it is not passed as owner.
  HWND poster = windows_.make([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_USER + 1) {
      box = FindWindowW(u"#32770", nullptr);
      PostMessageW(box, WM_CLOSE, 0, 0);
    }
    return std::nullopt;
  });
  PostMessageW(poster, WM_USER + 1, 0, 0);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(IsWindow(box));
}

TEST_F(MessageBoxes, LongTextBreaksIntoLinesInsideTheScreen) {
  Watchdog watchdog;
  RECT rect{};
  HWND poster = windows_.make([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 1) {
      HWND box = FindWindowW(u"#32770", nullptr);
      // Measured here because the window no longer exists once MessageBoxW has returned.
      GetWindowRect(box, &rect);
      PostMessageW(box, WM_CLOSE, 0, 0);
    }
    return std::nullopt;
  });
  std::u16string text;
  // Makes 2500 characters, far more than one line of a 240 pixel screen can hold.
  for (int i = 0; i < 500; ++i) text += u"word ";
  text += std::u16string(300, u'x');  // one word wider than the box
  PostMessageW(poster, WM_USER + 1, 0, 0);
  MessageBoxW(nullptr, text.c_str(), u"Caption", MB_OK);
  EXPECT_GE(rect.left, 0);
  EXPECT_GE(rect.top, 0);
  EXPECT_LE(rect.right, 240);
  EXPECT_LE(rect.bottom, 320);
  // A rectangle left at zeros would pass the four bounds above, so this height also proves that
  // the handler measured a box.
  EXPECT_GT(rect.bottom - rect.top, 100);
}

}  // namespace

namespace {

// A plain TEST rather than the fixture, because each case builds its own device with another
// screen and density.
TEST(MessageBoxScale, TheBoxGrowsWithTheScreensDensity) {
  Watchdog watchdog;
  struct Case {
    const char* conf;
    int screen_w;
    int scale;
  } cases[] = {{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\n", 240, 1},
               {"platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\n", 480, 2}};
  for (auto& c : cases) {
    halvane_testing::TempDevice device(c.conf);
    drain();
    Windows windows;
    RECT rect{};
    uint32_t below_caption = 0, in_caption = 0;
    HWND poster = windows.make([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_USER + 1) {
        HWND box = FindWindowW(u"#32770", nullptr);
        GetWindowRect(box, &rect);
        auto shot = halvane_testing::capture_screen();
        // The caption ends 20 rows times the scale below the top, so the samples lie just before
        // and just after that: rows 19 and 21 at scale 1, 39 and 41 at scale 2.
        in_caption = shot.at(rect.left + 2, rect.top + 20 * c.scale - 1);
        below_caption = shot.at(rect.left + 2, rect.top + 20 * c.scale + 1);
        PostMessageW(box, WM_CLOSE, 0, 0);
      }
      return std::nullopt;
    });
    PostMessageW(poster, WM_USER + 1, 0, 0);
    EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Caption", MB_OK), IDOK);
    // The width is the screen's less 16 pixels times the scale: 240 - 16 = 224 and 480 - 32 = 448.
    EXPECT_EQ(rect.right - rect.left, c.screen_w - 16 * c.scale) << c.screen_w;
    EXPECT_EQ(in_caption, kNavy) << c.screen_w;
    EXPECT_EQ(below_caption, 0xFFFFFFu) << c.screen_w;
  }
}

}  // namespace
