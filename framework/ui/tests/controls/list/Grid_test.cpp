// The grid control on a Pocket PC form, driven with the stand-in's stylus, keys and manual
// clock: column layout by width and weight, the scroll bars, taps on cells, on the header and
// beside the cells, scrolling the current row into view, the wheel, long presses by stylus
// and by the action key, painting only the visible rows, and the fatal error of a stale layout.
//
// FormGrid's grid lies at (5, 5), 160 x 122, inset by 1: its cell area starts at (6, 6) and is
// 158 x 120 without bars; a vertical bar takes 10 across, a horizontal one 8; rows are 20 high.
#include "GridTestSupport.h"
#include "support/GalleryTestSupport.h"

#include <base/io/Registry.h>

#include <ui/controls/list/GridCellCursor.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using grid_test::Journal;
using grid_test::ListGrid;
namespace ht = halvane_testing;

class GridTest : public grid_test::GridFixture {
 protected:
  ListGrid& make(int32_t rows, std::vector<int32_t> widths = {}, int32_t header = 0) {
    grid_ = std::make_unique<ListGrid>(*form_, u"gdList", &journal_, rows, std::move(widths), header);
    ht::run_until_idle();
    journal_.clear();
    return *grid_;
  }
  void TearDown() override {
    grid_.reset();
    GridFixture::TearDown();
  }
  void key(unsigned virtual_key, bool down) {
    if (down) {
      ht::key_down(nullptr, virtual_key);
    } else {
      ht::key_up(nullptr, virtual_key);
    }
    gallery_test::pump_input();
  }
  void pass(uint32_t ms) {
    for (uint32_t done = 0; done < ms; done += 50) {
      ht::advance_clock(std::min<uint32_t>(50, ms - done));
      ht::run_until_idle();
    }
  }

  std::unique_ptr<ListGrid> grid_;
};

TEST_F(GridTest, ColumnsTakeTheirWidthsAndWeightedColumnsShareWhatIsLeft) {
  ListGrid& grid = make(2);
  struct Case {
    const char* what;
    std::vector<int32_t> widths;
    int32_t width;  // of the cell area when no vertical bar shows
    std::vector<int32_t> offsets;
    bool horizontal_bar;
  } cases[] = {
      {"fixed, fixed, weighted, weighted", {50, 30, -1, -2}, 200, {0, 50, 80, 120, 200}, false},
      {"shares that do not add up", {-1, -1, -1}, 100, {0, 33, 66, 100}, false},
      {"a weight between fixed columns", {40, -3, 10, -1}, 130, {0, 40, 100, 110, 130}, false},
      {"fixed columns wider than the area", {150, 100, -1}, 200, {0, 150, 250, 250}, true},
      {"no room at all", {-1, 20}, 10, {0, 0, 20}, true},
      {"no column counts one", {}, 158, {0, 158}, false},
      {"one weighted column", {-5}, 77, {0, 77}, false},
  };
  for (const auto& c : cases) {
    grid.widths = c.widths;
    grid.set_rect({0, 0}, {c.width + 2, 102});
    EXPECT_EQ(grid.column_offsets(), c.offsets) << c.what;
    EXPECT_EQ(grid.painter().size().x, c.width) << c.what;
    EXPECT_EQ(grid.horizontal_bar().is_visible(), c.horizontal_bar) << c.what;
    EXPECT_FALSE(grid.vertical_bar().is_visible()) << c.what;
    // Pixels across: the range is the content's width, the page the area's.
    EXPECT_EQ(grid.horizontal_bar().get_maximum(), c.offsets.back()) << c.what;
    EXPECT_EQ(grid.horizontal_bar().get_page(), std::min(c.width, c.offsets.back())) << c.what;
  }
  // Rows that do not fit bring the vertical bar, which narrows the weighted column; whole rows
  // make the page.
  grid.widths = {50, -1};
  grid.rows = 10;
  grid.header = 15;
  grid.set_rect({0, 0}, {202, 102});
  EXPECT_TRUE(grid.vertical_bar().is_visible());
  EXPECT_EQ(grid.column_offsets(), (std::vector<int32_t>{0, 50, 190}));
  EXPECT_EQ(grid.vertical_bar().get_maximum(), 10);
  EXPECT_EQ(grid.vertical_bar().get_page(), 4);  // (100 - 15) / 20
}

