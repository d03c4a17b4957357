// Scroll bars and the scroll view on a Pocket PC form, driven with the stand-in's stylus and
// its manual clock: the clamp, the layout of the five parts, arrows, page areas, the thumb,
// auto-repeat and where it stops, and the view's arithmetic.
#include "support/FormTestSupport.h"

#include <ui/controls/ControlScrollBar.h>
#include <ui/controls/ControlScrollView.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using form_test::Journal;
using form_test::narrow;
namespace ht = halvane_testing;

// Notes the scroll events that reach the form, with the sender's position.
class ScrollForm : public form_test::TestForm {
 public:
  ScrollForm(Properties& properties, Journal* journal)
      : TestForm(properties, u"FormScroll", journal), journal_(journal) {}
  void on_scroll(Control* sender) override {
    auto* bar = dynamic_cast<ControlScrollBar*>(sender);
    journal_->push_back("form: scroll " + narrow(sender->name()) + " " +
                        (bar ? std::to_string(bar->get_position()) : std::string("?")));
  }

 private:
  Journal* journal_;
};

class ScrollTest : public skin_test::SkinFixture {
 protected:
  ScrollTest() : SkinFixture("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n") {}
  void SetUp() override {
    SkinFixture::SetUp();
    using skin_test::solid_bmp;
    dev_.write_file("\\skins\\arrow.bmp", solid_bmp(4, 4, 0x404040));
    dev_.write_file("\\skins\\arrowpressed.bmp", solid_bmp(4, 4, 0x000000));
    dev_.write_file("\\skins\\page.bmp", solid_bmp(4, 4, 0xC0C0C0));
    dev_.write_file("\\skins\\thumb.bmp", solid_bmp(8, 12, 0x2060C0));
    dev_.write_file("\\skins\\hthumb.bmp", solid_bmp(12, 8, 0x2060C0));
    ASSERT_TRUE(properties_.load(install("scroll"), u"", {240, 320}, {240, 294}));
    ht::use_manual_clock(1000);
    form_ = std::make_unique<ScrollForm>(properties_, &journal_);
    form_->set_active(true);
  }
  void TearDown() override {
    form_.reset();
    ht::use_real_clock();
    SkinFixture::TearDown();
  }
  std::unique_ptr<ControlScrollBar> vertical(int32_t minimum, int32_t maximum, int32_t page, int32_t position) {
    auto bar = std::make_unique<ControlScrollBar>(*form_, u"sbVertical", Control::kKindNamed);
    bar->set_range(minimum, maximum);
    bar->set_page(page);
    bar->set_position(position);
    journal_.clear();
    return bar;
  }
  // The position after each of `ticks` steps of 100 ms.
  std::vector<int32_t> positions_over(const ControlScrollBar& bar, int ticks) {
    std::vector<int32_t> seen;
    for (int i = 0; i < ticks; ++i) {
      ht::advance_clock(100);
      ht::run_until_idle();
      seen.push_back(bar.get_position());
    }
    return seen;
  }
  size_t clicks() const {
    return std::count_if(journal_.begin(), journal_.end(),
                         [](const std::string& e) { return e.rfind("form: click", 0) == 0; });
  }

  Properties properties_;
  Journal journal_;
  std::unique_ptr<ScrollForm> form_;
};

TEST_F(ScrollTest, EveryChangeKeepsTheRangePageAndPositionConsistent) {
  auto bar = vertical(0, 10, 4, 0);
  struct Step {
    const char* what;
    int32_t minimum, maximum, page, position;  // what to set; -999 leaves it
    int32_t want_maximum, want_page, want_position;
  } steps[] = {
      {"above the end", -999, -999, -999, 100, 10, 4, 6}, {"below the start", -999, -999, -999, -3, 10, 4, 0},
      {"range backwards", 5, 2, -999, -999, 5, 0, 5},     {"page beyond the range", 0, 10, 20, 7, 10, 10, 0},
      {"negative page", -999, -999, -5, 3, 10, 0, 3},
  };
  for (const auto& s : steps) {
    if (s.minimum != -999) bar->set_range(s.minimum, s.maximum);
    if (s.page != -999) bar->set_page(s.page);
    if (s.position != -999) bar->set_position(s.position);
    EXPECT_EQ(bar->get_maximum(), s.want_maximum) << s.what;
    EXPECT_EQ(bar->get_page(), s.want_page) << s.what;
    EXPECT_EQ(bar->get_position(), s.want_position) << s.what;
  }
  // Extreme ranges neither overflow nor leave the range.
  bar->set_range(INT32_MIN, INT32_MAX);
  bar->set_page(INT32_MAX);
  bar->set_position(INT32_MAX);
  EXPECT_EQ(bar->get_position(), 0);
  bar->set_page(1);
  bar->set_position(INT32_MAX);
  EXPECT_EQ(bar->get_position(), INT32_MAX - 1);
  bar->step_from(bar->button_max());
  EXPECT_EQ(bar->get_position(), INT32_MAX - 1);
}

