/*
 * Real modal loops run here, nested in one another and driven from inside. A test queues a step in
 * its script and then calls do_modal or run_message_loop, which returns only when its loop ends;
 * the step runs in that loop, and may open another window, queue the next step and block in a loop
 * of its own. The order of the notes in journal_ shows which loop returned first. The key tests
 * start no loop: they hand messages to pump_message themselves and look at what the window
 * receives.
 */
#include "support/FormsTestSupport.h"
#include "support/LoopSteps.h"

#include <ui/forms/FormCombo.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using forms_test::LoggingForm;

using Script = loop_test::Steps;

class ModalLoopTest : public forms_test::FormsFixture {
 protected:
  ModalLoopTest() = default;
  explicit ModalLoopTest(const std::string& conf) : FormsFixture(conf) {}
  void TearDown() override {
    // A WM_QUIT that the outermost loop posted again stays for nobody.
    MSG quit{};
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    forms_test::FormsFixture::TearDown();
  }
  // Shares journal_ with the forms: a LoggingForm given nullptr instead of &journal_ adds no
  // entries, which lets a test compare the whole journal with its notes alone.
  void note(const std::string& what) { journal_.push_back(what); }
};

TEST_F(ModalLoopTest, AChildRunsModallyWithTheOtherFormsDisabledAndClosesBackToItsParent) {
  Script script;
  LoggingForm main(nullptr, properties_, u"FormMain", nullptr);
  auto other = std::make_unique<LoggingForm>(&main, properties_, u"FormAtPosition", nullptr);
  const HWND main_window = main.get_window();
  script.then([&] {
    note(current_modal_form() == &main ? "main runs" : "main runs, but another form is current");
    EXPECT_TRUE(IsWindowEnabled(main_window));  // the main form disables nothing
    EXPECT_TRUE(IsWindowEnabled(other->get_window()));
    LoggingForm child(&main, properties_, u"FormOnParent", nullptr);
    // Queued before do_modal, because nothing after that call runs until the child has closed. The
    // step therefore runs in the child's loop, two loops deep.
    script.then([&] {
      note(current_modal_form() == &child ? "child runs" : "child runs, but another form is current");
      EXPECT_TRUE(child.is_modal());
      EXPECT_FALSE(IsWindowEnabled(main_window));
      EXPECT_FALSE(IsWindowEnabled(other->get_window()));
      EXPECT_TRUE(IsWindowEnabled(child.get_window()));
      other.reset();  // skipped when the windows are enabled again
      child.close();
    });
    child.do_modal();
    note("child returned");
    EXPECT_FALSE(child.is_modal());
    EXPECT_EQ(current_modal_form(), &main);
    EXPECT_TRUE(IsWindowEnabled(main_window));
    EXPECT_EQ(GetForegroundWindow(), main_window);
    main.close();
  });
  main.do_modal();
  note("main returned");
  EXPECT_FALSE(script.timed_out());
  EXPECT_EQ(current_modal_form(), nullptr);
  EXPECT_FALSE(main.is_modal());
  EXPECT_EQ(journal_, (forms_test::Journal{"main runs", "child runs", "child returned", "main returned"}));
}

// The outer form accepts WM_CLOSE while its child runs: the child goes on until it is closed
// itself, then both loops end.
TEST_F(ModalLoopTest, AnOuterFormClosedWhileItsChildRunsEndsAfterTheChild) {
  Script script;
  LoggingForm main(nullptr, properties_, u"FormMain", nullptr);
  script.then([&] {
    LoggingForm child(&main, properties_, u"FormOnParent", nullptr);
    script.then([&] {
      // SendMessageW returns after main has handled the close. Asking which form is current waits
      // for a further step, so that the child's loop has turned once more and had the chance to
      // end early.
      SendMessageW(main.get_window(), WM_CLOSE, 0, 0);
      script.then([&] {
        note(current_modal_form() == &child ? "child still runs" : "child loop ended early");
        child.close();
      });
    });
    child.do_modal();
    note("child returned");
  });
  main.do_modal();
  note("main returned");
  EXPECT_FALSE(script.timed_out());
  EXPECT_FALSE(IsWindowVisible(main.get_window()));
  EXPECT_EQ(journal_, (forms_test::Journal{"child still runs", "child returned", "main returned"}));
}

