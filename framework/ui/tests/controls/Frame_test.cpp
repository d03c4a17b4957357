// The frame control: lines built by wrapping at the skin's font, the text's extent, and the
// text painted in its box with alignment, borders, clipping and the ellipsis, compared with the
// same font drawing the expected pieces by hand.
#include "support/ButtonTestSupport.h"

#include <ui/controls/ControlFrame.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using form_test::narrow;
namespace ht = halvane_testing;

const Color kBlack{0, 0, 0, 255};

class FrameTest : public button_test::ButtonsFixture {
 protected:
  void SetUp() override {
    ButtonsFixture::SetUp();
    form_ = std::make_unique<form_test::TestForm>(properties_, u"FormFrames", &journal_);
  }
  void TearDown() override {
    form_.reset();
    ButtonsFixture::TearDown();
  }
  // Pixels where the frame's painting and the expected drawing differ; at least some ink is
  // required of both, so that an empty picture never passes.
  int differences(ControlFrame& frame, const std::function<void(CanvasHolder&)>& expected) {
    button_test::paint(frame, painted_);
    wanted_.fill(0xFFFFFF);
    {
      CanvasHolder canvas = std::make_unique<Canvas>(wanted_.dc(), Point{0, 0}, Point{200, 200});
      expected(canvas);
    }
    EXPECT_GT(painted_.ink().right, 0);
    EXPECT_GT(wanted_.ink().right, 0);
    int count = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) count += painted_.at(x, y) != wanted_.at(x, y);
    return count;
  }
  FontHandle font() { return properties_.get_font(u"FormFrames", u"frmWrap", u"Normal", FontHandle()); }

  std::unique_ptr<form_test::TestForm> form_;
  ht::DibTarget painted_{200, 200};
  ht::DibTarget wanted_{200, 200};
};

TEST_F(FrameTest, WrappingBreaksAtBlanksLineFeedsAndWrittenMarks) {
  ControlFrame frame(*form_, u"frmWrap", Control::kKindNamed);
  // 100 wide less 5 on each side: the first word fits, both do not.
  ASSERT_LE(font().measure(u"Programs").x, 90);
  ASSERT_GT(font().measure(u"Programs Documents").x, 90);
  ASSERT_GT(font().measure(u"Supercalifragilistic").x, 90);
  const struct {
    const char16_t* text;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"Programs Documents", {u"Programs", u"Documents"}},
      {u"Programs\tDocuments", {u"Programs", u"Documents"}},
      {u"Go to\nMenu", {u"Go to", u"Menu"}},
      {u"Go\\nMenu", {u"Go", u"Menu"}},
      {u"Go\\n\\nMenu", {u"Go", u"", u"Menu"}},
      {u"Ends\n", {u"Ends", u""}},
      {u"", {u""}},
      // No break point: the word stays whole.
      {u"Supercalifragilistic", {u"Supercalifragilistic"}},
      {u"Supercalifragilistic Go", {u"Supercalifragilistic", u"Go"}},
      {u"Go Supercalifragilistic", {u"Go", u"Supercalifragilistic"}},
  };
  for (const auto& c : cases) {
    frame.set_text(c.text);
    EXPECT_EQ(frame.lines(), c.lines) << narrow(c.text);
  }
  // A wider frame needs fewer lines.
  frame.set_text(u"Programs Documents");
  frame.set_rect(frame.position(), {200, 60});
  EXPECT_EQ(frame.lines(), std::vector<std::u16string>{u"Programs Documents"});
}

TEST_F(FrameTest, WithoutWrapTheTextIsOneLineAndAutoSizeMeasuresIt) {
  ControlFrame plain(*form_, u"frmPlain", Control::kKindNamed);
  plain.set_text(u"Go\nMenu");
  EXPECT_EQ(plain.lines(), std::vector<std::u16string>{u"Go\nMenu"});
  // Without AutoSize only the borders count, and the design size is the skin's.
  EXPECT_EQ(plain.text_extent(), (Point{0, 0}));
  EXPECT_EQ(plain.get_design_size(), (Point{100, 20}));

  ControlFrame sized(*form_, u"frmAuto", Control::kKindNamed);
  sized.set_text(u"Go\nMenu");
  const Point two_lines = font().measure(u"Go\nMenu");
  ASSERT_GT(two_lines.y, font().measure(u"Go").y);
  EXPECT_EQ(sized.text_extent(), (Point{two_lines.x + 6, two_lines.y + 8}));
  EXPECT_EQ(sized.get_design_size(), sized.text_extent());
  // An empty text is one empty line: no width, one line high.
  sized.set_text(u"");
  EXPECT_EQ(sized.get_design_size(), (Point{10, font().measure(u"").y + 8}));
}