TEST_F(ScrollTest, ThePartsAreLaidOutAlongTheBarWithTheThumbShowingThePage) {
  // 100 high, 16-high arrows, a thumb of 4 + 4 border rows; range 0 ... 100, page 25, at 50.
  auto bar = vertical(0, 100, 25, 50);
  EXPECT_EQ(bar->button_min().position(), (Point{10, 10}));
  EXPECT_EQ(bar->button_min().size(), (Point{16, 16}));
  EXPECT_EQ(bar->space_before().position(), (Point{10, 26}));
  EXPECT_EQ(bar->space_before().size(), (Point{16, 30}));
  EXPECT_EQ(bar->thumb().position(), (Point{10, 56}));
  EXPECT_EQ(bar->thumb().size(), (Point{16, 23}));
  EXPECT_EQ(bar->space_after().position(), (Point{10, 79}));
  EXPECT_EQ(bar->space_after().size(), (Point{16, 15}));
  EXPECT_EQ(bar->button_max().position(), (Point{10, 94}));

  // The same across a horizontal bar: 100 wide, 12-wide arrows, 4 + 4 border columns.
  ControlScrollBar across(*form_, u"sbHorizontal", Control::kKindNamed);
  across.set_range(0, 100);
  across.set_page(25);
  across.set_position(50);
  EXPECT_EQ(across.thumb().position(), (Point{86, 180}));
  EXPECT_EQ(across.thumb().size(), (Point{25, 12}));
  EXPECT_EQ(across.space_after().position(), (Point{111, 180}));
  EXPECT_EQ(across.button_max().position(), (Point{128, 180}));

  // A page as large as the range: the thumb fills the track.
  bar->set_page(200);
  EXPECT_EQ(bar->thumb().position(), (Point{10, 26}));
  EXPECT_EQ(bar->thumb().size(), (Point{16, 68}));
  EXPECT_EQ(bar->space_before().size().y, 0);
  EXPECT_EQ(bar->space_after().size().y, 0);

  // No length: every part at the origin, the page areas empty.
  bar->set_rect({10, 10}, {16, 0});
  for (ControlScrollButton* part : {&bar->button_min(), &bar->button_max(), &bar->thumb()}) {
    EXPECT_EQ(part->position(), (Point{0, 0}));
  }
  EXPECT_EQ(bar->space_before().size(), (Point{0, 0}));
  EXPECT_EQ(bar->space_after().size(), (Point{0, 0}));
}

TEST_F(ScrollTest, ArrowsStepByOneAndPageAreasByAPageWithoutClicking) {
  auto bar = vertical(0, 100, 25, 50);
  struct Tap {
    const char* what;
    Point at;
    int32_t position;
  } taps[] = {
      {"increment arrow", {18, 100}, 51},
      {"decrement arrow", {18, 15}, 50},
      {"page area after the thumb", {18, 85}, 75},
      {"page area before the thumb", {18, 40}, 50},
      {"the thumb", {18, 60}, 50},
  };
  for (const auto& t : taps) {
    ht::tap(t.at.x, t.at.y);
    ht::run_until_idle();
    EXPECT_EQ(bar->get_position(), t.position) << t.what;
  }
  EXPECT_EQ(journal_, (Journal{"form: scroll sbVertical 51", "form: scroll sbVertical 50", "form: scroll sbVertical 75",
                               "form: scroll sbVertical 50"}));
  EXPECT_EQ(clicks(), 0u);
  // At the end nothing moves and nothing is announced.
  bar->set_position(75);
  journal_.clear();
  ht::tap(18, 100);
  ht::run_until_idle();
  EXPECT_TRUE(journal_.empty());
}