TEST_F(GridTest, TapsOnCellsSelectAndClickWhileTapsBesideThemDoNot) {
  // Header 20 high; columns 60 and 50: column 0 spans x 6 ... 66, column 1 66 ... 116; rows
  // start at y 26.
  ListGrid& grid = make(3, {60, 50}, 20);
  struct Tap {
    const char* what;
    Point at;
    Journal want;
  } taps[] = {
      {"a cell", {20, 36}, {"form: selection gdList", "form: cell gdList 0,0 at 14,10 form 20,36"}},
      {"a cell of the second column",
       {100, 60},
       {"form: selection gdList", "form: cell gdList 1,1 at 34,14 form 100,60"}},
      {"the same row again", {30, 50}, {"form: cell gdList 0,1 at 24,4 form 30,50"}},
      {"below the last row", {30, 95}, {}},
      {"right of the last column selects the row but is no cell", {130, 70}, {"form: selection gdList"}},
      {"the header", {30, 10}, {"form: header gdList 0 at 24,4"}},
      {"the header right of the columns", {130, 10}, {}},
      {"the inset around the cells", {100, 5}, {}},
  };
  for (const auto& t : taps) {
    journal_.clear();
    tap(t.at);
    EXPECT_EQ(journal_, t.want) << t.what;
  }
  EXPECT_EQ(grid.index(), 2);

  // A press in the header released on a cell, and one on a cell released in the header: no
  // click. A press on one cell released on another clicks where it was released; dragging
  // on the way selects the rows passed.
  struct Press {
    const char* what;
    Point down, move, up;
    Journal want;
  } presses[] = {
      {"header to cell", {30, 10}, {30, 40}, {30, 40}, {}},
      {"cell to header", {30, 40}, {30, 10}, {30, 10}, {"form: selection gdList"}},
      {"cell to another cell",
       {30, 40},
       {100, 80},
       {100, 80},
       {"form: selection gdList", "form: selection gdList", "form: cell gdList 1,2 at 34,14 form 100,80"}},
  };
  for (const auto& p : presses) {
    grid.set_index(1);
    journal_.clear();
    const Point down = on_screen(p.down), move = on_screen(p.move), up = on_screen(p.up);
    ht::stylus_down(down.x, down.y);
    ht::stylus_move(move.x, move.y);
    ht::stylus_up(up.x, up.y);
    ht::run_until_idle();
    EXPECT_EQ(journal_, p.want) << p.what;
  }

  // The indent of column 0 takes the press for itself.
  grid.indent = 10;
  grid.set_index(-1);
  journal_.clear();
  tap({10, 36});
  tap({17, 36});
  EXPECT_EQ(journal_, (Journal{"grid: indent 0,0 at 4,10", "form: selection gdList",
                               "form: cell gdList 0,0 at 11,10 form 17,36"}));
}

TEST_F(GridTest, TheStylusHighlightsTheCellUnderItAndLeavingClearsIt) {
  ListGrid& grid = make(3, {60, 50}, 20);
  const Point down = on_screen({20, 36}), over = on_screen({100, 60}), below = on_screen({100, 100});
  ht::stylus_down(down.x, down.y);
  ht::stylus_move(over.x, over.y);
  ht::run_until_idle();
  EXPECT_EQ(grid.get_highlight_column(), 1);
  EXPECT_EQ(grid.get_highlight_row(), 1);
  EXPECT_TRUE(grid.is_highlighted(0, 1));
  ht::stylus_move(below.x, below.y);
  ht::run_until_idle();
  EXPECT_EQ(grid.get_highlight_row(), -1);
  ht::stylus_up(below.x, below.y);
  ht::run_until_idle();
}

