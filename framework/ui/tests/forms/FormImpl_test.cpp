#include "support/FormsTestSupport.h"

#include <base/io/Registry.h>
#include <base/os/DeviceCaps.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using form_test::Journal;
using form_test::Probe;
using forms_test::LoggingForm;
using forms_test::TextProbe;

// FormMain's window lies at (20, 194) with the size 200 x 100; its "left" control at (10, 10),
// 40 x 20, its "right" one at (150, 10).
constexpr int kLeft = 20, kTop = 194;

class FormImplTest : public forms_test::FormsFixture {
 protected:
  void open(bool direct_painting = false) {
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Flicker", direct_painting ? 1 : 0);
    right_.reset();
    left_.reset();
    form_ = std::make_unique<LoggingForm>(nullptr, properties_, u"FormMain", &journal_);
    left_ = std::make_unique<TextProbe>(*form_, u"left", &journal_);
    right_ = std::make_unique<Probe>(*form_, u"right", &journal_);
    halvane_testing::run_until_idle();
    journal_.clear();
  }
  void TearDown() override {
    right_.reset();
    left_.reset();
    form_.reset();
    forms_test::FormsFixture::TearDown();
  }
  size_t count(const std::string& entry) const { return std::count(journal_.begin(), journal_.end(), entry); }
  HWND window() const { return form_->get_window(); }
  // What a second start sends the running one.
  void hand_over(ULONG_PTR kind, const std::u16string& text, DWORD bytes) {
    COPYDATASTRUCT data{kind, bytes, const_cast<char16_t*>(text.data())};
    SendMessageW(window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }

  std::unique_ptr<LoggingForm> form_;
  std::unique_ptr<TextProbe> left_;
  std::unique_ptr<Probe> right_;
};

TEST_F(FormImplTest, PaintsTheBackgroundAndTheControlsWithAndWithoutTheBackBuffer) {
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "back buffer");
    open(direct);
    EXPECT_EQ(form_->window_object().paints_directly(), direct);
    EXPECT_EQ(form_->window_object().has_back_buffer(), !direct);
    halvane_testing::ScreenShot shot = halvane_testing::capture_screen();
    EXPECT_EQ(shot.at(kLeft + 1, kTop + 1), 0xFF0000u);  // the background, stretched
    EXPECT_EQ(shot.at(kLeft + 199, kTop + 99), 0xFF0000u);
    EXPECT_EQ(shot.at(kLeft + 10, kTop + 10), 0x0000FFu);  // the controls on it
    EXPECT_EQ(shot.at(kLeft + 150 + 39, kTop + 10 + 19), 0x0000FFu);
    EXPECT_EQ(shot.at(kLeft - 1, kTop + 10), 0u);               // nothing outside the window
    EXPECT_EQ(SendMessageW(window(), WM_ERASEBKGND, 0, 0), 1);  // never erased before painting

    // One control changes: the back buffer redraws only its rectangle, direct painting all.
    left_->fill = {0, 255, 0, 255};
    left_->invalidate();
    EXPECT_EQ(form_->window_object().dirty_position(), (Point{10, 10}));
    EXPECT_EQ(form_->window_object().dirty_size(), (Point{40, 20}));
    halvane_testing::run_until_idle();
    EXPECT_EQ(count("left: paint"), 1u);
    EXPECT_EQ(count("right: paint"), direct ? 1u : 0u);
    EXPECT_EQ(form_->window_object().dirty_size(), (Point{0, 0}));
    shot = halvane_testing::capture_screen();
    EXPECT_EQ(shot.at(kLeft + 10, kTop + 10), 0x00FF00u);
    EXPECT_EQ(shot.at(kLeft + 150, kTop + 10), 0x0000FFu);
    EXPECT_EQ(shot.at(kLeft + 100, kTop + 50), 0xFF0000u);
  }
}