TEST_F(ScrollTest, HoldingAnArrowRepeatsEveryTenthAfterSixTenthsUntilReleased) {
  auto bar = vertical(0, 100, 10, 0);
  ht::stylus_down(18, 100);
  ht::run_until_idle();
  EXPECT_EQ(bar->get_position(), 1);
  EXPECT_EQ(positions_over(*bar, 8), (std::vector<int32_t>{1, 1, 1, 1, 1, 2, 3, 4}));
  ht::stylus_up(18, 100);
  ht::run_until_idle();
  EXPECT_EQ(positions_over(*bar, 5), (std::vector<int32_t>{4, 4, 4, 4, 4}));
  EXPECT_EQ(clicks(), 0u);

  // Held at the end it keeps pressing without moving on.
  bar->set_position(89);
  ht::stylus_down(18, 100);
  ht::run_until_idle();
  EXPECT_EQ(positions_over(*bar, 10).back(), 90);
  EXPECT_TRUE(bar->button_max().is_pressed());
  ht::stylus_up(18, 100);
  ht::run_until_idle();
}

TEST_F(ScrollTest, HoldingAPageAreaStopsWhenTheThumbReachesTheStylus) {
  // Track 26 ... 94, travel 60; the stylus held at y 60 below the thumb.
  auto bar = vertical(0, 100, 10, 0);
  ht::stylus_down(18, 60);
  ht::run_until_idle();
  EXPECT_EQ(bar->get_position(), 10);
  EXPECT_EQ(positions_over(*bar, 12), (std::vector<int32_t>{10, 10, 10, 10, 10, 20, 30, 40, 40, 40, 40, 40}));
  // The thumb lies under the stylus and the area is still held.
  EXPECT_TRUE(bar->thumb().Control::contains_point({18, 60}));
  EXPECT_TRUE(bar->space_after().is_pressed());
  ht::stylus_up(18, 60);
  ht::run_until_idle();

  // From below, the area before the thumb does the same.
  bar->set_position(90);
  ht::stylus_down(18, 40);
  ht::run_until_idle();
  EXPECT_EQ(bar->get_position(), 80);
  const std::vector<int32_t> seen = positions_over(*bar, 15);
  EXPECT_TRUE(bar->thumb().Control::contains_point({18, 40}));
  EXPECT_EQ(seen.back(), seen[seen.size() - 4]);
  EXPECT_GT(seen.back(), 0);
  ht::stylus_up(18, 40);
  ht::run_until_idle();
}

TEST_F(ScrollTest, DraggingTheThumbFollowsTheStylusWithinTheRange) {
  auto bar = vertical(0, 100, 25, 0);
  ASSERT_EQ(bar->thumb().position(), (Point{10, 26}));
  // Grabbed 4 rows below its top: the top follows the stylus less 4.
  ht::stylus_down(18, 30);
  ht::run_until_idle();
  EXPECT_EQ(bar->get_position(), 0);
  struct Move {
    int y;
    int32_t position;
  } moves[] = {{60, 50}, {45, 25}, {199, 75}, {0, 0}, {90, 75}};
  for (const auto& m : moves) {
    ht::stylus_move(18, m.y);
    ht::run_until_idle();
    EXPECT_EQ(bar->get_position(), m.position) << m.y;
  }
  ht::stylus_up(18, 90);
  ht::run_until_idle();
  EXPECT_EQ(bar->get_position(), 75);
  EXPECT_EQ(clicks(), 0u);
  // A move without a press drags nothing.
  ht::stylus_move(18, 30);
  ht::run_until_idle();
  EXPECT_EQ(bar->get_position(), 75);
}

TEST_F(ScrollTest, RangeValuesInTheSkinAreReportedAndNotRead) {
  ControlScrollBar bar(*form_, u"sbRanged", Control::kKindNamed);
  EXPECT_EQ(bar.get_maximum(), 0);
  EXPECT_EQ(bar.get_page(), 0);
  ASSERT_EQ(form_->boxes.size(), 3u);
  const char16_t* names[] = {u"Min", u"Max", u"Page"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(form_->boxes[i].first, u"Unsupported");
    EXPECT_NE(form_->boxes[i].second.find(u"Count Property {" + std::u16string(names[i]) + u"}"), std::u16string::npos);
  }
  EXPECT_TRUE(bar.is_vertical());
  EXPECT_FALSE(bar.thumb().wants_focus());
}