TEST_F(ModalLoopTest, AQuitTakenByAnInnerLoopEndsEveryLoopAndStaysQueued) {
  Script script;
  LoggingForm main(nullptr, properties_, u"FormMain", nullptr);
  script.then([&] {
    LoggingForm child(&main, properties_, u"FormOnParent", nullptr);
    script.then([&] {
      FormCombo drop_down(&child, properties_, u"FormStill", nullptr, {0, 0}, {40, 20});
      // No window is closed by hand in this test. Taking WM_QUIT out of the queue uses it up, so
      // each loop has to post it again for the one around it, with the exit code 7 kept, and the
      // outermost leaves it for the check at the end.
      script.then([] { PostQuitMessage(7); });
      run_message_loop(drop_down.get_window());
      note("drop-down returned");
    });
    child.do_modal();
    note("child returned");
  });
  main.do_modal();
  note("main returned");
  EXPECT_FALSE(script.timed_out());
  EXPECT_EQ(journal_, (forms_test::Journal{"drop-down returned", "child returned", "main returned"}));
  MSG quit{};
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 7u);
}

TEST_F(ModalLoopTest, ADropDownOpensOverItsOwnerAndATapOutsideClosesItWithoutReachingTheOwner) {
  Script script;
  LoggingForm main(nullptr, properties_, u"FormMain", &journal_);
  form_test::Probe left(main, u"left", &journal_);
  halvane_testing::run_until_idle();
  script.then([&] {
    POINT origin{0, 0};
    ClientToScreen(main.get_window(), &origin);
    auto drop_down =
        std::make_unique<FormCombo>(&main, properties_, u"FormStill", nullptr, Point{10, 40}, Point{60, 30});
    const HWND window = drop_down->get_window();
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, origin.x + 10);
    EXPECT_EQ(r.top, origin.y + 40);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_EQ(GetParent(window), nullptr);
    // With the capture, the drop-down also gets pointer input outside its rectangle, which is how
    // it can notice a tap elsewhere while its owner stays enabled.
    EXPECT_EQ(GetCapture(), window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowEnabled(main.get_window()));  // the owner stays enabled
    EXPECT_TRUE(drop_down->can_close());
    // Entries up to here do not count. The tap is made before the loop starts; at (15, 15) it is
    // above the drop-down, which begins at y 40, and so outside it although x lies within its 10
    // to 70.
    journal_.clear();
    // A tap on the owner's "left" control, at (10, 10) of its client area.
    halvane_testing::tap(origin.x + 15, origin.y + 15);
    run_message_loop(window);
    note("drop-down returned");
    EXPECT_NE(GetCapture(), window);
    drop_down.reset();
    main.close();
  });
  main.do_modal();
  EXPECT_FALSE(script.timed_out());
  // main writes to the same journal here, so the note is counted rather than the whole journal
  // compared.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "drop-down returned"), 1);
  // The owner gets the focus back, but not the tap.
  for (const auto& entry : journal_) {
    for (const char* pointer : {"left: enter", "left: down", "left: up"})
      EXPECT_NE(entry.rfind(pointer, 0), 0u) << entry;
  }
}

// Closing the owner's form while its drop-down is open ends the form's loop once the
// drop-down's loop has returned.
TEST_F(ModalLoopTest, AFormClosedWhileItsDropDownRunsEndsAfterTheDropDown) {
  Script script;
  LoggingForm main(nullptr, properties_, u"FormMain", nullptr);
  script.then([&] {
    FormCombo drop_down(&main, properties_, u"FormStill", nullptr, {0, 0}, {40, 20});
    script.then([&] {
      // The form's loop cannot end yet: this step runs inside the drop-down's loop, which was
      // itself called from a step of the form's loop. Only drop_down.close() lets both unwind, the
      // inner one first.
      SendMessageW(main.get_window(), WM_CLOSE, 0, 0);
      script.then([&] {
        note("drop-down still runs");
        drop_down.close();
      });
    });
    run_message_loop(drop_down.get_window());
    note("drop-down returned");
  });
  main.do_modal();
  note("main returned");
  EXPECT_FALSE(script.timed_out());
  EXPECT_EQ(journal_, (forms_test::Journal{"drop-down still runs", "drop-down returned", "main returned"}));
}

