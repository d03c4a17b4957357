// The icon list: cells laid out in rows, the selection moved by keys, starts by the action key
// and by taps (seen in the launch journal), and what a reload of launch.ini leaves selected.
#include "TodayFormTestSupport.h"

#include <launcher/IconCatalogue.h>
#include <today/ListIcons.h>
#include <today/TodayControls.h>
#include <today/TodayRegistry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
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
      {"16 wide, gap 4, in the list 214 wide at 24: 10 a row",
       {24, 2},
       238,
       std::vector<int32_t>(12, 16),
       4,
       20,
       points({{24, 2},
               {44, 2},
               {64, 2},
               {84, 2},
               {104, 2},
               {124, 2},
               {144, 2},
               {164, 2},
               {184, 2},
               {204, 2},
               {24, 22},
               {44, 22}})},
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

// The icon centred in its cell, the selection around it as far as the margin and the gap allow.
TEST(ListIconsLayout, TheSelectionStaysInsideTheCellAndItsGap) {
  struct Case {
    const char* what;
    Point icon;
    int32_t gap, row_height, margin;
    Point at, box_position, box_size;  // relative to the cell
  } cases[] = {
      {"16, gap 4: the margin fills the gap", {16, 16}, 4, 20, 2, {2, 2}, {0, 0}, {20, 20}},
      {"16, gap 4, a wider margin stops at the cell", {16, 16}, 4, 20, 9, {2, 2}, {0, 0}, {20, 20}},
      {"16, gap 4, no margin", {16, 16}, 4, 20, 0, {2, 2}, {2, 2}, {16, 16}},
      {"16, gap 1: the cell's one spare pixel, right and below", {16, 16}, 1, 17, 2, {0, 0}, {0, 0}, {17, 17}},
      {"16, gap 3", {16, 16}, 3, 19, 2, {1, 1}, {0, 0}, {19, 19}},
      {"a gauge 40 x 16 in a row of 16", {40, 16}, 4, 20, 2, {2, 2}, {0, 0}, {44, 20}},
      {"a gauge 40 x 16 in a row of 32", {40, 16}, 4, 36, 2, {2, 10}, {0, 8}, {44, 20}},
      {"a gauge with no picture: its gap", {0, 0}, 4, 20, 2, {10, 10}, {0, 0}, {4, 20}},
      {"an icon wider than the row", {50, 16}, 1, 17, 2, {0, 0}, {0, 0}, {51, 17}},
  };
  for (const Case& c : cases) {
    for (const Point cell : {Point{0, 0}, Point{24, 22}}) {
      const today::CellDrawing d = today::cell_drawing(cell, c.icon, c.gap, c.row_height, c.margin);
      EXPECT_EQ(d.icon, cell + c.at) << c.what;
      EXPECT_EQ(d.selection_position, cell + c.box_position) << c.what;
      EXPECT_EQ(d.selection_size, c.box_size) << c.what;
      // Never into the next cell, which begins after the icon and its gap, nor the next row.
      EXPECT_LE(d.selection_position.x + d.selection_size.x, cell.x + c.icon.x + c.gap) << c.what;
      EXPECT_LE(d.selection_position.y + d.selection_size.y, cell.y + c.row_height) << c.what;
    }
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
  // files 16 x 16, the gap 1, so rows are 17 high and the seventh item starts a second row.
  static std::string seven_items() {
    return launch_ini(applet("apl_ind", "RAM") + file_item("app", "\\Windows\\a.exe") + applet("apl_ind", "ROM") +
                          file_item("app", "\\Windows\\b.exe") + applet("apl_ind", "Battery") +
                          file_item("app", "\\Windows\\c.exe") + applet("apl_ind", "Storage"),
                      "indent=\"1\" largeicon=\"false\"");
  }
  // Twelve programs p0.exe to p11.exe with the given launch.ini properties.
  static std::string twelve_programs(const std::string& properties) {
    std::string items;
    for (int i = 0; i < 12; ++i) items += file_item("app", "\\Windows\\p" + std::to_string(i) + ".exe");
    return launch_ini(items, properties);
  }
  // `fill_store` puts pictures into the store before the list adds the skin's.
  void build(const std::function<void(::IconCatalogue&)>& fill_store = {}) {
    store_ = std::make_unique<::IconCatalogue>(::IconCatalogue::Table::kTodayItem, today::get_install_dir);
    if (fill_store) fill_store(*store_);
    list_ = std::make_unique<ListIcons>(*form_, u"listIcons", Control::kKindNamed);
    icon_ = std::make_unique<today::ButtonToday>(*form_, u"btnIcon", Control::kKindNamed);
    highlight_ = std::make_unique<today::FrameIconHighlight>(*form_, u"frmIconHighlight", Control::kKindNamed);
    status_ = std::make_unique<today::FrameStatus>(*form_, u"frmStatus", Control::kKindNamed);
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
  // The program of the last start in the journal ("p3.exe"), empty when nothing was started
  // since `before` lines.
  std::string started_since(size_t before) const {
    const std::vector<std::string> lines = journal();
    if (lines.size() <= before) return "";
    const std::string& line = lines.back();
    const size_t name = line.find("\\Windows\\") + 9;
    return line.substr(name, line.find('\t', name) - name);
  }

  std::unique_ptr<::IconCatalogue> store_;
  std::unique_ptr<ListIcons> list_;
  std::unique_ptr<today::ButtonToday> icon_;
  std::unique_ptr<today::FrameIconHighlight> highlight_;
  std::unique_ptr<today::FrameStatus> status_;
};

TEST_F(ListIconsTest, LaysTheItemsOutAtSeveralWidths) {
  write_launch(seven_items());
  build();
  ASSERT_EQ(list_->model().items().size(), 7u);
  EXPECT_EQ(list_->row_height(), 17);
  // Each icon and its gap after the one before; Storage would end at the right edge, 238.
  EXPECT_EQ(list_->cells(), points({{24, 2}, {65, 2}, {82, 2}, {123, 2}, {140, 2}, {181, 2}, {24, 19}}));
  EXPECT_EQ(list_->icon_widths(), (std::vector<int32_t>{40, 16, 40, 16, 40, 16, 40}));
  EXPECT_EQ(list_->get_design_size(), (Point{214, 36}));

  for (int32_t width : {48, 100, 214, 400}) {
    list_->set_rect(Point{24, 2}, Point{width, 36});
    EXPECT_EQ(list_->cells(), today::layout_cells(Point{24, 2}, 24 + width, list_->icon_widths(), 1, 17)) << width;
  }
  list_->set_rect(Point{24, 2}, Point{100, 36});
  EXPECT_EQ(list_->cells(), points({{24, 2}, {65, 2}, {82, 2}, {24, 19}, {41, 19}, {82, 19}, {24, 36}}));
  EXPECT_EQ(list_->get_design_size(), (Point{100, 53}));
  list_->set_rect(Point{24, 2}, Point{400, 36});
  EXPECT_EQ(list_->get_design_size(), (Point{400, 19}));
  list_->set_visible(false);
  EXPECT_EQ(list_->get_design_size(), (Point{0, 0}));
}

// With a gap of 4 a row of the 214-pixel list holds ten cells of 20: Down goes to the icon below,
// and a tap starts an item only strictly inside its cell, never on its left or top border.
TEST_F(ListIconsTest, RowsOfTenCellsOfTwentyTakeDownAndTapsByTheCells) {
  write_launch(twelve_programs("indent=\"4\" largeicon=\"false\""));
  build();
  EXPECT_EQ(list_->row_height(), 20);
  ASSERT_EQ(list_->cells().size(), 12u);
  for (size_t i = 0; i < 12; ++i)
    EXPECT_EQ(list_->cells()[i], (Point{24 + 20 * static_cast<int32_t>(i % 10), 2 + 20 * static_cast<int32_t>(i / 10)}))
        << i;

  list_->set_focus();
  ASSERT_EQ(list_->selected(), 0);
  EXPECT_TRUE(key(kKeyDown));
  EXPECT_EQ(list_->selected(), 10);
  EXPECT_TRUE(key(kKeyRight));
  EXPECT_TRUE(key(kKeyUp));
  EXPECT_EQ(list_->selected(), 1);
  EXPECT_TRUE(key(kKeyRight));
  EXPECT_TRUE(key(kKeyDown));  // nothing under item 2: the last item
  EXPECT_EQ(list_->selected(), 11);

  struct Tap {
    Point at;
    const char* started;  // empty: nothing
  } taps[] = {
      {{44, 12}, ""},         // the left border of cell 1
      {{45, 12}, "p1.exe"},   // just inside it
      {{63, 12}, "p1.exe"},   // its last column
      {{64, 12}, ""},         // the left border of cell 2
      {{24, 12}, ""},         // the left border of cell 0
      {{30, 2}, ""},          // the top border of the first row
      {{30, 3}, "p0.exe"},    // just below it
      {{30, 21}, "p0.exe"},   // the last line of the first row
      {{30, 22}, ""},         // the top border of the second row
      {{223, 12}, "p9.exe"},  // the tenth cell's last column
      {{45, 23}, "p11.exe"},  // the second row
      {{70, 30}, ""},         // below the first row, beside the second
      {{237, 12}, ""},        // right of the last cell of the row
  };
  for (const Tap& t : taps) {
    const size_t before = journal().size();
    tap(t.at, t.at);
    EXPECT_EQ(started_since(before), t.started) << t.at.x << "," << t.at.y;
  }
}

TEST_F(ListIconsTest, KeysMoveTheSelectionAndStopAtTheEdges) {
  write_launch(seven_items());
  build();
  list_->set_focus();
  ASSERT_TRUE(list_->is_focused());
  EXPECT_EQ(list_->selected(), 0);

  for (int i = 1; i <= 6; ++i) {
    EXPECT_TRUE(key(kKeyRight));
    EXPECT_EQ(list_->selected(), i);
  }
  EXPECT_TRUE(key(kKeyRight));  // on the last item: nothing moves, still handled
  EXPECT_EQ(list_->selected(), 6);
  EXPECT_FALSE(key(kKeyDown));  // the last row: left to the form
  EXPECT_EQ(list_->selected(), 6);
  EXPECT_TRUE(key(kKeyUp));  // Storage [24,65] lies under RAM [24,65]
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_FALSE(key(kKeyUp));  // the first row
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_TRUE(key(kKeyRight));
  EXPECT_TRUE(key(kKeyDown));  // item 1 [65,82] over nothing: the last item
  EXPECT_EQ(list_->selected(), 6);
  EXPECT_TRUE(key(kKeySpace));  // another key changes nothing but counts as handled
  EXPECT_EQ(list_->selected(), 6);

  EXPECT_TRUE(key(kKeyUp));
  ASSERT_EQ(list_->selected(), 0);
  EXPECT_TRUE(key(kKeyLeft));  // before the first item: the focus goes to the icon button
  EXPECT_TRUE(icon_->is_focused());
  EXPECT_FALSE(list_->is_focused());
  EXPECT_EQ(list_->selected(), -1);
}

TEST_F(ListIconsTest, TheActionKeyAndTapsStartItems) {
  write_launch(seven_items());
  build();
  const size_t before = journal().size();

  // Without a selection the action key only selects the first item.
  EXPECT_TRUE(key(kKeyEnter));
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_EQ(journal().size(), before);

  EXPECT_TRUE(key(kKeyRight));
  EXPECT_TRUE(key(kKeyEnter));
  std::vector<std::string> lines = journal();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back().substr(0, 20), "open\t\\Windows\\a.exe\t") << lines.back();
  EXPECT_EQ(list_->selected(), 1);

  // Item 3 (b.exe) lies in (123, 140) x (2, 19): inside starts it, borders and moves do not.
  tap(Point{127, 10}, Point{129, 12});
  lines = journal();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines.back().substr(0, 20), "open\t\\Windows\\b.exe\t") << lines.back();
  EXPECT_EQ(list_->selected(), 1);  // a tap leaves the selection
  tap(Point{123, 10}, Point{123, 10});
  tap(Point{127, 2}, Point{127, 2});
  tap(Point{127, 10}, Point{131, 10});
  tap(Point{235, 30}, Point{235, 30});  // beside the second row
  EXPECT_EQ(journal().size(), before + 2);
}