TEST_F(GridTest, KeysMoveTheCurrentRowAndScrollItIntoViewUntilTheEdges) {
  // 20 rows under a 20-high header: five rows show.
  ListGrid& grid = make(20, {}, 20);
  grid.set_focus();
  ASSERT_EQ(grid.vertical_bar().get_page(), 5);
  struct Step {
    KeyCode key;
    int repeat;
    bool handled;
    int32_t index, first;
  } steps[] = {
      {kKeyDown, 1, true, 0, 0},    {kKeyDown, 4, true, 4, 0},    {kKeyDown, 1, true, 5, 1},
      {kKeyEnd, 1, true, 19, 15},   {kKeyDown, 1, false, 19, 15}, {kKeyPagedown, 1, false, 19, 15},
      {kKeyUp, 5, true, 14, 14},    {kKeyHome, 1, true, 0, 0},    {kKeyUp, 1, false, 0, 0},
      {kKeyPageup, 1, false, 0, 0}, {kKeyLeft, 1, false, 0, 0},
  };
  for (const auto& s : steps) {
    for (int i = 0; i < s.repeat; ++i) EXPECT_EQ(grid.on_key_down(s.key), s.handled) << s.key;
    EXPECT_EQ(grid.index(), s.index) << s.key;
    EXPECT_EQ(grid.first_visible_row(), s.first) << s.key;
  }
  // A row chosen in code is scrolled to; one already in view is left where it is.
  grid.set_index(12);
  EXPECT_EQ(grid.first_visible_row(), 8);
  grid.set_index(9);
  EXPECT_EQ(grid.first_visible_row(), 8);
  // The device's keys reach the focused grid through the form.
  key(VK_DOWN, true);
  key(VK_DOWN, false);
  EXPECT_EQ(grid.index(), 10);
}

TEST_F(GridTest, TheWheelScrollsThreeRowsAStepWithinTheRangeAndTheHighlightFollows) {
  ListGrid& grid = make(20, {}, 20);
  const Point point{30, 36};  // the first visible row
  struct Turn {
    int32_t steps, first;
  } turns[] = {{-1, 3}, {-2, 9}, {-10, 15}, {1, 12}, {10, 0}};
  for (const auto& t : turns) {
    grid.on_wheel(point, t.steps);
    EXPECT_EQ(grid.first_visible_row(), t.first) << t.steps;
    EXPECT_EQ(grid.get_highlight_row(), t.first) << t.steps;
  }
}

TEST_F(GridTest, AHeldStylusOpensTheContextOfTheCellOrHeaderUnderIt) {
  ListGrid& grid = make(3, {60, 50}, 20);
  grid.set_gestures(true);
  struct Hold {
    const char* what;
    Point at;
    Journal want;
  } holds[] = {
      {"a cell", {100, 60}, {"form: selection gdList", "form: context gdList 1,1 at 34,14 form 100,60"}},
      {"the header", {30, 10}, {"form: header context gdList 0"}},
      {"below the rows", {30, 95}, {}},
  };
  for (const auto& h : holds) {
    journal_.clear();
    const Point p = on_screen(h.at);
    ht::stylus_down(p.x, p.y);
    ht::hold(5000);
    ht::stylus_up(p.x, p.y);
    ht::run_until_idle();
    EXPECT_EQ(journal_, h.want) << h.what;
  }
  EXPECT_EQ(grid.index(), 1);
}

TEST_F(GridTest, HoldingTheActionKeyHalfASecondOpensTheCurrentRowsContextOnce) {
  // 20 rows: the vertical bar leaves a cell area of 148 x 120 at (6, 6). Row 2's rectangle has
  // no width for a list (no current column): its x is a fifth into the area.
  ListGrid& grid = make(20, {}, 20);
  grid.set_focus();
  grid.set_index(2);
  journal_.clear();
  const std::string context = "form: context gdList -1,2 at 0,10 form 35,76";

  key(VK_RETURN, true);
  pass(450);
  EXPECT_TRUE(journal_.empty());
  pass(50);
  EXPECT_EQ(journal_, Journal{context});
  // The key's auto-repeat while it is held opens nothing more.
  for (int i = 0; i < 5; ++i) {
    key(VK_RETURN, true);
    pass(200);
  }
  EXPECT_EQ(journal_, Journal{context});
  // Released early: nothing; pressed again after a release: armed again.
  key(VK_RETURN, false);
  key(VK_RETURN, true);
  pass(300);
  key(VK_RETURN, false);
  pass(1000);
  EXPECT_EQ(journal_, Journal{context});
  key(VK_RETURN, true);
  pass(500);
  key(VK_RETURN, false);
  EXPECT_EQ(journal_, (Journal{context, context}));

  // The context key opens it at once; with no current row the point is a fifth down too.
  journal_.clear();
  EXPECT_TRUE(grid.on_key_down(kKeyContextmenu));
  grid.set_index(-1);
  journal_.clear();
  EXPECT_TRUE(grid.on_key_down(kKeyContextmenu));
  EXPECT_EQ(journal_, Journal{"form: context gdList -1,-1 at 0,10 form 35,40"});
  // Losing the focus with the key held cancels the press and forgets the key, whose release
  // goes elsewhere: the next press arms again.
  grid.set_index(2);
  journal_.clear();
  key(VK_RETURN, true);
  grid.on_focus_out();
  pass(600);
  EXPECT_TRUE(journal_.empty());
  grid.set_focus();
  key(VK_RETURN, true);
  pass(500);
  key(VK_RETURN, false);
  EXPECT_EQ(journal_, Journal{context});
}

