// The icon list: cells laid out in rows, the selection moved by keys, starts by the action key
// and by taps (seen in the launch journal), and what a reload of launch.ini leaves selected.
#include "TodayFormTestSupport.h"

#include <today/IconCatalogue.h>
#include <today/ListIcons.h>
#include <today/TodayControls.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using today::ListIcons;
using today_test::applet;
using today_test::file_item;
using today_test::launch_ini;

std::vector<Point> points(std::initializer_list<Point> list) { return list; }

// Cells from widths alone: rows break where an icon would reach the right edge.
TEST(ListIconsLayout, CellsFlowLeftToRightAndBreakAtTheRightEdge) {
  struct Case {
    const char* what;
    Point origin;
    int32_t right;
    std::vector<int32_t> widths;
    int32_t gap, row_height;
    std::vector<Point> cells;
  } cases[] = {
      {"32 wide, gap 4, in 100", {0, 0}, 100, {32, 32, 32}, 4, 36, points({{0, 0}, {36, 0}, {0, 36}})},
      {"ending exactly at the edge starts a row", {0, 0}, 60, {30, 30}, 0, 30, points({{0, 0}, {0, 30}})},
      {"one pixel short of the edge stays", {0, 0}, 61, {30, 30}, 0, 30, points({{0, 0}, {30, 0}})},
      {"a first icon wider than the control", {0, 0}, 100, {150, 10}, 1, 17, points({{0, 0}, {0, 17}})},
      {"offset control, mixed widths",
       {24, 2},
       124,
       {48, 16, 48, 16},
       1,
       17,
       points({{24, 2}, {73, 2}, {24, 19}, {73, 19}})},
      {"nothing", {5, 5}, 100, {}, 1, 17, points({})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(today::layout_cells(c.origin, c.right, c.widths, c.gap, c.row_height), c.cells) << c.what;
}

// Rows widen the cells that have room up to the right edge, evenly, each up to its limit.
TEST(ListIconsLayout, RowsFillTheWidthByWideningTheCellsWithRoom) {
  struct Case {
    const char* what;
    std::vector<Point> cells;
    std::vector<int32_t> widths, limits;
    int32_t right;
    std::vector<Point> filled;
    std::vector<int32_t> grown;
  } cases[] = {
      {"two with room share 10 evenly",
       points({{0, 0}, {21, 0}, {42, 0}}),
       {20, 20, 20},
       {40, 20, 40},
       73,
       points({{0, 0}, {26, 0}, {47, 0}}),
       {25, 20, 25}},
      {"an odd pixel goes to the first",
       points({{0, 0}, {21, 0}}),
       {20, 20},
       {40, 40},
       45,
       points({{0, 0}, {23, 0}}),
       {22, 21}},
      {"a limit passes the rest to the others",
       points({{0, 0}, {21, 0}}),
       {20, 20},
       {22, 80},
       80,
       points({{0, 0}, {23, 0}}),
       {22, 56}},
      {"all at their limit leave the spare",
       points({{0, 0}, {21, 0}}),
       {20, 20},
       {24, 20},
       100,
       points({{0, 0}, {25, 0}}),
       {24, 20}},
      {"each row on its own",
       points({{5, 0}, {26, 0}, {5, 10}}),
       {20, 20, 20},
       {20, 40, 100},
       60,
       points({{5, 0}, {26, 0}, {5, 10}}),
       {20, 33, 54}},
      {"a first cell wider than the control stays", points({{0, 0}}), {150}, {300}, 100, points({{0, 0}}), {150}},
      {"nothing", points({}), {}, {}, 100, points({}), {}},
  };
  for (const Case& c : cases) {
    std::vector<Point> cells = c.cells;
    std::vector<int32_t> widths = c.widths;
    today::fill_rows(cells, widths, c.limits, 1, c.right);
    EXPECT_EQ(cells, c.filled) << c.what;
    EXPECT_EQ(widths, c.grown) << c.what;
    // No row reaches the right edge, as layout_cells keeps it.
    for (size_t i = 0; i < cells.size(); ++i)
      EXPECT_TRUE(c.cells[i].x + c.widths[i] >= c.right || cells[i].x + widths[i] < c.right) << c.what << " " << i;
  }
}

TEST(ListIconsLayout, UpAndDownPickTheFirstItemOverlappingByHalfARow) {
  // Row 0: 0 [0,49]  1 [49,66]  2 [66,115];  row 1: 3 [0,17]  4 [17,66];  row 2: 5 [0,49].
  const std::vector<int32_t> widths{48, 16, 48, 16, 48, 48};
  const std::vector<Point> cells{{0, 0}, {49, 0}, {66, 0}, {0, 17}, {17, 17}, {0, 34}};
  struct Case {
    int32_t selected;
    bool down;
    int32_t target;
  } cases[] = {
      {0, true, 3},   // [0,49] over [0,17]: 17 >= 8
      {1, true, 4},   // [49,66] over [17,66]: 17
      {2, true, 5},   // nothing below overlaps [66,115]: the last item
      {4, true, 5},   // [17,66] over [0,49]: 32
      {5, true, 5},   // the last row: the last item, on the same row
      {3, false, 0},  // [0,17] under [0,49]
      {4, false, 0},  // [17,66] under [0,49] by 32, the first that qualifies
      {5, false, 3},  // [0,49] under [0,17]
      {0, false, 0},  // the first row: item 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(today::vertical_target(cells, widths, 1, 17, c.selected, c.down), c.target)
        << c.selected << (c.down ? " down" : " up");
  EXPECT_EQ(today::span_overlap(0, 10, 5, 20), 5);
  EXPECT_EQ(today::span_overlap(0, 10, 10, 20), 0);
  EXPECT_EQ(today::span_overlap(0, 30, 5, 20), 15);
  EXPECT_EQ(today::limit_to_range(-1, 0, 6), 0);
  EXPECT_EQ(today::limit_to_range(7, 0, 6), 6);
}

class ListIconsTest : public today_test::TodayFormFixture {
 protected:
  // Seven items on the Pocket PC's 214-pixel list at 96 dots per inch: gauges are 40 x 16,
  // files 16 x 16, each with the selection's margin of 2 around it, the gap 1, so rows are 21
  // high and the seventh item starts a second row.
  static std::string seven_items() {
    return launch_ini(applet("apl_ind", "RAM") + file_item("app", "\\Windows\\a.exe") + applet("apl_ind", "ROM") +
                          file_item("app", "\\Windows\\b.exe") + applet("apl_ind", "Battery") +
                          file_item("app", "\\Windows\\c.exe") + applet("apl_ind", "Storage"),
                      "indent=\"1\" largeicon=\"false\"");
  }
  void build() {
    store_ = std::make_unique<today::IconCatalogue>();
    list_ = std::make_unique<ListIcons>(*form_, u"listIcons", Control::KIND_NAMED);
    icon_ = std::make_unique<today::ButtonToday>(*form_, u"btnIcon", Control::KIND_NAMED);
    highlight_ = std::make_unique<today::FrameIconHighlight>(*form_, u"frmIconHighlight", Control::KIND_NAMED);
    status_ = std::make_unique<today::FrameStatus>(*form_, u"frmStatus", Control::KIND_NAMED);
    // As when the Today screen gives the item the selection.
    form_->set_active(true);
  }
  void TearDown() override {
    status_.reset();
    highlight_.reset();
    icon_.reset();
    list_.reset();
    store_.reset();
    TodayFormFixture::TearDown();
  }
  bool key(KeyCode k) { return list_->on_key_down(k); }
  void tap(Point down, Point up) {
    list_->on_pointer_down(down, false);
    list_->on_pointer_up(up, false);
  }

  std::unique_ptr<today::IconCatalogue> store_;
  std::unique_ptr<ListIcons> list_;
  std::unique_ptr<today::ButtonToday> icon_;
  std::unique_ptr<today::FrameIconHighlight> highlight_;
  std::unique_ptr<today::FrameStatus> status_;
};

TEST_F(ListIconsTest, LaysTheItemsOutAtSeveralWidths) {
  write_launch(seven_items());
  build();
  ASSERT_EQ(list_->model().items().size(), 7u);
  EXPECT_EQ(list_->focus_margin(), 2);
  EXPECT_EQ(list_->row_height(), 21);
  // The first row's three gauges share its 16 spare pixels (6, 5, 5): c.exe ends at 237.
  EXPECT_EQ(list_->cells(), points({{24, 2}, {75, 2}, {96, 2}, {146, 2}, {167, 2}, {217, 2}, {24, 23}}));
  EXPECT_EQ(list_->cell_widths(), (std::vector<int32_t>{50, 20, 49, 20, 49, 20, 84}));
  EXPECT_EQ(list_->get_design_size(), (Point{214, 44}));

  // Gauges 40 + 2 x 2 wide and growing to twice their picture, files 16 + 2 x 2.
  const std::vector<int32_t> widths{44, 20, 44, 20, 44, 20, 44};
  const std::vector<int32_t> limits{84, 20, 84, 20, 84, 20, 84};
  for (int32_t width : {48, 100, 214, 400}) {
    list_->set_rect(Point{24, 2}, Point{width, 36});
    std::vector<Point> cells = today::layout_cells(Point{24, 2}, 24 + width, widths, 1, 21);
    std::vector<int32_t> grown = widths;
    today::fill_rows(cells, grown, limits, 1, 24 + width);
    EXPECT_EQ(list_->cells(), cells) << width;
    EXPECT_EQ(list_->cell_widths(), grown) << width;
  }
  list_->set_rect(Point{24, 2}, Point{100, 36});
  EXPECT_EQ(list_->cells(), points({{24, 2}, {103, 2}, {24, 23}, {103, 23}, {24, 44}, {103, 44}, {24, 65}}));
  EXPECT_EQ(list_->get_design_size(), (Point{100, 86}));
  list_->set_rect(Point{24, 2}, Point{400, 36});
  EXPECT_EQ(list_->get_design_size(), (Point{400, 23}));
  list_->set_visible(false);
  EXPECT_EQ(list_->get_design_size(), (Point{0, 0}));
}

TEST_F(ListIconsTest, KeysMoveTheSelectionAndStopAtTheEdges) {
  write_launch(seven_items());
  build();
  list_->set_focus();
  ASSERT_TRUE(list_->is_focused());
  EXPECT_EQ(list_->selected(), 0);

  for (int i = 1; i <= 6; ++i) {
    EXPECT_TRUE(key(KEY_RIGHT));
    EXPECT_EQ(list_->selected(), i);
  }
  EXPECT_TRUE(key(KEY_RIGHT));  // on the last item: nothing moves, still handled
  EXPECT_EQ(list_->selected(), 6);
  EXPECT_FALSE(key(KEY_DOWN));  // the last row: left to the form
  EXPECT_EQ(list_->selected(), 6);
  EXPECT_TRUE(key(KEY_UP));  // the widened gauge [24,109] lies under item 0 [24,75]
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_FALSE(key(KEY_UP));  // the first row
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_TRUE(key(KEY_RIGHT));
  EXPECT_TRUE(key(KEY_DOWN));  // item 1 [75,96] over [24,109]: the last item
  EXPECT_EQ(list_->selected(), 6);
  EXPECT_TRUE(key(KEY_SPACE));  // another key changes nothing but counts as handled
  EXPECT_EQ(list_->selected(), 6);

  EXPECT_TRUE(key(KEY_UP));
  ASSERT_EQ(list_->selected(), 0);
  EXPECT_TRUE(key(KEY_LEFT));  // before the first item: the focus goes to the icon button
  EXPECT_TRUE(icon_->is_focused());
  EXPECT_FALSE(list_->is_focused());
  EXPECT_EQ(list_->selected(), -1);
}

TEST_F(ListIconsTest, TheActionKeyAndTapsStartItems) {
  write_launch(seven_items());
  build();
  const size_t before = journal().size();

  // Without a selection the action key only selects the first item.
  EXPECT_TRUE(key(KEY_ENTER));
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_EQ(journal().size(), before);

  EXPECT_TRUE(key(KEY_RIGHT));
  EXPECT_TRUE(key(KEY_ENTER));
  std::vector<std::string> lines = journal();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back().substr(0, 20), "open\t\\Windows\\a.exe\t") << lines.back();
  EXPECT_EQ(list_->selected(), 1);

  // Item 3 (b.exe) lies in (146, 167) x (2, 23): inside starts it, borders and moves do not.
  tap(Point{150, 10}, Point{152, 12});
  lines = journal();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines.back().substr(0, 20), "open\t\\Windows\\b.exe\t") << lines.back();
  EXPECT_EQ(list_->selected(), 1);  // a tap leaves the selection
  tap(Point{146, 10}, Point{146, 10});
  tap(Point{150, 2}, Point{150, 2});
  tap(Point{150, 10}, Point{154, 10});
  tap(Point{235, 30}, Point{235, 30});  // beside the second row
  EXPECT_EQ(journal().size(), before + 2);
}

TEST_F(ListIconsTest, AReloadKeepsTheSelectionInsideTheItemsAndAnEmptiedListHoldsNothing) {
  write_launch(seven_items());
  build();
  list_->set_focus();
  for (int i = 0; i < 6; ++i) key(KEY_RIGHT);
  ASSERT_EQ(list_->selected(), 6);

  write_launch(launch_ini(applet("apl_ind", "RAM") + file_item("app", "\\Windows\\a.exe"), "indent=\"1\""));
  ASSERT_TRUE(list_->reload());
  EXPECT_EQ(list_->cells().size(), 2u);
  EXPECT_EQ(list_->selected(), 1);
  const size_t before = journal().size();
  EXPECT_TRUE(key(KEY_ENTER));
  ASSERT_EQ(journal().size(), before + 1);
  EXPECT_EQ(journal().back().substr(0, 20), "open\t\\Windows\\a.exe\t");

  EXPECT_FALSE(list_->reload());  // unchanged file
  EXPECT_EQ(list_->selected(), 1);

  write_launch(launch_ini("", "indent=\"1\""));
  ASSERT_TRUE(list_->reload());
  EXPECT_TRUE(list_->is_empty());
  EXPECT_TRUE(list_->cells().empty());
  EXPECT_EQ(list_->selected(), -1);
  EXPECT_EQ(list_->get_design_size(), (Point{0, 0}));
  EXPECT_FALSE(key(KEY_ENTER));
  tap(Point{30, 10}, Point{30, 10});
  EXPECT_EQ(journal().size(), before + 1);
  today_test::Target target(240, 80);
  CanvasHolder canvas = target.canvas();
  list_->paint(canvas, Point{0, 0}, Point{240, 80});  // nothing to draw, nothing read
}

TEST_F(ListIconsTest, TheSpareIconIsTheWidestThatFitsBesideTheGapOrElseTheIconAlone) {
  struct Case {
    const char* properties;
    int32_t fallback;
  } cases[] = {
      {"indent=\"1\" largeicon=\"false\"", 0},  // 16: 14 + 1 fits, 30 + 1 does not
      {"indent=\"1\" largeicon=\"true\"", 1},   // 32: 30 + 1 fits
      {"indent=\"4\" largeicon=\"true\"", 0},   // 32: 30 + 4 does not
      // 16: 14 + 3 does not fit beside the gap; 14 fits the icon, so the item still shows.
      {"indent=\"3\" largeicon=\"false\"", 0},
  };
  write_launch(seven_items());
  build();
  ASSERT_EQ(list_->icon_pictures().size(), 2u);
  for (const Case& c : cases) {
    write_launch(launch_ini(file_item("app", "\\Windows\\a.exe"), c.properties));
    ASSERT_TRUE(list_->reload()) << c.properties;
    EXPECT_EQ(list_->fallback(), c.fallback) << c.properties;
  }
}

// The skin's selection: a blue tile with corners cut two pixels deep, two pixels larger than the
// icon on every side and not reaching the gap to either neighbour; the focused icon button wears
// a blue ring on a pale tint, cut the same way.
constexpr uint32_t kAccent = 0x2A74B8;
constexpr uint32_t kTint = 0xE2EDF8;

TEST_F(ListIconsTest, TheSelectionIsTheSkinsTileAroundTheIconClearOfTheNeighbours) {
  write_launch(seven_items());
  build();
  EXPECT_EQ(list_->focus_colour(), (Color{0x2A, 0x74, 0xB8, 255})) << "the skin's, not the Today text colour";
  list_->set_focus();
  key(KEY_RIGHT);  // item 1 (a.exe): cell (75, 2), 20 x 20, its icon at (77, 4)
  today_test::Target target(240, 80);
  CanvasHolder canvas = target.canvas();
  list_->paint(canvas, Point{0, 0}, Point{240, 80});
  // Row by row the tile's span: cut 2, then 1, then whole, and the same at the bottom.
  for (int row = 0; row < 20; ++row) {
    const int edge = std::min(row, 19 - row);
    const int cut = edge < 2 ? 2 - edge : 0;
    for (int x = 75; x < 95; ++x) {
      const bool in = x >= 75 + cut && x < 95 - cut;
      const bool icon = x >= 77 && x < 93 && row >= 2 && row < 18;
      EXPECT_TRUE(icon || (target.at(x, 2 + row) == kAccent) == in) << x << "," << 2 + row;
    }
  }
  // The gap columns on either side and the row below stay untouched.
  for (int y = 0; y < 40; ++y) {
    EXPECT_NE(target.at(74, y), kAccent) << y;
    EXPECT_NE(target.at(95, y), kAccent) << y;
  }
  for (int x = 70; x < 100; ++x) EXPECT_NE(target.at(x, 22), kAccent) << x;
}

TEST_F(ListIconsTest, TheHighlightFramesTheFocusedIconButtonInsideItsRectangle) {
  write_launch(seven_items());
  build();
  highlight_->update_colour();
  EXPECT_EQ(highlight_->colour(), (Color{0x2A, 0x74, 0xB8, 255}));
  EXPECT_EQ(highlight_->width(), 1);
  EXPECT_EQ(highlight_->radius(), 2);
  auto painted = [&] {
    today_test::Target target(240, 80);
    CanvasHolder canvas = target.canvas();
    highlight_->paint(canvas, Point{0, 0}, Point{240, 80});
    std::vector<std::pair<Point, uint32_t>> lit;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 240; ++x)
        if (target.at(x, y) != 0) lit.push_back({Point{x, y}, target.at(x, y)});
    return lit;
  };
  form_->set_active(false);
  EXPECT_TRUE(painted().empty());  // nothing focused
  form_->set_active(true);
  list_->set_focus();
  EXPECT_TRUE(painted().empty());  // the list focused

  icon_->set_focus();
  ASSERT_TRUE(icon_->is_focused());
  const Point p = highlight_->position(), s = highlight_->size();
  std::vector<std::pair<Point, uint32_t>> expected;
  // A ring one pixel wide whose corners step in over two rows; the tint inside.
  for (int y = p.y; y < p.y + s.y; ++y) {
    const int edge = std::min(y - p.y, p.y + s.y - 1 - y);
    const int outer = edge < 2 ? 2 - edge : 0;
    const int inner = edge == 0 ? s.x : edge == 1 ? 2 : 1;
    for (int x = p.x + outer; x < p.x + s.x - outer; ++x) {
      const bool ring = x < p.x + inner || x >= p.x + s.x - inner;
      expected.push_back({Point{x, y}, ring ? kAccent : kTint});
    }
  }
  EXPECT_EQ(painted(), expected);
  // The logo (16 x 16 in the middle of the button's 20 x 20) lies inside the fill, clear of the frame.
  EXPECT_EQ(icon_->position(), p);
  EXPECT_EQ(icon_->size(), s);
  // A tap on the transparent corner of the button's picture still hits it.
  EXPECT_TRUE(icon_->contains_point(icon_->position()));
}

TEST_F(ListIconsTest, AnEmptyListLeavesTheStatusTextToShow) {
  write_launch(launch_ini("", "indent=\"1\""));
  build();
  EXPECT_TRUE(list_->is_empty());
  EXPECT_TRUE(list_->cells().empty());
  EXPECT_EQ(list_->get_design_size(), (Point{0, 0}));
  list_->set_focus();
  EXPECT_EQ(list_->selected(), -1);
  EXPECT_FALSE(key(KEY_DOWN));

  EXPECT_EQ(status_->get_text(), u"no_application");
  today_test::Target target(240, 80);
  RECT all{0, 0, 240, 80};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(target.dc, &all, white);
  DeleteObject(white);
  CanvasHolder canvas = target.canvas();
  status_->paint(canvas, Point{0, 0}, Point{240, 80});
  const Point p = status_->position(), s = status_->size();
  int inked = 0, outside = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 240; ++x) {
      const bool inside = x >= p.x && x < p.x + s.x && y >= p.y && y < p.y + s.y;
      if (target.at(x, y) != 0xFFFFFFu) (inside ? inked : outside)++;
    }
  EXPECT_GT(inked, 20);
  EXPECT_EQ(outside, 0);
}

}  // namespace