TEST_F(ScrollTest, TheViewShowsOnlyTheBarsItsContentNeeds) {
  ControlScrollView view(*form_, u"svView", Control::kKindNamed);
  form_test::Probe content(*form_, u"content", nullptr, Control::kKindCode);
  // At (60, 10), 120 x 100; insets 2 and 3: a view of 115 x 95 at (62, 12). A vertical bar takes
  // 1 + 10 + 1 across, a horizontal one 1 + 8 + 1.
  struct Case {
    const char* what;
    Point content;
    Point view;
    bool vertical, horizontal;
  } cases[] = {
      {"fits", {100, 90}, {115, 95}, false, false},
      {"fits exactly", {115, 95}, {115, 95}, false, false},
      {"taller", {100, 200}, {103, 95}, true, false},
      {"taller, then too wide beside the bar", {110, 100}, {103, 85}, true, true},
      {"as tall but wider: the horizontal bar makes it taller", {200, 95}, {103, 85}, true, true},
      {"wider only", {200, 80}, {115, 85}, false, true},
  };
  for (const auto& c : cases) {
    view.layout_view(content, c.content);
    EXPECT_EQ(view.view_position(), (Point{62, 12})) << c.what;
    EXPECT_EQ(view.view_size(), c.view) << c.what;
    EXPECT_EQ(content.position(), (Point{62, 12})) << c.what;
    EXPECT_EQ(content.size(), c.view) << c.what;
    EXPECT_EQ(view.vertical_bar().is_visible(), c.vertical) << c.what;
    EXPECT_EQ(view.horizontal_bar().is_visible(), c.horizontal) << c.what;
  }
  // Placed beside the last view, 115 x 85, the hidden one too.
  view.place_scroll_bars();
  EXPECT_EQ(view.vertical_bar().position(), (Point{178, 13}));
  EXPECT_EQ(view.vertical_bar().size(), (Point{10, 83}));
  EXPECT_EQ(view.horizontal_bar().position(), (Point{63, 98}));
  EXPECT_EQ(view.horizontal_bar().size(), (Point{113, 8}));
  EXPECT_FALSE(view.vertical_bar().wants_focus());
  EXPECT_FALSE(view.horizontal_bar().wants_focus());
}

// A view that moves a tall content by its vertical bar, as the grid does.
class ListView : public ControlScrollView {
 public:
  ListView(Container& container, Control& content)
      : ControlScrollView(container, u"svView", kKindNamed), content_(content) {}
  void arrange() {
    layout_view(content_, {100, 300});
    place_scroll_bars();
    vertical_bar().set_range(0, 300);
    vertical_bar().set_page(view_size().y);
  }
  void on_scroll(Control* sender) override {
    if (sender == &vertical_bar()) {
      content_.set_rect(view_position() - Point{0, vertical_bar().get_position()}, content_.size());
    }
    ControlScrollView::on_scroll(sender);
  }

 private:
  Control& content_;
};

TEST_F(ScrollTest, TheViewsBarMovesItsContentAndTellsTheForm) {
  form_test::Probe content(*form_, u"content", nullptr, Control::kKindCode);
  ListView view(*form_, content);
  view.arrange();
  ASSERT_TRUE(view.vertical_bar().is_visible());
  ASSERT_FALSE(view.horizontal_bar().is_visible());
  EXPECT_EQ(content.position(), (Point{62, 12}));
  // The vertical bar at (166, 13), 10 x 93: its increment arrow is its last 10 rows.
  ht::tap(170, 100);
  ht::run_until_idle();
  EXPECT_EQ(content.position(), (Point{62, 11}));
  ht::tap(170, 70);
  ht::run_until_idle();
  EXPECT_EQ(content.position(), (Point{62, 11 - 95}));
  EXPECT_EQ(journal_, (Journal{"form: scroll  1", "form: scroll  96"}));
}

