// The picture control: shrunk to fit with its proportions, never enlarged, aligned by the
// skin's names, and never focused or hit.
#include "support/ButtonTestSupport.h"

#include <ui/controls/ControlPicture.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

namespace {

namespace ht = halvane_testing;

// The first two are the colours expected at the left and right ends of the wide picture, so a test
// can tell shrinking from cropping.
constexpr uint32_t kRed = 0xE02020;
constexpr uint32_t kGreen = 0x20E020;
constexpr uint32_t kStamp = 0x8020C0;
constexpr uint32_t kWhite = 0xFFFFFF;

// Calls fit_picture directly, without a form or skin. In h and v, 0 keeps the near edge, 1 centres
// and 2 takes the far edge: a 20 x 20 picture in 100 x 60 with 2, 2 lands at 100 - 20 = 80 and 60
// - 20 = 40. A picture with either side zero gives an empty result at the origin, not a centred
// one.
TEST(FitPicture, ShrinksKeepingProportionsNeverEnlargesAndAligns) {
  const struct {
    Point picture, size;
    int32_t h, v;
    Point at, drawn;
  } cases[] = {
      // min(0.4, 0.8) = 0.4: 40 x 20, centred 10 below the top.
      {{100, 50}, {40, 40}, 1, 1, {0, 10}, {40, 20}},
      {{20, 20}, {100, 60}, 2, 2, {80, 40}, {20, 20}},
      {{20, 20}, {100, 60}, 0, 0, {0, 0}, {20, 20}},
      {{20, 20}, {100, 60}, 1, 1, {40, 20}, {20, 20}},
      // Truncated: 30 x 7.5 becomes 30 x 7, and the half of 33 is 16.
      {{40, 10}, {30, 40}, 1, 1, {0, 16}, {30, 7}},
      {{0, 0}, {40, 40}, 1, 1, {0, 0}, {0, 0}},
      {{10, 0}, {40, 40}, 1, 1, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    Point at, drawn;
    fit_picture(c.picture, {0, 0}, c.size, c.h, c.v, at, drawn);
    EXPECT_EQ(at, c.at) << c.picture.x << "x" << c.picture.y << " in " << c.size.x << "x" << c.size.y;
    EXPECT_EQ(drawn, c.drawn) << c.picture.x << "x" << c.picture.y << " in " << c.size.x << "x" << c.size.y;
  }
}

class PictureTest : public button_test::ButtonsFixture {
 protected:
  void SetUp() override {
    ButtonsFixture::SetUp();
    form_ = std::make_unique<form_test::TestForm>(properties_, u"FormPictures", &journal_);
    form_->set_active(true);
  }
  // The form was built on the fixture's properties and journal, so it goes before the base tears
  // down.
  void TearDown() override {
    form_.reset();
    ButtonsFixture::TearDown();
  }
  std::unique_ptr<form_test::TestForm> form_;
  // Pixels are read at form coordinates, so the target must reach past the lowest picture, which
  // starts at row 160.
  ht::DibTarget target_{200, 200};
};

TEST_F(PictureTest, EachPictureIsDrawnWhereItsAlignmentPutsIt) {
  ControlPicture shrunk(*form_, u"picShrunk", Control::kKindNamed);
  ControlPicture corner(*form_, u"picCorner", Control::kKindNamed);
  ControlPicture top_left(*form_, u"picTopLeft", Control::kKindNamed);
  ControlPicture odd(*form_, u"picOdd", Control::kKindNamed);
  // The right and bottom edges are exclusive: 10 to 50 is 40 columns.
  const struct {
    ControlPicture* picture;
    RECT drawn;
    uint32_t left_colour, right_colour;
  } cases[] = {
      // 100 x 50 squeezed into 40 x 20, 10 below the control's top; both halves still show.
      {&shrunk, {10, 20, 50, 40}, kRed, kGreen},
      {&corner, {140, 50, 160, 70}, kStamp, kStamp},
      {&top_left, {10, 80, 30, 100}, kStamp, kStamp},
      // "left" is no name of the table: centred.
      {&odd, {140, 100, 160, 120}, kStamp, kStamp},
  };
  for (const auto& c : cases) {
    // One control is painted at a time, so the ink's bounds belong to that picture alone.
    button_test::paint(*c.picture, target_);
    const RECT ink = target_.ink();
    EXPECT_EQ(ink.left, c.drawn.left) << form_test::narrow(c.picture->name());
    EXPECT_EQ(ink.top, c.drawn.top) << form_test::narrow(c.picture->name());
    EXPECT_EQ(ink.right, c.drawn.right) << form_test::narrow(c.picture->name());
    EXPECT_EQ(ink.bottom, c.drawn.bottom) << form_test::narrow(c.picture->name());
    EXPECT_EQ(target_.at(c.drawn.left, c.drawn.top), c.left_colour) << form_test::narrow(c.picture->name());
    // Had the wide picture been cut to 40 x 20 instead of shrunk, this corner would still be red.
    EXPECT_EQ(target_.at(c.drawn.right - 1, c.drawn.bottom - 1), c.right_colour)
        << form_test::narrow(c.picture->name());
  }
}

TEST_F(PictureTest, AMissingPictureDrawsNothingAndARunTimePictureReplacesIt) {
  ControlPicture missing(*form_, u"picMissing", Control::kKindNamed);
  button_test::paint(missing, target_);
  // A right edge of 0 means no ink at all; a left edge of 0 could also come from ink in the first
  // column.
  EXPECT_EQ(target_.ink().right, 0);

  ControlPicture stamp(*form_, u"picTopLeft", Control::kKindNamed);
  // Pending work is finished before the count is taken, so the increase below comes from
  // set_picture.
  ht::run_until_idle();
  const int before = form_->invalidations;
  missing.set_picture(stamp.picture());
  EXPECT_GT(form_->invalidations, before);
  button_test::paint(missing, target_);
  const RECT ink = target_.ink();
  EXPECT_EQ(ink.left, 20);
  EXPECT_EQ(ink.top, 160);
  EXPECT_EQ(target_.at(20, 160), kStamp);
}

TEST_F(PictureTest, APictureIsNeverFocusedNorHitAndDrawsNoButtonLook) {
  ControlPicture picture(*form_, u"picTopLeft", Control::kKindNamed);
  EXPECT_FALSE(picture.wants_focus());
  // The point lies inside the drawn stamp, 10 to 30 by 80 to 100, so the refusal is not a matter
  // of missing the picture.
  EXPECT_FALSE(picture.contains_point({15, 85}));
  ht::stylus_move(15, 85);
  ht::tap(15, 85);
  // The key is handed straight to the control, since without the focus the form would have no
  // reason to pass it on.
  picture.on_key_down(kKeyEnter);
  ht::run_until_idle();
  EXPECT_EQ(form_->get_hovered(), nullptr);
  EXPECT_EQ(form_->get_focused(), nullptr);
  for (const auto& line : journal_) EXPECT_EQ(line.find("click"), std::string::npos) << line;
}

}  // namespace