// Every gauge of one icon size is drawn as wide as its pictures, whichever row it lands on and
// however much room the row leaves.
TEST_F(ListIconsTest, GaugesOfOneSizeAreDrawnAtTheirPicturesWidth) {
  const std::string gauges = applet("apl_ind", "RAM") + applet("apl_ind", "ROM") + applet("apl_ind", "Battery") +
                             applet("apl_ind", "Storage") + applet("apl_ind", "Backlight");
  write_launch(seven_items());
  build();
  for (const char* properties :
       {"indent=\"1\" largeicon=\"false\"", "indent=\"4\" largeicon=\"false\"", "indent=\"4\" largeicon=\"true\""}) {
    SCOPED_TRACE(properties);
    write_launch(launch_ini(file_item("app", "\\Windows\\a.exe") + gauges, properties));
    ASSERT_TRUE(list_->reload());
    form_->set_active(false);  // no selection drawn
    for (int32_t width : {214, 150}) {
      list_->set_rect(Point{24, 2}, Point{width, 36});
      today_test::Target target(240, 120);
      RECT all{0, 0, 240, 120};
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      FillRect(target.dc(), &all, white);
      DeleteObject(white);
      CanvasHolder canvas = target.canvas();
      list_->paint(canvas, Point{0, 0}, Point{240, 120});
      // In each gauge's row, from its cell on: white up to the bar, the bar's columns, white.
      for (size_t i = 1; i < 6; ++i) {
        const Point cell = list_->cells()[i];
        auto inked = [&](int32_t x) {
          for (int32_t y = cell.y; y < cell.y + list_->row_height(); ++y)
            if (target.at(x, y) != 0xFFFFFFu) return true;
          return false;
        };
        int32_t x = cell.x;
        while (x < 240 && !inked(x)) ++x;
        const int32_t start = x;
        while (x < 240 && inked(x)) ++x;
        EXPECT_EQ(x - start, 40) << width << " gauge " << i << " at " << start;
      }
    }
  }
}