TEST_F(GridTest, OnlyTheVisibleRowsArePaintedAndAnEmptyGridStillPaintsItsHeader) {
  ListGrid& grid = make(1000, {60, -1}, 20);
  grid.set_index(500);
  ASSERT_EQ(grid.first_visible_row(), 496);
  grid.cells_drawn = 0;
  grid.drawn_rows.clear();
  form_->invalidate_all();
  UpdateWindow(form_->get_window());
  ht::run_until_idle();
  EXPECT_EQ(grid.drawn_rows, (std::vector<int32_t>{496, 496, 497, 497, 498, 498, 499, 499, 500, 500}));

  grid.rows = 0;
  grid.refresh();
  grid.headers_drawn = grid.cells_drawn = 0;
  form_->invalidate_all();
  UpdateWindow(form_->get_window());
  ht::run_until_idle();
  EXPECT_EQ(grid.headers_drawn, 2);
  EXPECT_EQ(grid.cells_drawn, 0);
  EXPECT_FALSE(grid.vertical_bar().is_visible());
}

TEST_F(GridTest, AColumnIsScrolledIntoViewFromEitherSide) {
  ListGrid& grid = make(2, {100, 100, 100});
  grid.set_rect({0, 0}, {152, 102});
  ASSERT_EQ(grid.painter().size().x, 150);
  struct Case {
    int32_t column, position;
  } cases[] = {{2, 150}, {1, 100}, {0, 0}, {1, 50}, {-1, 50}, {3, 50}};
  for (const auto& c : cases) {
    grid.ensure_column_visible(c.column);
    EXPECT_EQ(grid.horizontal_bar().get_position(), c.position) << c.column;
  }
  // Cell rectangles are clipped to the area: column 1 from x 50, column 2 just beyond it.
  Point position, size;
  grid.get_cell_rect(1, 1, position, size);
  EXPECT_EQ(position, (Point{51, 21}));
  EXPECT_EQ(size, (Point{100, 20}));
  grid.get_cell_rect(2, 0, position, size);
  EXPECT_EQ(position, (Point{151, 1}));
  EXPECT_EQ(size, (Point{0, 20}));
  // The drawing rectangle is not clipped and counts from the grid's own corner.
  EXPECT_EQ(grid.get_cell_position(2, 1), (Point{150, 20}));
  EXPECT_EQ(grid.get_cell_size(2, 1), (Point{100, 20}));
}

TEST_F(GridTest, ASkinsZeroItemHeightCountsAsOnePixel) {
  ListGrid flat(*form_, u"gdFlat", &journal_, 30);
  EXPECT_EQ(flat.get_item_height(0), 1);
  EXPECT_EQ(flat.vertical_bar().get_page(), 10);
  // Row 4 is four pixels down the 10-pixel-high area at (5, 130).
  tap({20, 134});
  EXPECT_EQ(flat.index(), 4);
  flat.drawn_rows.clear();
  form_->invalidate_all();
  UpdateWindow(form_->get_window());
  ht::run_until_idle();
  EXPECT_EQ(flat.drawn_rows.size(), 10u);
}

TEST_F(GridTest, PaintingAfterTheColumnsChangedWithoutARefreshEndsTheProcess) {
  ListGrid& grid = make(3, {60, 50});
  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1);
  get_log();
  auto child = ht::run_in_child([&]() -> int {
    grid.widths.push_back(20);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 170, 150);
    SelectObject(dc, bitmap);
    CanvasHolder canvas = std::make_unique<Canvas>(dc, Point{0, 0}, Point{170, 150});
    form_->paint(canvas, {0, 0}, {170, 150});
    return 0;
  });
  EXPECT_EQ(child.exit_code, 3);
  EXPECT_NE(log().find(skin_test::utf16_file(u"Gluck: Number of items in grid gdList had changed, but no refresh was "
                                             u"called @ ControlGrid::Painter::paint\n")
                           .substr(2)),
            std::string::npos);
  // Refreshed, the same change paints.
  grid.widths.push_back(20);
  grid.refresh();
  grid.cells_drawn = 0;
  form_->invalidate_all();
  UpdateWindow(form_->get_window());
  ht::run_until_idle();
  EXPECT_EQ(grid.cells_drawn, 9);
}