TEST_F(FormImplTest, DirtyRectanglesGrowToHoldEveryInvalidation) {
  open();
  form_->invalidate({10, 10}, {5, 5});
  form_->invalidate({150, 40}, {10, 20});
  EXPECT_EQ(form_->window_object().dirty_position(), (Point{10, 10}));
  EXPECT_EQ(form_->window_object().dirty_size(), (Point{150, 50}));
  halvane_testing::run_until_idle();
  EXPECT_EQ(count("left: paint"), 1u);
  EXPECT_EQ(count("right: paint"), 1u);
  // Everything again after invalidate_all, on a new back buffer.
  form_->invalidate_all();
  EXPECT_FALSE(form_->window_object().has_back_buffer());
  EXPECT_EQ(form_->window_object().dirty_size(), (Point{200, 100}));
  halvane_testing::run_until_idle();
  EXPECT_TRUE(form_->window_object().has_back_buffer());
}

TEST_F(FormImplTest, ResizingTheWindowLaysTheControlsOutAndMinimizingDoesNot) {
  open();
  form_test::Probe fill(*form_, u"fill", &journal_);
  form_->move_window({0, 26}, {240, 150});
  EXPECT_EQ(form_->get_size(), (Point{240, 150}));
  EXPECT_EQ(right_->position(), (Point{190, 10}));
  EXPECT_EQ(fill.size(), (Point{220, 100}));
  EXPECT_FALSE(form_->window_object().has_back_buffer());  // rebuilt at the new size
  halvane_testing::run_until_idle();
  EXPECT_EQ(halvane_testing::capture_screen().at(235, 26 + 145), 0xFF0000u);

  SendMessageW(window(), WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  EXPECT_EQ(form_->get_size(), (Point{240, 150}));
  EXPECT_EQ(right_->position(), (Point{190, 10}));
}

TEST_F(FormImplTest, AScreenChangePlacesTheFormAgainAndTellsItByCommand) {
  open();
  struct Case {
    WPARAM what;
    bool command;
  } cases[] = {{SPI_SETWORKAREA, true}, {0x3002, true}, {SPI_SETSIPINFO, false}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form_->move_window({0, 0}, {100, 100});
    journal_.clear();
    SendMessageW(window(), WM_SETTINGCHANGE, c.what, 0);
    EXPECT_EQ(count("form: command #ScreenResolution#"), c.command ? 1u : 0u);
    RECT r{};
    GetWindowRect(window(), &r);
    // Placed again (the form keeps the larger size it was given) or left where it was.
    EXPECT_EQ(r.top, c.what == 1 ? 0 : 294 - 100);
  }
}

TEST_F(FormImplTest, ActivationRunsTheHandlersAndMovesTheFocusInAndOut) {
  open();
  SendMessageW(window(), WM_ACTIVATE, 1, 0);
  EXPECT_EQ(count("form: activate"), 1u);
  EXPECT_TRUE(form_->is_active());
  ASSERT_NE(form_->get_focused(), nullptr);
  SendMessageW(window(), WM_ACTIVATE, 0, 0);
  EXPECT_EQ(count("form: deactivate"), 1u);
  EXPECT_FALSE(form_->is_active());
  EXPECT_EQ(count(form_test::narrow(form_->get_focused()->name()) + ": focus out"), 1u);
}

TEST_F(FormImplTest, AKeyWithItsCharacterGoesToTheTextFirstAndThenToTheFormAsItsKey) {
  open();
  left_->set_focus();
  left_->takes_keys = true;
  struct Case {
    WPARAM key;
    LPARAM character;
    bool taken;
    Journal expected;
  } cases[] = {
      {'A', 'a', true, {"left: char a"}},
      {'A', 'a', false, {"left: char a", "left: key 20"}},
      {'Z', 'Z', false, {"left: char Z", "left: key 45"}},
      {VK_SPACE, ' ', false, {"left: char  ", "left: key 10"}},
      {'5', '%', false, {"left: char %", "left: key 51"}},  // with Shift: still the key 5
      {'A', 1, false, {std::string("left: char \x01"), "left: key 20"}},
      // A character typed without a key comes with its own code in the key's place: a code that
      // reads as a key which types nothing ('%' VK_LEFT, '(' VK_DOWN, '.' VK_DELETE, 'r' VK_F3)
      // is no key.
      {'%', '%', false, {"left: char %"}},
      {'(', '(', false, {"left: char ("}},
      {'.', '.', false, {"left: char ."}},
      {'r', 'r', false, {"left: char r"}},
      {VK_BACK, 0, false, {"left: key 11"}},
      {VK_BACK, 8, false, {"left: char \b", "left: key 11"}},
      {VK_TAB, 9, false, {"left: char \t", "left: key 18"}},
      {VK_RETURN, 13, false, {"left: char \r", "left: key 9"}},
      {VK_RETURN, 13, true, {"left: char \r"}},
      {VK_ESCAPE, 27, false, {"left: char \x1b", "left: key 8"}},
      // A digit that no control took as text is the digit's key, also from the numeric keypad.
      {'0', '0', false, {"left: char 0", "left: key 46"}},
      {'5', '5', false, {"left: char 5", "left: key 51"}},
      {'9', '9', true, {"left: char 9"}},
      {VK_NUMPAD0 + 7, '7', false, {"left: char 7", "left: key 53"}},
      {VK_DOWN, 0, false, {"left: key 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.character));
    journal_.clear();
    left_->takes_chars = c.taken;
    SendMessageW(window(), WM_FORM_KEY, c.key, c.character);
    EXPECT_EQ(journal_, c.expected);
  }
  // Plain key messages of a Pocket PC come through the message pump as the private message.
  journal_.clear();
  SendMessageW(window(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(window(), WM_CHAR, 'x', 0);
  EXPECT_TRUE(journal_.empty());
}

TEST_F(FormImplTest, AnInputMethodResultReachesTheFocusedControl) {
  open();
  left_->set_focus();
  SetFocus(window());
  halvane_testing::input_method_result(window(), u"h\u00e9llo w");
  halvane_testing::run_until_idle();
  EXPECT_EQ(count("left: char h\xE9llo w"), 1u);
  EXPECT_EQ(count("right: char h\xE9llo w"), 0u);
  // Without a result string there is no text.
  journal_.clear();
  SendMessageW(window(), WM_IME_COMPOSITION, 0, 0);
  EXPECT_TRUE(journal_.empty());
}

TEST_F(FormImplTest, TheStylusPressesWithCaptureAndReleasesWhatThePlatformTakesAway) {
  open();
  halvane_testing::tap(kLeft + 15, kTop + 15);
  halvane_testing::run_until_idle();
  EXPECT_EQ(journal_, (Journal{"left: enter", "left: down 15,15 0", "left: up 15,15 0"}));

  // A press whose release was lost, then a second one: one capture, released with the next up.
  journal_.clear();
  SendMessageW(window(), WM_LBUTTONDOWN, 0, MAKELPARAM(15, 15));
  EXPECT_EQ(GetCapture(), window());
  SendMessageW(window(), WM_LBUTTONDOWN, 0, MAKELPARAM(16, 15));
  EXPECT_EQ(GetCapture(), window());
  SendMessageW(window(), WM_LBUTTONUP, 0, MAKELPARAM(16, 15));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(count("left: up 16,15 0"), 1u);

  // A double tap's press and release carry the flag.
  journal_.clear();
  SendMessageW(window(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(15, 15));
  SendMessageW(window(), WM_LBUTTONUP, 0, MAKELPARAM(15, 15));
  EXPECT_EQ(count("left: down 15,15 1"), 1u);
  EXPECT_EQ(count("left: up 15,15 1"), 1u);

  // The platform takes the capture away: the press ends where the pointer was last known.
  journal_.clear();
  SendMessageW(window(), WM_LBUTTONDOWN, 0, MAKELPARAM(15, 15));
  ReleaseCapture();
  EXPECT_EQ(count("left: up -1,-1 0"), 1u);
  SendMessageW(window(), WM_LBUTTONUP, 0, MAKELPARAM(15, 15));
  EXPECT_EQ(count("left: up 15,15 0"), 0u);
}

TEST_F(FormImplTest, HoldingTheStylusOnAControlWithGesturesIsAContextPress) {
  open();
  halvane_testing::use_manual_clock(1000);
  left_->set_gestures(true);
  halvane_testing::stylus_down(kLeft + 15, kTop + 15);
  halvane_testing::hold(5000);
  halvane_testing::stylus_up(kLeft + 15, kTop + 15);
  halvane_testing::run_until_idle();
  EXPECT_EQ(count("left: context down 15,15"), 1u);
  EXPECT_EQ(count("left: context up 15,15 0"), 1u);
  EXPECT_EQ(count("left: down 15,15 0"), 0u);
  // A quick tap on it is a plain press; a hold on a control without gestures too.
  journal_.clear();
  halvane_testing::tap(kLeft + 15, kTop + 15);
  halvane_testing::stylus_down(kLeft + 155, kTop + 15);
  halvane_testing::hold(5000);
  halvane_testing::stylus_up(kLeft + 155, kTop + 15);
  halvane_testing::run_until_idle();
  EXPECT_EQ(count("left: down 15,15 0"), 1u);
  EXPECT_EQ(count("right: down 155,15"), 1u);
}

TEST_F(FormImplTest, TimersRunOnTheManualClockWithIdsNeverReused) {
  halvane_testing::use_manual_clock(1000);
  open();
  left_->start_timer(0.25);
  const uint32_t first = left_->timer_id();
  halvane_testing::advance_clock(249);
  halvane_testing::run_until_idle();
  EXPECT_EQ(count("left: timer"), 0u);
  halvane_testing::advance_clock(1);
  halvane_testing::run_until_idle();
  EXPECT_EQ(count("left: timer"), 1u);
  halvane_testing::advance_clock(250);
  halvane_testing::run_until_idle();
  EXPECT_EQ(count("left: timer"), 2u);
  left_->stop_timer();
  right_->start_timer(0.0004);  // a period of 0 ms
  EXPECT_EQ(right_->timer_id(), first + 1);
  halvane_testing::advance_clock(1);
  halvane_testing::run_until_idle(3);
  EXPECT_GE(count("right: timer"), 1u);
  right_->stop_timer();
  form_->kill_timer(0);
  halvane_testing::advance_clock(1000);
  journal_.clear();
  halvane_testing::run_until_idle();
  EXPECT_TRUE(journal_.empty());
}

TEST_F(FormImplTest, CloseHidesTheWindowAndEndsTheLoopUnlessTheFormRefuses) {
  open();
  halvane_testing::MessageRecorder messages(window());
  form_->closable = false;
  form_->close();
  halvane_testing::run_until_idle();
  EXPECT_TRUE(IsWindowVisible(window()));
  EXPECT_EQ(messages.count(WM_FORM_END_MODAL), 0u);
  form_->closable = true;
  form_->close();
  EXPECT_FALSE(IsWindowVisible(window()));
  EXPECT_TRUE(IsWindow(window()));  // hidden, never destroyed
  halvane_testing::run_until_idle();
  EXPECT_EQ(messages.count(WM_FORM_END_MODAL), 1u);
  EXPECT_NE(log().find(skin_test::utf16_file(u"Form WM_CLOSE sent\n").substr(2)), std::string::npos);
}

TEST_F(FormImplTest, HandedOverCommandLinesArriveInTheOrderTheyCame) {
  open();
  hand_over(0, u"first", 10);
  hand_over(0, u"second", 11);  // the dangling byte is not text
  hand_over(1, u"ignored", 14);
  hand_over(0, u"", 0);
  halvane_testing::run_until_idle();
  EXPECT_EQ(journal_, (Journal{"form: other instance first", "form: other instance secon", "form: other instance "}));
  // A notice with nothing queued does nothing.
  journal_.clear();
  SendMessageW(window(), WM_FORM_COMMAND_LINE, 0, 0);
  EXPECT_TRUE(journal_.empty());
}

// A peer decides how many command lines come and how long they are: what does not fit the queue
// is dropped and logged, and the queue takes lines again once it has room.
TEST_F(FormImplTest, TheHandOverQueueHoldsABoundedNumberOfLinesAndBytes) {
  open();
  const std::string dropped = skin_test::utf16_file(u"command line dropped").substr(2);
  auto arrived = [&] {
    halvane_testing::run_until_idle();
    Journal lines;
    for (const std::string& entry : journal_)
      lines.push_back(entry.substr(std::string("form: other instance ").size()));
    journal_.clear();
    return lines;
  };
  const size_t most = FormImpl::kMaxQueuedCommandLines;
  Journal expected;
  for (size_t i = 0; i <= most; ++i) {
    const std::u16string text = u"line " + std::u16string(1, static_cast<char16_t>(u'a' + i));
    hand_over(0, text, static_cast<DWORD>(text.size() * 2));
    if (i < most) expected.push_back("line " + std::string(1, static_cast<char>('a' + i)));
  }
  EXPECT_EQ(arrived(), expected);
  EXPECT_NE(log().find(dropped), std::string::npos);

  // Long lines are told apart by their lengths.
  const size_t units = FormImpl::kMaxQueuedCommandLineBytes / 2;
  struct Case {
    const char* what;
    std::vector<size_t> lengths;  // in units
    std::vector<size_t> arriving;
  } cases[] = {
      {"two halves fill it", {units / 2, units / 2, 1}, {units / 2, units / 2}},
      {"one line as long as the bound", {units, 1}, {units}},
      {"one line over the bound", {units + 1, 1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t length : c.lengths) hand_over(0, std::u16string(length, u'x'), static_cast<DWORD>(length * 2));
    std::vector<size_t> lengths;
    for (const std::string& line : arrived()) lengths.push_back(line.size());
    EXPECT_EQ(lengths, c.arriving);
  }
}

TEST_F(FormImplTest, BringingAFormToTheFrontPrefersTheEnabledChildAboveIt) {
  open();
  // A window the form owns that takes no answer, as its menu bar: passed over.
  const HWND bar =
      CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 300, 240, 20, window(), nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  {
    LoggingForm child(form_.get(), properties_, u"FormOnParent", &journal_);
    EnableWindow(window(), FALSE);  // as a modal child's loop keeps it
    SetForegroundWindow(window());
    form_->Form::on_other_instance_started(u"");
    EXPECT_EQ(GetForegroundWindow(), child.get_window());
    EnableWindow(window(), TRUE);
    SetForegroundWindow(child.get_window());
    form_->window_object().bring_to_front();
    EXPECT_EQ(GetForegroundWindow(), window());
  }
  // A message box the form owns comes in front the same way.
  EnableWindow(window(), FALSE);
  const HWND box = CreateWindowExW(0, u"#32770", u"Halvane", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, window(), nullptr,
                                   nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  SetForegroundWindow(window());
  form_->Form::on_other_instance_started(u"");
  EXPECT_EQ(GetForegroundWindow(), box);
  DestroyWindow(box);
  DestroyWindow(bar);
  EnableWindow(window(), TRUE);
}

class SmartphoneFormImplTest : public forms_test::FormsFixture {
 protected:
  SmartphoneFormImplTest() : FormsFixture("platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n") {}
};

TEST_F(SmartphoneFormImplTest, KeysAndCharactersArriveAsTheyCome) {
  LoggingForm form(nullptr, properties_, u"FormMain", &journal_);
  TextProbe left(form, u"left", &journal_);
  left.set_focus();
  left.takes_keys = true;
  EXPECT_EQ(GetWindowLongW(form.get_window(), GWL_STYLE) & WS_SYSMENU, 0);
  halvane_testing::run_until_idle();
  journal_.clear();
  SendMessageW(form.get_window(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(form.get_window(), WM_CHAR, 'x', 0);
  SendMessageW(form.get_window(), WM_CHAR, 9, 0);  // below 32: the key already went as a key
  SendMessageW(form.get_window(), WM_FORM_KEY, VK_TAB, 0);
  EXPECT_EQ(journal_, (Journal{"left: key 7", "left: char x"}));
  // Focus changes are logged with where the focus came from or went to.
  TextProbe right(form, u"right", &journal_);
  const HWND other = CreateWindowExW(0, FormImpl::window_class_name().c_str(), u"", WS_POPUP, 0, 0, 1, 1,
                                     form.get_window(), nullptr, nullptr, nullptr);
  SendMessageW(form.get_window(), WM_SETFOCUS, reinterpret_cast<WPARAM>(other), 0);
  SendMessageW(form.get_window(), WM_KILLFOCUS, 0, 0);
  DestroyWindow(other);
  const std::string text = log();
  EXPECT_NE(text.find(skin_test::utf16_file(u"WM_SETFOCUS from us\n").substr(2)), std::string::npos);
  EXPECT_NE(text.find(skin_test::utf16_file(u"WM_KILLFOCUS to another app\n").substr(2)), std::string::npos);
  EXPECT_NE(text.find(skin_test::utf16_file(u" par=").substr(2)), std::string::npos);
}

}  // namespace

namespace {

// A form in a child window that reaches beyond its parent (a Today item longer than the
// screen): only the part in sight is drawn, and the rest once it comes into sight.
class ChildFormTest : public forms_test::FormsFixture {};

TEST_F(ChildFormTest, DrawsOnlyThePartInSightAndTheRestWhenItComesIntoSight) {
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "back buffer");
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Flicker", direct ? 1 : 0);
    const HWND parent =
        CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 100, 100, 50, nullptr, nullptr, nullptr, nullptr);
    const HWND child =
        CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 200, parent, nullptr, nullptr, nullptr);
    {
      Form form(nullptr, properties_, u"FormTall", nullptr, new FormImpl(child, false));
      form_test::Probe above(form, u"above", &journal_);
      form_test::Probe below(form, u"below", &journal_);
      form.set_rect({0, 0}, {100, 200});
      form.invalidate_all();
      journal_.clear();
      halvane_testing::run_until_idle();
      EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "above: paint"), 1);
      EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "below: paint"), 0);

      // Scrolled up by 100: the lower control is in sight and drawn, the upper one is not.
      journal_.clear();
      MoveWindow(child, 0, -100, 100, 200, TRUE);
      InvalidateRect(child, nullptr, FALSE);
      halvane_testing::run_until_idle();
      EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "below: paint"), 1);
      EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "above: paint"), 0);
      const halvane_testing::ScreenShot shot = halvane_testing::capture_screen();
      EXPECT_EQ(shot.at(5, 100 + 20 + 5), shot.at(5, 100 + 20 + 15));
      EXPECT_NE(shot.at(5, 100 + 20 + 5), shot.at(60, 100 + 20 + 5));
    }
    DestroyWindow(parent);
  }
}

}  // namespace

