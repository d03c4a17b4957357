/*
 * Forms are built from the skin in properties_, and their window rectangles, styles, messages and
 * place in live_forms() are checked against fixed values. Kind names select the forms in the skin,
 * while probes added to a form act as its controls and can ask for a size of their own. A call
 * that is expected to end the process runs in a child process, so that the test itself goes on.
 * The rectangles are in screen coordinates and include the work area's top of 26.
 */
#include "support/FormsTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/forms/FormImpl.h>
#include <ui/skin/SkinFault.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using form_test::narrow;
using forms_test::LoggingForm;

class FormTest : public forms_test::FormsFixture {};

TEST_F(FormTest, EachPlacementRulePlacesTheWindowInTheWorkArea) {
  Point bar, work;
  get_work_area(bar, work, true);
  ASSERT_EQ(bar, (Point{0, 26}));
  ASSERT_EQ(work, (Point{240, 268}));
  struct Case {
    const char16_t* kind;
    RECT expected;
  } cases[] = {
      // x centred, y at the bottom of the work area.
      {u"FormMain", {20, 194, 220, 294}},
      // The skin's "Position".
      {u"FormAtPosition", {7, 30, 107, 80}},
      // Both axes from "StartPosition"; 39 / 2 rounds towards zero.
      {u"FormCentred", {19, 110, 220, 210}},
      // The whole work-area width at its origin, unless the form needs more.
      {u"FormWide", {0, 26, 240, 76}},
      // Rule 2 without a parent centres in the work area.
      {u"FormOnParent", {70, 135, 170, 185}},
  };
  for (const auto& c : cases) {
    // One form at a time, without a parent. FormMain is 200 x 100: left (240 - 200) / 2 = 20, top
    // 26 + 268 - 100 = 194. FormCentred is 201 wide: (240 - 201) / 2 gives 19, and its top is 26 +
    // (268 - 100) / 2 = 110.
    LoggingForm form(nullptr, properties_, c.kind, &journal_);
    const RECT r = frame(form);
    EXPECT_EQ(r.left, c.expected.left) << narrow(c.kind);
    EXPECT_EQ(r.top, c.expected.top) << narrow(c.kind);
    EXPECT_EQ(r.right, c.expected.right) << narrow(c.kind);
    EXPECT_EQ(r.bottom, c.expected.bottom) << narrow(c.kind);
    EXPECT_EQ(form.get_size(), (Point{c.expected.right - c.expected.left, c.expected.bottom - c.expected.top}))
        << narrow(c.kind);
  }
}

TEST_F(FormTest, TheWholeWorkAreaWidthUnlessAControlNeedsMore) {
  LoggingForm form(nullptr, properties_, u"FormWide", &journal_);
  form_test::Probe wide(form, u"wide");
  wide.wanted_size = {300, 50};
  // The probe's size is set after the form was built, so the form has to be laid out again. The
  // required width of 300 wins over the work area's 240, and the window runs past its right edge.
  form.position();
  const RECT r = frame(form);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(form.get_size(), (Point{300, 50}));
  EXPECT_EQ(wide.size(), (Point{300, 50}));
}

TEST_F(FormTest, AnUnknownRuleKeepsTheAxisAndRuleSixKeepsTheWholeWindow) {
  LoggingForm main(nullptr, properties_, u"FormMain", &journal_);
  LoggingForm odd(nullptr, properties_, u"FormOddRule", &journal_);
  RECT created{};
  {
    // A window of the same class as created, never moved.
    LoggingForm still(nullptr, properties_, u"FormStill", &journal_);
    created = frame(still);
    EXPECT_EQ(created.bottom - created.top, 0);
    still.position();
    const RECT again = frame(still);
    EXPECT_EQ(again.left, created.left);
    EXPECT_EQ(again.bottom, created.bottom);
  }
  // Rule 9 across: the left edge as created, the larger of the form's and the required width.
  const RECT r = frame(odd);
  EXPECT_EQ(r.left, created.left);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.bottom, 76);
}

TEST_F(FormTest, AChildOwnedByItsParentIsCentredOnIt) {
  LoggingForm main(nullptr, properties_, u"FormMain", &journal_);
  LoggingForm child(&main, properties_, u"FormOnParent", &journal_);
  EXPECT_EQ(GetParent(child.get_window()), main.get_window());
  EXPECT_NE(GetWindowLongW(child.get_window(), GWL_STYLE) & WS_POPUP, 0);
  EXPECT_EQ(GetWindowLongW(main.get_window(), GWL_STYLE) & WS_POPUP, 0);
  // main stands at (20, 194) with 200 x 100 and the child is 100 x 50, so the offsets are (200 -
  // 100) / 2 and (100 - 50) / 2. The left edge of 70 is the same as when centred in the work area;
  // only the top, 219 instead of 135, shows that the parent was used.
  const RECT r = frame(child);
  EXPECT_EQ(r.left, 20 + 50);
  EXPECT_EQ(r.top, 194 + 25);
}