TEST_F(ListIconsTest, AReloadKeepsTheSelectionInsideTheItemsAndAnEmptiedListHoldsNothing) {
  write_launch(seven_items());
  build();
  list_->set_focus();
  for (int i = 0; i < 6; ++i) key(kKeyRight);
  ASSERT_EQ(list_->selected(), 6);

  write_launch(launch_ini(applet("apl_ind", "RAM") + file_item("app", "\\Windows\\a.exe"), "indent=\"1\""));
  ASSERT_TRUE(list_->reload());
  EXPECT_EQ(list_->cells().size(), 2u);
  EXPECT_EQ(list_->selected(), 1);
  const size_t before = journal().size();
  EXPECT_TRUE(key(kKeyEnter));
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
  EXPECT_FALSE(key(kKeyEnter));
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

// The skin's selection: a pale tile under the icon in a blue ring with corners cut two pixels
// deep, drawn over the icon with a white line inside it, two pixels larger than the icon on every
// side as far as the gap allows, never reaching the next cell; the focused icon button wears the
// blue ring on the same tint, cut the same way.
constexpr uint32_t kAccent = 0x2A74B8;
constexpr uint32_t kTint = 0xE2EDF8;
constexpr uint32_t kLine = 0xFFFFFF;

TEST_F(ListIconsTest, TheSelectionIsTheSkinsTileInsideTheCellAndItsGap) {
  struct Case {
    const char* what;
    std::string ini;
    Point box_position, box_size;  // of item 1
    Point icon;                    // item 1's icon, 16 x 16
  } cases[] = {
      // Cell 1 at (44, 2): the icon at (46, 4), the tile the whole cell, 20 x 20.
      {"gap 4", twelve_programs("indent=\"4\" largeicon=\"false\""), {44, 2}, {20, 20}, {46, 4}},
      // a.exe's cell at (65, 2) is 17 x 17 with the icon in its top-left corner: the frame
      // lies over the icon's top and left edges and in the gap right of it and below it.
      {"gap 1", seven_items(), {65, 2}, {17, 17}, {65, 2}},
  };
  write_launch(seven_items());
  build();
  EXPECT_EQ(list_->focus_colour(), (Color{0x2A, 0x74, 0xB8, 255})) << "the skin's, not the Today text colour";
  EXPECT_EQ(list_->focus_margin(), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_launch(c.ini);
    ASSERT_TRUE(list_->reload());
    list_->set_focus();
    list_->on_focus_in();
    key(kKeyRight);
    ASSERT_EQ(list_->selected(), 1);
    today_test::Target target(240, 80);
    CanvasHolder canvas = target.canvas();
    list_->paint(canvas, Point{0, 0}, Point{240, 80});
    const Point p = c.box_position, s = c.box_size;
    auto inside = [](Point at, Point position, Point size) {
      return at.x >= position.x && at.x < position.x + size.x && at.y >= position.y && at.y < position.y + size.y;
    };
    // Nothing of the selection outside its rectangle.
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 240; ++x)
        if (!inside(Point{x, y}, p, s)) {
          EXPECT_NE(target.at(x, y), kAccent) << x << "," << y;
          EXPECT_NE(target.at(x, y), kTint) << x << "," << y;
        }
    // The ring all along the edges but for the cut corners, over the icon where it must, and
    // the white line a pixel in.
    for (int i = 2; i < s.x - 2; ++i) {
      EXPECT_EQ(target.at(p.x + i, p.y), kAccent) << i;
      EXPECT_EQ(target.at(p.x + i, p.y + s.y - 1), kAccent) << i;
      EXPECT_EQ(target.at(p.x + i, p.y + 1), kLine) << i;
      EXPECT_EQ(target.at(p.x + i, p.y + s.y - 2), kLine) << i;
    }
    for (int i = 2; i < s.y - 2; ++i) {
      EXPECT_EQ(target.at(p.x, p.y + i), kAccent) << i;
      EXPECT_EQ(target.at(p.x + s.x - 1, p.y + i), kAccent) << i;
      EXPECT_EQ(target.at(p.x + 1, p.y + i), kLine) << i;
      EXPECT_EQ(target.at(p.x + s.x - 2, p.y + i), kLine) << i;
    }
    EXPECT_NE(target.at(p.x, p.y), kAccent);
    EXPECT_NE(target.at(p.x + s.x - 1, p.y + s.y - 1), kAccent);
    // The tile under the icon wherever the icon leaves it clear inside the line.
    for (int y = p.y + 2; y < p.y + s.y - 2; ++y)
      for (int x = p.x + 2; x < p.x + s.x - 2; ++x)
        if (!inside(Point{x, y}, c.icon, Point{16, 16})) {
          EXPECT_EQ(target.at(x, y), kTint) << x << "," << y;
        }
  }
}

