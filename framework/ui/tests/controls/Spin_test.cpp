// The spin control and its numeric field: stepping wraps around the range, typed digits
// replace the number's own digits and are limited to the range, the buttons, the stylus and
// the keys work it, and only the spin's own changes reach its form.
#include "support/FormsTestSupport.h"
#include "support/GalleryTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/controls/ControlSpin.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace {

using form_test::Journal;
using form_test::narrow;
namespace ht = halvane_testing;

constexpr uint32_t kSelection = 0xF8D878;  // gal_selection

class SpinForm : public forms_test::LoggingForm {
 public:
  SpinForm(Properties& properties, Journal* journal)
      : LoggingForm(nullptr, properties, u"FormSpins", journal), journal_(journal) {}
  void on_change(Control* sender) override { journal_->push_back("form: change " + narrow(sender->name())); }

 private:
  Journal* journal_;
};

constexpr char kPocketPc[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";

class SpinTest : public skin_test::SkinFixture {
 protected:
  explicit SpinTest(const std::string& conf = kPocketPc) : SkinFixture(conf) {}
  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    // The device kind is asked once per process (ctest runs each test in its own).
    if (is_smartphone() != static_capability_is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
    gallery_test::draw_pictures(dev_);
    Point bar, work;
    get_work_area(bar, work, true);
    ASSERT_TRUE(properties_.load(install("gallery"), u"", {240, 320}, work));
    form_ = std::make_unique<SpinForm>(properties_, &journal_);
    after_ = std::make_unique<ControlActionButton>(*form_, u"btnAfter", Control::kKindNamed);
    SetForegroundWindow(form_->get_window());
    ht::run_until_idle();
    form_->set_active(true);
    ht::run_until_idle();
  }
  void TearDown() override {
    spin_.reset();
    after_.reset();
    form_.reset();
    SkinFixture::TearDown();
  }
  ControlSpin& make(int32_t minimum, int32_t maximum, int32_t value, const char16_t* name = u"spinGap") {
    spin_.reset();
    spin_ = std::make_unique<ControlSpin>(*form_, name, Control::kKindNamed, minimum, maximum);
    spin_->set_value(value);
    journal_.clear();
    return *spin_;
  }
  POINT centre(const Control& c) const {
    RECT window{};
    GetWindowRect(form_->get_window(), &window);
    return POINT{window.left + c.position().x + c.size().x / 2, window.top + c.position().y + c.size().y / 2};
  }
  // The columns of the field where `colour` shows, as [first, last].
  std::pair<int, int> selection_columns(uint32_t colour = kSelection) {
    ht::DibTarget target(200, 120);
    CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{200, 120});
    spin_->paint(canvas, {0, 0}, {200, 120});
    canvas.reset();
    int first = -1, last = -1;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x)
        if (target.at(x, y) == colour) {
          if (first < 0 || x < first) first = x;
          last = std::max(last, x);
        }
    return {first, last};
  }
  int field_middle() const {
    const ControlNumericField& f = spin_->field();
    return f.position().x + f.size().x / 2;
  }

  Properties properties_;
  Journal journal_;
  std::unique_ptr<SpinForm> form_;
  std::unique_ptr<ControlActionButton> after_;
  std::unique_ptr<ControlSpin> spin_;
};

TEST_F(SpinTest, SteppingWrapsAroundTheRangeAndTellsTheFormOnceAsTheSpin) {
  const struct {
    int32_t minimum, maximum, value, delta, expected;
  } table[] = {
      {1, 12, 12, +1, 1},
      {1, 12, 1, -1, 12},
      {1, 12, 5, +1, 6},
      {0, 59, 0, -1, 59},
      {-5, 5, -5, -1, 5},
      // The whole 32-bit span: no overflow on the way round.
      {INT32_MIN, INT32_MAX, INT32_MAX, +1, INT32_MIN},
      {INT32_MIN, INT32_MAX, INT32_MIN, -1, INT32_MAX},
  };
  for (const auto& row : table) {
    ControlSpin& spin = make(row.minimum, row.maximum, row.value);
    spin.field().step(row.delta);
    EXPECT_EQ(spin.get_value(), row.expected) << row.minimum << ".." << row.maximum << " from " << row.value;
    EXPECT_EQ(journal_, (Journal{"form: change spinGap"}));
  }
}