// Four columns of 70 pixels, ten rows, the two-dimensional cursor.
class CellGrid : public ControlGrid, public GridCellCursor {
 public:
  explicit CellGrid(Container& container) : ControlGrid(container, u"gdList", kKindNamed) { refresh(); }
  int32_t get_row_count() const override { return 10; }
  int32_t get_column_count() const override { return 4; }
  int32_t get_column_width(int32_t) const override { return 70; }
  void draw_cell(int32_t, int32_t, CanvasHolder&, Point, Point, bool, bool) override {}
};

TEST_F(GridTest, ACellGridsKeysScrollTheCurrentCellIntoViewBothWays) {
  // Both bars show: the area is 148 x 112, five rows high; the content 280 wide.
  CellGrid grid(*form_);
  ASSERT_EQ(grid.painter().size(), (Point{148, 112}));
  struct Step {
    KeyCode key;
    int repeat;
    GridCell cell;
    int32_t shift, first;
  } steps[] = {
      {kKeyRight, 1, {1, 0}, 0, 0},  {kKeyRight, 1, {2, 0}, 62, 0}, {kKeyRight, 2, {3, 0}, 132, 0},
      {kKeyDown, 6, {3, 6}, 132, 2}, {kKeyHome, 1, {0, 6}, 0, 2},   {kKeyUp, 1, {0, 5}, 0, 2},
      {kKeyEnd, 1, {3, 5}, 132, 2},
  };
  for (const auto& s : steps) {
    for (int i = 0; i < s.repeat; ++i) EXPECT_TRUE(grid.on_key_down(s.key)) << s.key;
    EXPECT_EQ(grid.current(), s.cell) << s.key;
    EXPECT_EQ(grid.horizontal_bar().get_position(), s.shift) << s.key;
    EXPECT_EQ(grid.first_visible_row(), s.first) << s.key;
  }
  // A tap picks the cell under it, counted with the columns shifted left by 132.
  journal_.clear();
  tap({6 + 20, 6 + 30});
  EXPECT_EQ(grid.current(), (GridCell{2, 3}));
  EXPECT_EQ(journal_, (Journal{"form: selection gdList", "form: cell gdList 2,3 at 12,10 form 26,36"}));
}

// The same skin on a 480 x 640 Pocket PC at 192 dpi: scale 2.
class GridScale2Test : public grid_test::GridFixture {
 protected:
  GridScale2Test()
      : GridFixture("platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\nos_major=4\n", {480, 640}, {480, 588}) {}
};

TEST_F(GridScale2Test, LengthsAndInsetsAreScaledAndTapsFindTheirRows) {
  ListGrid grid(*form_, u"gdList", &journal_, 20, {100, -1});
  // At (10, 10), 320 x 244, inset by 2: the area is 316 - 20 (the bar) x 240; rows 40 high.
  EXPECT_EQ(grid.get_item_height(0), 40);
  EXPECT_EQ(grid.painter().position(), (Point{12, 12}));
  EXPECT_EQ(grid.painter().size(), (Point{296, 240}));
  EXPECT_EQ(grid.column_offsets(), (std::vector<int32_t>{0, 100, 296}));
  EXPECT_EQ(grid.vertical_bar().get_page(), 6);
  EXPECT_EQ(grid.border_min(), (Point{2, 2}));
  journal_.clear();
  tap({150, 12 + 2 * 40 + 5});
  EXPECT_EQ(journal_, (Journal{"form: selection gdList", "form: cell gdList 1,2 at 38,5 form 150,97"}));
  Point position, size;
  grid.get_cell_rect(1, 2, position, size);
  EXPECT_EQ(position, (Point{112, 92}));
  EXPECT_EQ(size, (Point{196, 40}));
}

}  // namespace