namespace {

// A drop-down form: a pop-up window made by its owner, holding the capture from the start.
class DropDownTest : public forms_test::FormsFixture {};

TEST_F(DropDownTest, ATapOutsideClosesTheDropDownWithoutReachingItsControls) {
  LoggingForm owner(nullptr, properties_, u"FormMain", &journal_);
  const HWND popup = CreateWindowExW(0, FormImpl::window_class_name().c_str(), u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                     owner.get_window(), nullptr, nullptr, nullptr);
  auto* impl = new FormImpl(popup, true);
  {
    Form drop_down(&owner, properties_, u"FormAtPosition", nullptr, impl);
    EXPECT_EQ(drop_down.get_window(), popup);
    EXPECT_EQ(impl->get_form(), &drop_down);
    form_test::Probe inside(drop_down, u"inside", &journal_, Control::kKindCode);
    inside.set_rect({0, 0}, {100, 50});
    halvane_testing::MessageRecorder messages(popup);
    SetCapture(popup);
    halvane_testing::run_until_idle();
    journal_.clear();

    // (7, 30) is the form's place: a tap inside reaches the control and keeps the capture.
    halvane_testing::tap(7 + 5, 30 + 5);
    halvane_testing::run_until_idle();
    EXPECT_EQ(GetCapture(), popup);
    EXPECT_NE(std::find(journal_.begin(), journal_.end(), "inside: down 5,5"), journal_.end());

    journal_.clear();
    halvane_testing::tap(200, 300);
    halvane_testing::run_until_idle();
    EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                            [](const std::string& entry) { return entry.rfind("inside:", 0) == 0; }),
              0);
    EXPECT_EQ(messages.count(WM_CLOSE), 1u);
    EXPECT_EQ(messages.count(WM_FORM_END_MODAL), 1u);
    EXPECT_EQ(GetFocus(), owner.get_window());
    EXPECT_NE(log().find(skin_test::utf16_file(u"ComboForm WM_CLOSE sent\n").substr(2)), std::string::npos);
  }
  // The form destroyed the window it was given.
  EXPECT_FALSE(IsWindow(popup));
}

}  // namespace