TEST_F(FormTest, LiveFormsFollowConstructionAndASkinChangeRebuildsAndLaysThemOut) {
  const size_t before = live_forms().size();
  {
    // Declared before the probes, so it is destroyed after them at the end of the block; the count
    // of live forms is then back at its start value.
    auto main = std::make_unique<LoggingForm>(nullptr, properties_, u"FormMain", &journal_);
    form_test::Probe left(*main, u"left"), right(*main, u"right"), fill(*main, u"fill");
    ASSERT_EQ(live_forms().size(), before + 1);
    EXPECT_EQ(live_forms().back(), static_cast<SkinnedForm*>(main.get()));
    EXPECT_FALSE(main->get_background().key().name.empty());

    // No layout call follows the load: loading the skin has itself to rebuild the live forms and
    // place their controls.
    ASSERT_TRUE(properties_.load_skin(install("forms_moved"), {240, 320}, {240, 294}));
    const RECT r = frame(*main);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 26);
    EXPECT_EQ(r.right, 220);
    EXPECT_TRUE(main->get_background().key().name.empty());
    EXPECT_EQ(right.position(), (Point{170, 10}));
    EXPECT_EQ(fill.size(), (Point{200, 50}));
  }
  EXPECT_EQ(live_forms().size(), before);
}

// A skin fault met while a form is built takes the form down whole: it leaves the live forms
// (a later skin change rebuilds none that is gone) and its window goes.
TEST_F(FormTest, ASkinFaultWhileAFormIsBuiltTakesItDownWhole) {
  const size_t before = live_forms().size();
  EXPECT_EQ(narrow(catch_skin_fault([&] { Form form(nullptr, properties_, u"FormLost", nullptr); })),
            "Skin file {\\skins\\forms.skin} form {FormLost} has no control {frmLost}");
  EXPECT_EQ(live_forms().size(), before);
  EXPECT_EQ(FindWindowW(FormImpl::window_class_name().c_str(), nullptr), nullptr);
  // Loading a skin goes through the live forms, so an entry left behind by the lost form would be
  // used here after its object is gone.
  ASSERT_TRUE(properties_.load_skin(install("forms_moved"), {240, 320}, {240, 294}));
}

TEST_F(FormTest, ASecondMenuMainOrAForeignOneEndsTheProcess) {
  LoggingForm main(nullptr, properties_, u"FormMain", &journal_);
  form_test::Probe left(main, u"left"), right(main, u"right");
  main.register_menu_main(&left);
  EXPECT_EQ(main.get_menu_main(), &left);
  // The failing call ends its process with code 3, so it runs in a child. The parent keeps left
  // registered, which is why it can still be unregistered at the end.
  auto twice = halvane_testing::run_in_child(
      [&]() -> int {
        main.register_menu_main(&right);
        return 0;
      },
      20000);
  EXPECT_EQ(twice.exit_code, 3);
  auto foreign = halvane_testing::run_in_child(
      [&]() -> int {
        main.unregister_menu_main(&right);
        return 0;
      },
      20000);
  EXPECT_EQ(foreign.exit_code, 3);
  const std::string text = log();
  EXPECT_NE(
      text.find(skin_test::utf16_file(u"Gluck: Menu main is already exists @ Form::register_menu_main\n").substr(2)),
      std::string::npos);
  EXPECT_NE(text.find(skin_test::utf16_file(u"Gluck: Menus do not match @ Form::unregister_menu_main\n").substr(2)),
            std::string::npos);
  main.unregister_menu_main(&left);
  EXPECT_EQ(main.get_menu_main(), nullptr);
}

TEST_F(FormTest, APictureFailureInANestedModalFormClosesTheChainAndTellsOnce) {
  LoggingForm main(nullptr, properties_, u"FormMain", &journal_);
  LoggingForm child(&main, properties_, u"FormOnParent", &journal_);
  // Only the modal state is set and no loop is run. WM_CLOSE has already arrived when the failure
  // call below returns, while WM_FORM_END_MODAL is counted only after run_until_idle has emptied
  // the queue.
  main.set_modal(true);
  child.set_modal(true);
  const HWND main_window = main.get_window();
  halvane_testing::MessageRecorder main_messages(main_window), child_messages(child.get_window());
  // The box is modal: the action key queued now answers it.
  halvane_testing::press_key(nullptr, VK_RETURN);
  child.on_picture_failed_to_load(main.get_background());
  // One box, owned by the outer form: only its window was disabled while the box ran.
  auto disables = [](const halvane_testing::MessageRecorder& recorder) {
    size_t n = 0;
    for (const auto& m : recorder.messages()) n += m.message == WM_ENABLE && m.wparam == 0;
    return n;
  };
  EXPECT_EQ(disables(main_messages), 1u);
  EXPECT_EQ(disables(child_messages), 0u);
  EXPECT_FALSE(IsWindowVisible(child.get_window()));
  EXPECT_FALSE(IsWindowVisible(main_window));
  EXPECT_EQ(child_messages.count(WM_CLOSE), 1u);
  EXPECT_EQ(main_messages.count(WM_CLOSE), 1u);
  halvane_testing::run_until_idle();
  EXPECT_EQ(main_messages.count(WM_FORM_END_MODAL), 1u);
  EXPECT_EQ(child_messages.count(WM_FORM_END_MODAL), 1u);
}

}  // namespace