// On a Pocket PC the pump hands keys to the window as 0x402 with their character; the
// character message that translation queued is taken and never dispatched.
TEST_F(ModalLoopTest, APocketPcKeyPressReachesTheWindowWithItsCharacter) {
  if (is_smartphone()) GTEST_SKIP() << "Pocket PC only";
  LoggingForm main(nullptr, properties_, u"FormMain", nullptr);
  halvane_testing::run_until_idle();
  struct Case {
    unsigned key;
    LPARAM character;
  };
  // 'A' without Shift gives 'a'. Return does translate to a character, 13, but that is below 32
  // and is passed as 0; the down arrow has none.
  for (const Case& c : {Case{'A', 'a'}, Case{VK_RETURN, 0}, Case{VK_DOWN, 0}}) {
    SCOPED_TRACE(c.key);
    halvane_testing::MessageRecorder recorder(main.get_window());
    halvane_testing::press_key(main.get_window(), c.key);
    MSG message{};
    for (int i = 0; i < 20 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
      EXPECT_TRUE(pump_message(message));
    }
    // Only the three listed messages are compared, so others do not matter. WM_CHAR is in the list
    // to show that it never reached the window.
    EXPECT_EQ(recorder.ids({WM_KEYDOWN, WM_CHAR, WM_FORM_KEY}), (std::vector<UINT>{WM_KEYDOWN, WM_FORM_KEY}));
    for (const auto& m : recorder.messages()) {
      if (m.message != WM_FORM_KEY) continue;
      EXPECT_EQ(m.wparam, c.key);
      EXPECT_EQ(m.lparam, c.character);
    }
  }
  // A character on its own goes as itself, with no character below 32.
  for (WPARAM typed : {WPARAM{'%'}, WPARAM{8}}) {
    halvane_testing::MessageRecorder recorder(main.get_window());
    MSG message{main.get_window(), WM_CHAR, typed, 0, 0, {0, 0}};
    EXPECT_TRUE(pump_message(message));
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].message, WM_FORM_KEY);
    EXPECT_EQ(messages[1].wparam, typed);
    // '%' is 37, the same number as VK_LEFT, so wparam alone would not tell the two apart; the
    // character in lparam does. 8 is below 32 and gets 0.
    EXPECT_EQ(messages[1].lparam, typed >= 32 ? static_cast<LPARAM>(typed) : 0);
  }
  MSG end{main.get_window(), WM_FORM_END_MODAL, 0, 0, 0, {0, 0}};
  // False is the pump's sign for a loop to end; the key and character messages above return true.
  EXPECT_FALSE(pump_message(end));
}

class SmartphoneModalLoopTest : public ModalLoopTest {
 protected:
  SmartphoneModalLoopTest() : ModalLoopTest("platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n") {}
};

// A Smartphone window procedure takes the key and the character as they come.
TEST_F(SmartphoneModalLoopTest, KeysPassThePumpUnchanged) {
  LoggingForm main(nullptr, properties_, u"FormMain", nullptr);
  halvane_testing::run_until_idle();
  halvane_testing::MessageRecorder recorder(main.get_window());
  halvane_testing::press_key(main.get_window(), 'A');
  MSG message{};
  for (int i = 0; i < 20 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) EXPECT_TRUE(pump_message(message));
  // The same key press as in the Pocket PC test, but here WM_CHAR reaches the window and no
  // WM_FORM_KEY is made.
  EXPECT_EQ(recorder.ids({WM_KEYDOWN, WM_CHAR, WM_FORM_KEY}), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
}

}  // namespace