TEST_F(SpinTest, AMaximumBelowTheMinimumLeavesTheOneValueOfTheMinimum) {
  ControlSpin& spin = make(5, 2, 0);
  EXPECT_EQ(spin.field().maximum(), 5);
  EXPECT_EQ(spin.get_value(), 5);
  spin.field().step(+1);
  spin.field().step(-1);
  spin.on_focus_in();
  spin.field().type_digit(7);
  spin.set_value(9);
  EXPECT_EQ(spin.get_value(), 5);
  EXPECT_TRUE(journal_.empty());
}

TEST_F(SpinTest, TypedDigitsReplaceTheNumbersOwnDigitsAndAreLimitedToTheRange) {
  const struct {
    int32_t minimum, maximum, value;
    const char* keys;
    int32_t expected;
    int32_t next_position;
    size_t changes;
  } table[] = {
      {0, 59, 0, "35", 35, 0, 2},   // two digits, then back to the first
      {0, 59, 0, "357", 59, 1, 3},  // the first digit again: 75, limited
      {0, 20, 7, "9", 20, 1, 1},    // 97, limited
      {0, 9, 3, "5", 5, 0, 1},      // one digit: the typed digit is the value
      {0, 9, 3, "58", 8, 0, 2},
      {10, 12, 10, "0", 10, 1, 0},              // 00 is below the range: no change
      {0, 150, 42, "1", 142, 1, 1},             // three digits: 042 becomes 142
      {0, INT32_MAX, 5, "9", INT32_MAX, 1, 1},  // 9000000005 does not fit 32 bits
      {-9, 0, -5, "3", 0, 0, 1},                // no positive maximum: one digit, limited
  };
  for (const auto& row : table) {
    ControlSpin& spin = make(row.minimum, row.maximum, row.value);
    spin.field().type_digit(1);  // before the first focus: nothing
    EXPECT_EQ(spin.get_value(), row.value);
    spin.set_focus();
    journal_.clear();
    for (const char* k = row.keys; *k; ++k) EXPECT_TRUE(spin.on_key_down(static_cast<KeyCode>(kKey0 + (*k - '0'))));
    EXPECT_EQ(spin.get_value(), row.expected) << row.maximum << " " << row.keys;
    EXPECT_EQ(spin.field().typing_position(), row.next_position) << row.maximum << " " << row.keys;
    EXPECT_EQ(journal_, Journal(row.changes, "form: change spinGap")) << row.maximum << " " << row.keys;
  }
}

TEST_F(SpinTest, TheButtonsStepWhenTappedAndTheirClicksStayInside) {
  ControlSpin& spin = make(1, 12, 12);
  const POINT more = centre(spin.button_increase());
  const POINT less = centre(spin.button_decrease());
  ht::tap(more.x, more.y);
  ht::run_until_idle();
  EXPECT_EQ(spin.get_value(), 1);
  ht::tap(less.x, less.y);
  ht::tap(less.x, less.y);
  ht::run_until_idle();
  EXPECT_EQ(spin.get_value(), 11);
  EXPECT_EQ(journal_, (Journal{"form: change spinGap", "form: change spinGap", "form: change spinGap"}));
  EXPECT_FALSE(spin.button_increase().wants_focus());
  EXPECT_FALSE(spin.button_decrease().wants_focus());
  // A skin reload keeps the value and leaves the buttons out of the focus order.
  spin.load_properties();
  EXPECT_EQ(spin.get_value(), 11);
  EXPECT_FALSE(spin.button_increase().wants_focus());
  EXPECT_FALSE(spin.button_decrease().wants_focus());
  ht::tap(more.x, more.y);
  ht::run_until_idle();
  EXPECT_EQ(spin.get_value(), 12);
}

TEST_F(SpinTest, LeftAndRightStepAndTravelOnSoTheFormStillMovesItsFocus) {
  ControlSpin& spin = make(0, 59, 10);
  spin.set_focus();
  ht::run_until_idle();
  ht::press_key(nullptr, VK_LEFT);
  ht::press_key(nullptr, VK_RIGHT);
  ht::press_key(nullptr, VK_RIGHT);
  gallery_test::pump_input();
  EXPECT_EQ(spin.get_value(), 11);
  EXPECT_EQ(journal_.size(), 3u);
  // Left is not the spin's to keep: its container has nothing to do with it either.
  EXPECT_FALSE(spin.on_key_down(kKeyLeft));
  // Down goes on to the form, which moves its focus past the spin.
  ht::press_key(nullptr, VK_DOWN);
  gallery_test::pump_input();
  EXPECT_TRUE(after_->is_focused());
}

