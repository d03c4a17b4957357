// The Today screen's date line at each screen: drawn at the screen's scale, cut with an ellipsis
// where it does not fit, and the same on the running Today screen as drawn here.
//
// The golden images (tests/data/date_line_<screen>.png) show the band selected above and plain
// below, for the longest date there is. Run with HALVANE_UPDATE_GOLDEN=1 to write them instead;
// look at them before committing.
#include <gtest/gtest.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "device/date_line.h"
#include "drawing/screen_png.h"

namespace {

using halvane_testing::DibTarget;
using halvane_testing::ScreenShot;
using halvane_testing::TempDevice;
using today_screen::DateLine;

struct Screen {
  const char* name;
  std::string conf;
  int width;
  int scale;
};

const Screen kScreens[] = {
    {"pocketpc_240x320", "platform=PocketPC\nscreen=240x320\ndpi=96\n", 240, 1},
    {"pocketpc_480x640", "platform=PocketPC\nscreen=480x640\ndpi=192\n", 480, 2},
    {"smartphone_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\n", 176, 1},
    {"smartphone_240x320", "platform=SmartPhone\nscreen=240x320\ndpi=131\n", 240, 1},
};

// The longest date line there is.
SYSTEMTIME longest_date() {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 9;
  t.wDay = 30;
  t.wDayOfWeek = 3;
  return t;
}

ScreenShot picture_of(const DibTarget& target, int top, int height) {
  ScreenShot picture;
  picture.width = target.width();
  picture.height = height;
  for (int y = top; y < top + height; ++y)
    for (int x = 0; x < target.width(); ++x) picture.pixels.push_back(target.at(x, y));
  return picture;
}

int width_of(HDC dc, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

TEST(DateLine, EachScreenMatchesItsGoldenImage) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    TempDevice device(screen.conf + "bpp=32\n");
    DibTarget probe(1, 1);
    DateLine line(probe.dc());
    ASSERT_EQ(line.scale(), screen.scale);
    DibTarget target(screen.width, 2 * line.height(), 0x808080);
    const std::u16string text = DateLine::text(longest_date());
    EXPECT_EQ(text, u"Wednesday, September 30, 2026");
    line.draw(target.dc(), RECT{0, 0, screen.width, line.height()}, text, true);
    line.draw(target.dc(), RECT{0, line.height(), screen.width, 2 * line.height()}, text, false);
    const ScreenShot drawn = picture_of(target, 0, target.height());

    const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/date_line_" + screen.name + ".png";
    if (const char* update = std::getenv("HALVANE_UPDATE_GOLDEN"); update && *update) {
      ASSERT_TRUE(gdi::write_png(golden_path, drawn.width, drawn.height, drawn.pixels));
    }
    ScreenShot golden;
    ASSERT_TRUE(halvane_testing::load_png(golden_path, &golden)) << golden_path;
    ASSERT_EQ(golden.width, drawn.width);
    ASSERT_EQ(golden.height, drawn.height);
    // The bands match exactly; the text, inside its inset, may be graded a little differently
    // by another FreeType release: one pixel in 200 may differ clearly.
    const int inset = 4 * screen.scale;
    int wrong_fill = 0, wrong_text = 0, text_area = 0;
    for (int y = 0; y < drawn.height; ++y)
      for (int x = 0; x < drawn.width; ++x) {
        const bool in_text = x >= inset && x < drawn.width - inset;
        if (in_text) {
          ++text_area;
          wrong_text += halvane_testing::channel_distance(drawn.at(x, y), golden.at(x, y)) > 0x30;
        } else {
          wrong_fill += drawn.at(x, y) != golden.at(x, y);
        }
      }
    EXPECT_EQ(wrong_fill, 0);
    EXPECT_LE(wrong_text * 200, text_area) << wrong_text;
  }
}