// An icon of the selection's own colour (a backlight gauge drawn as a blue square of 16 x 16)
// stays apart from the ring: the white line lies between them, over the icon's edge where the
// gap leaves no room.
TEST_F(ListIconsTest, TheSelectionStaysPlainOverAnIconOfItsOwnColour) {
  dev_.write_file("\\Windows\\accent.bmp", today_test::solid_bmp(16, 16, kAccent));
  write_launch(seven_items());
  build([](::IconCatalogue& store) {
    for (const char16_t* state : {u"_empty", u"_full"})
      store.add(std::u16string(u"Backlight_16") + state, PictureHandle(u"\\Windows\\accent.bmp", false, 1));
  });
  for (const char* gap : {"1", "4"}) {
    SCOPED_TRACE(gap);
    write_launch(launch_ini(file_item("app", "\\Windows\\a.exe") + applet("apl_ind", "Backlight"),
                            std::string("indent=\"") + gap + "\" largeicon=\"false\""));
    ASSERT_TRUE(list_->reload());
    list_->set_focus();
    list_->on_focus_in();
    key(kKeyRight);
    ASSERT_EQ(list_->selected(), 1);
    today_test::Target target(240, 80);
    CanvasHolder canvas = target.canvas();
    list_->paint(canvas, Point{0, 0}, Point{240, 80});
    const today::CellDrawing d = today::cell_drawing(list_->cells()[1], Point{16, 16}, std::atoi(gap),
                                                     16 + std::atoi(gap), list_->focus_margin());
    const Point p = d.selection_position, s = d.selection_size;
    // The icon, in the screen's 16-bit rendering of the accent.
    const uint32_t icon = target.at(d.icon.x + 8, d.icon.y + 8);
    ASSERT_LE(halvane_testing::channel_distance(icon, kAccent), 8);
    for (int i = 2; i < s.x - 2; ++i)
      for (Point at :
           {Point{p.x + i, p.y}, Point{p.x + i, p.y + s.y - 1}, Point{p.x, p.y + i}, Point{p.x + s.x - 1, p.y + i}}) {
        EXPECT_EQ(target.at(at.x, at.y), kAccent) << at.x << "," << at.y;
      }
    for (int i = 2; i < s.x - 2; ++i)
      for (Point at : {Point{p.x + i, p.y + 1}, Point{p.x + i, p.y + s.y - 2}, Point{p.x + 1, p.y + i},
                       Point{p.x + s.x - 2, p.y + i}}) {
        EXPECT_GT(halvane_testing::channel_distance(target.at(at.x, at.y), icon), 0x80) << at.x << "," << at.y;
      }
  }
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
  EXPECT_FALSE(key(kKeyDown));

  EXPECT_EQ(status_->get_text(), u"no_application");
  today_test::Target target(240, 80);
  RECT all{0, 0, 240, 80};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(target.dc(), &all, white);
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