TEST_F(FrameTest, OneLineIsAlignedInItsBoxAndCentredIntoTheSmallerBorder) {
  ControlFrame frame(*form_, u"frmBorders", Control::kKindNamed);
  frame.set_text(u"Middle");
  // Borders 2 above and 6 below: the centring box runs from the top to 4 above the bottom.
  EXPECT_EQ(differences(frame,
                        [&](CanvasHolder& c) {
                          font().draw_text(c, kBlack, u"Middle", {104, 30}, {92, 36}, 0, 1);
                        }),
            0);
}

TEST_F(FrameTest, LinesThatDoNotFitAreLeftOutOrMarkedWithAnEllipsis) {
  ControlFrame cut(*form_, u"frmCut", Control::kKindNamed);
  const int h = font().measure(u"One").y;
  // The second line starts inside the frame but does not end there.
  ASSERT_GT(2 * h, 30);
  ASSERT_LE(h + 6, 30);
  cut.set_text(u"One\nTwo");
  EXPECT_EQ(differences(cut,
                        [&](CanvasHolder& c) {
                          push_clip(c, {100, 0}, {60, 30});
                          font().draw_text_ellipsis(c, kBlack, u"One", {100, 0}, {60, h}, 0, 0);
                          font().draw_text(c, kBlack, u"\u2026", {100, h}, {60, h}, 0, 0);
                          pop_clip(c);
                        }),
            0);
  // A single word too wide for the frame is cut.
  cut.set_text(u"Supercalifragilistic");
  EXPECT_EQ(cut.lines().size(), 1u);
  EXPECT_EQ(differences(cut,
                        [&](CanvasHolder& c) {
                          font().draw_text_ellipsis(c, kBlack, u"Supercalifragilistic", {100, 0}, {60, 30}, 0, 0);
                        }),
            0);
}

TEST_F(FrameTest, ABlockOfLinesIsCentredWithItsEmptyLastLine) {
  ControlFrame frame(*form_, u"frmWrap", Control::kKindNamed);
  frame.set_text(u"Ends\n");
  const int h = font().measure(u"Ends").y;
  const int d = (60 - 2 * h) / 2;
  EXPECT_EQ(differences(frame,
                        [&](CanvasHolder& c) {
                          font().draw_text(c, kBlack, u"Ends", {5, 30 + d}, {90, h}, 1, 0);
                        }),
            0);
}

TEST_F(FrameTest, ADisabledFrameWritesInItsDisabledColour) {
  ControlFrame frame(*form_, u"frmPlain", Control::kKindNamed);
  frame.set_text(u"Grey");
  frame.set_enabled(false);
  EXPECT_EQ(differences(frame,
                        [&](CanvasHolder& c) {
                          font().draw_text(c, Color{128, 128, 128, 255}, u"Grey", {0, 0}, {100, 20}, 1, 1);
                        }),
            0);
  ControlFrame back(*form_, u"frmBack", Control::kKindNamed);
  button_test::paint(back, painted_);
  EXPECT_EQ(painted_.at(100, 110), button_test::kNormal);
  EXPECT_EQ(painted_.at(139, 129), button_test::kNormal);
  EXPECT_EQ(painted_.at(140, 130), 0xFFFFFFu);
}

TEST_F(FrameTest, AlignmentNamesAreExactAndTheSameTextChangesNothing) {
  ControlFrame mixed(*form_, u"frmMixed", Control::kKindNamed);
  EXPECT_EQ(mixed.h_alignment(), 1);
  EXPECT_EQ(mixed.v_alignment(), 1);
  EXPECT_EQ(mixed.get_text(), u"Mixed");
  ht::run_until_idle();
  const int before = form_->invalidations;
  mixed.set_text(u"Mixed");
  EXPECT_EQ(form_->invalidations, before);
  mixed.set_text(u"Other");
  EXPECT_GT(form_->invalidations, before);
}

TEST_F(FrameTest, AFrameIsNeverFocusedNorUnderThePointer) {
  ControlFrame frame(*form_, u"frmPlain", Control::kKindNamed);
  EXPECT_FALSE(frame.wants_focus());
  EXPECT_FALSE(frame.contains_point({5, 5}));
  ht::stylus_move(5, 5);
  ht::tap(5, 5);
  ht::run_until_idle();
  EXPECT_EQ(form_->get_hovered(), nullptr);
  EXPECT_EQ(form_->get_focused(), nullptr);
}

}  // namespace