// Lays out, paints and taps the controls of scroll.skinsrc whose lengths and insets are all at
// an end of their range (scaled too at scale 2): nothing overflows, which the sanitizers would
// report, and no paint costs more than what shows. The time the whole takes.
std::chrono::steady_clock::duration use_extreme_controls(Container& form, HWND window) {
  const auto started = std::chrono::steady_clock::now();
  form_test::Probe content(form, u"content", nullptr, Control::kKindCode);
  ControlScrollView view(form, u"svExtreme", Control::kKindNamed);
  for (Point needed : {Point{0, 0}, Point{100, 1000}, Point{INT32_MAX, INT32_MAX}}) {
    view.layout_view(content, needed);
    view.place_scroll_bars();
    for (ControlScrollBar* part : {&view.vertical_bar(), &view.horizontal_bar()}) {
      part->set_range(0, 300);
      part->set_page(50);
      part->set_position(100);
    }
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    ht::run_until_idle();
  }
  ControlScrollBar bar(form, u"sbExtreme", Control::kKindNamed);
  bar.set_rect({-100, -100}, {2 * Properties::kMaxLength, 2 * Properties::kMaxLength});
  bar.set_range(0, 1000);
  bar.set_page(10);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  for (Point at : {Point{1, 1}, Point{100, 150}, Point{199, 199}}) {
    ht::stylus_down(at.x, at.y);
    ht::stylus_move(at.x + 7, at.y - 9);
    ht::stylus_up(at.x + 7, at.y - 9);
    ht::run_until_idle();
  }
  return std::chrono::steady_clock::now() - started;
}

TEST_F(ScrollTest, ExtremeSkinValuesLayOutPaintAndTakeTapsQuickly) {
  EXPECT_LT(use_extreme_controls(*form_, form_->window), std::chrono::seconds(20));
}

}  // namespace

namespace {

// The same skin on a 480 x 640 Pocket PC: scale 2.
class ScrollScale2Test : public skin_test::SkinFixture {
 protected:
  ScrollScale2Test() : SkinFixture("platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n") {}
  void SetUp() override {
    SkinFixture::SetUp();
    using skin_test::solid_bmp;
    for (const char* name : {"arrow", "arrowpressed", "page"}) {
      dev_.write_file(std::string("\\skins\\") + name + ".bmp", solid_bmp(4, 4, 0x808080));
    }
    dev_.write_file("\\skins\\thumb.bmp", solid_bmp(8, 12, 0x2060C0));
    dev_.write_file("\\skins\\hthumb.bmp", solid_bmp(12, 8, 0x2060C0));
    ASSERT_TRUE(properties_.load(install("scroll"), u"", {480, 640}, {480, 588}));
    form_ = std::make_unique<ScrollForm>(properties_, &journal_);
  }
  void TearDown() override {
    form_.reset();
    SkinFixture::TearDown();
  }
  Properties properties_;
  Journal journal_;
  std::unique_ptr<ScrollForm> form_;
};

TEST_F(ScrollScale2Test, ExtremeSkinValuesLayOutPaintAndTakeTapsQuickly) {
  EXPECT_LT(use_extreme_controls(*form_, form_->window), std::chrono::seconds(20));
}

TEST_F(ScrollScale2Test, ArrowLengthsAndBarThicknessAreScaled) {
  ControlScrollBar bar(*form_, u"sbVertical", Control::kKindNamed);
  bar.set_rect({0, 0}, {32, 200});
  EXPECT_EQ(bar.button_min().size(), (Point{32, 32}));
  EXPECT_EQ(bar.button_max().position(), (Point{0, 168}));
  // An empty range: the thumb takes the whole track.
  EXPECT_EQ(bar.thumb().position(), (Point{0, 32}));
  EXPECT_EQ(bar.thumb().size(), (Point{32, 136}));

  ControlScrollView view(*form_, u"svView", Control::kKindNamed);
  form_test::Probe content(*form_, u"content", nullptr, Control::kKindCode);
  view.set_rect({0, 0}, {200, 100});
  view.layout_view(content, {100, 1000});
  view.place_scroll_bars();
  // The insets are scaled points too: 200 - 4 - 6 - (2 + 2 + 20) across; the bar 20 wide.
  EXPECT_EQ(view.view_size().x, 166);
  EXPECT_EQ(view.vertical_bar().size().x, 20);
  EXPECT_EQ(view.vertical_bar().button_min().size(), (Point{20, 20}));
}

}  // namespace