// The band and its text grow with the screen's scale: at 192 dpi twice the height and about
// twice the width of the same date at 96 dpi.
TEST(DateLine, ScalesWithTheScreen) {
  const std::u16string text = u"Monday, May 4, 2026";
  int height[2] = {}, width[2] = {};
  for (int i = 0; i < 2; ++i) {
    TempDevice device(i == 0 ? "screen=240x320\ndpi=96\nbpp=32\n" : "screen=480x640\ndpi=192\nbpp=32\n");
    DibTarget target(480, 64);
    DateLine line(target.dc());
    height[i] = line.height();
    line.draw(target.dc(), RECT{0, 0, 480, line.height()}, text, false);
    const RECT ink = target.ink();
    width[i] = ink.right - ink.left;
    EXPECT_GE(ink.left, 4 * line.scale());
    EXPECT_GT(ink.top, 0);
    EXPECT_LT(ink.bottom, line.height());
  }
  EXPECT_EQ(height[1], 2 * height[0]);
  EXPECT_GE(width[1], 2 * width[0] - 4);
  EXPECT_LE(width[1], 2 * width[0] + 4);
}

// For every width the shown text fits; it is the whole text when that fits, otherwise a
// beginning of it, without trailing blanks or commas, followed by the ellipsis; a wider band never
// shows less, and a pair of surrogates is never cut in two.
TEST(DateLine, CutsWithAnEllipsisWhereTheTextDoesNotFit) {
  TempDevice device;
  DibTarget target(300, 30);
  DateLine line(target.dc());
  const std::u16string ellipsis = u"\u2026";
  const std::u16string texts[] = {u"Thursday, December 17, 2026", u"Friday, May 1, 2026 \U0001F600\U0001F600 end"};
  for (const std::u16string& text : texts) {
    SelectObject(target.dc(), GetStockObject(SYSTEM_FONT));
    const int whole = width_of(target.dc(), text);
    size_t previous = 0;
    for (int width = 0; width <= whole + 8; ++width) {
      SCOPED_TRACE(width);
      const std::u16string shown = line.fit(target.dc(), text, width);
      EXPECT_LE(width_of(target.dc(), shown), width);
      if (width >= whole) {
        EXPECT_EQ(shown, text);
        continue;
      }
      if (shown.empty()) {
        EXPECT_LT(width, width_of(target.dc(), ellipsis));
        continue;
      }
      ASSERT_TRUE(shown.ends_with(ellipsis)) << width;
      const std::u16string head = shown.substr(0, shown.size() - ellipsis.size());
      EXPECT_TRUE(text.starts_with(head));
      EXPECT_FALSE(!head.empty() && (head.back() == u' ' || head.back() == u','));
      EXPECT_FALSE(!head.empty() && head.back() >= 0xD800 && head.back() < 0xDC00);
      EXPECT_GE(shown.size(), previous);
      previous = shown.size();
    }
  }
}

// `device today` draws the same band for today's date under the task bar at each screen.
TEST(DateLine, TheTodayScreenDrawsItAtEachScreen) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    TempDevice device(screen.conf + "bpp=32\n");
    RECT area{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    auto expected_band = [&] {
      DibTarget target(screen.width, 64 * screen.scale);
      DateLine line(target.dc());
      SYSTEMTIME now{};
      GetLocalTime(&now);
      line.draw(target.dc(), RECT{0, 0, screen.width, line.height()}, DateLine::text(now), true);
      return picture_of(target, 0, line.height());
    };
    const ScreenShot before = expected_band();
    halvane_testing::BackgroundProgram today(HALVANE_DEVICE_TOOL, {"today"}, device.root() + "/temp/today.log");
    ASSERT_TRUE(today.wait_for_output("first frame")) << today.output();
    const std::string path = device.root() + "/temp/shot.png";
    ASSERT_TRUE(halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"shot", path}));
    ScreenShot shot;
    ASSERT_TRUE(halvane_testing::load_png(path, &shot));
    const ScreenShot after = expected_band();
    ASSERT_EQ(shot.width, screen.width);
    auto band_matches = [&](const ScreenShot& band) {
      for (int y = 0; y < band.height; ++y)
        for (int x = 0; x < band.width; ++x)
          if (shot.at(x, area.top + y) != band.at(x, y)) return false;
      return true;
    };
    // Past midnight between the two drawings, either date is right.
    EXPECT_TRUE(band_matches(before) || band_matches(after));
    // Below the band the screen is the Today screen's background.
    EXPECT_EQ(shot.at(screen.width - 1, area.top + before.height), 0xFFFFFFu);
  }
}

}  // namespace