TEST_F(SpinTest, SetValueLimitsAndTellsNobody) {
  ControlSpin& spin = make(0, 50, 0);
  spin.set_value(100);
  EXPECT_EQ(spin.get_value(), 50);
  EXPECT_EQ(narrow(spin.field().two_digit_text()), "50");
  spin.set_value(-3);
  EXPECT_EQ(spin.get_value(), 0);
  EXPECT_EQ(narrow(spin.field().two_digit_text()), "00");
  spin.set_value(7);
  EXPECT_EQ(narrow(spin.field().two_digit_text()), "07");
  EXPECT_TRUE(journal_.empty());
}

TEST_F(SpinTest, TheFocusedFieldMarksTheDigitTheNextKeyReplaces) {
  // Unfocused: no mark.
  ControlSpin& two = make(0, 59, 7);
  EXPECT_EQ(selection_columns().first, -1);
  two.set_focus();
  ht::run_until_idle();
  auto marked = selection_columns();
  ASSERT_GE(marked.first, 0);
  EXPECT_LT(marked.second, field_middle());  // the tens
  two.on_key_down(static_cast<KeyCode>(kKey0 + 3));
  marked = selection_columns();
  EXPECT_GE(marked.first, field_middle() - 1);  // then the units
  // A one-digit maximum: the units, always.
  ControlSpin& one = make(0, 9, 3);
  one.set_focus();
  ht::run_until_idle();
  marked = selection_columns();
  ASSERT_GE(marked.first, 0);
  EXPECT_GE(marked.first, field_middle() - 1);
}

TEST_F(SpinTest, WithoutItsOwnFocusedColourTheTypedDigitTakesTheSelectionColour) {
  constexpr uint32_t kRed = 0xC02020;      // "Selection"
  constexpr uint32_t kOutline = 0x587088;  // gal_field's edge
  ControlSpin& spin = make(0, 59, 88, u"spinPlain");
  const ControlNumericField& field = spin.field();
  auto edge = [&] {
    ht::DibTarget target(200, 120);
    CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{200, 120});
    spin.paint(canvas, {0, 0}, {200, 120});
    canvas.reset();
    return target.at(field.position().x + 3, field.position().y);
  };
  EXPECT_EQ(edge(), kOutline);
  EXPECT_EQ(selection_columns(kRed).first, -1);  // unfocused: all in the normal colour
  spin.set_focus();
  ht::run_until_idle();
  EXPECT_EQ(edge(), kOutline);  // "NormalFocused" defaults to "Normal"
  auto red = selection_columns(kRed);
  ASSERT_GE(red.first, 0);
  EXPECT_LT(red.second, field_middle());
  spin.on_key_down(static_cast<KeyCode>(kKey0 + 5));
  red = selection_columns(kRed);
  ASSERT_GE(red.first, 0);
  EXPECT_GE(red.first, field_middle() - 1);
}

// Typing a number on the device's keys: a Pocket PC's keys reach the form with their
// characters through its pump, a Smartphone's as key-downs.
class SpinTypingTest : public SpinTest, public ::testing::WithParamInterface<const char*> {
 protected:
  SpinTypingTest() : SpinTest(GetParam()) {}
};

TEST_P(SpinTypingTest, DigitsTypedOnTheKeysReachTheFocusedSpin) {
  ControlSpin& spin = make(0, 59, 0);
  spin.set_focus();
  ht::run_until_idle();
  journal_.clear();
  ht::press_key(nullptr, '3');
  ht::press_key(nullptr, '5');
  gallery_test::pump_input();
  EXPECT_EQ(spin.get_value(), 35);
  EXPECT_EQ(journal_, (Journal{"form: change spinGap", "form: change spinGap"}));
}

INSTANTIATE_TEST_SUITE_P(Devices, SpinTypingTest,
                         ::testing::Values(kPocketPc,
                                           "platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "PocketPc" : "Smartphone");
                         });

}  // namespace
