// The icon grid on the stand-in: its layout for the items, the icon size and the gap, the keys
// that pick up and carry an item, the stylus that drags one, the menu that removes one, and the
// frames the skin gives for items without an icon.
#include "ProgramFixture.h"
#include "support/LoopSteps.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

class GridIconsTest : public ProgramFixture {
 protected:
  // Items 0-6 as small icons (16) with a gap of 4: cells of 20. The test skin's grid has
  // borders of 3 on each side and bar margins of 1, so a 70 x 100 panel leaves 62 x 94:
  // 3 columns, 3 rows, no scroll bar.
  void seven_in_three_columns() {
    make_model(numbered_items(7), 4, false);
    load_skin();
    make_icons({70, 100});
    ASSERT_EQ(grid().get_column_count(), 3);
    ASSERT_EQ(grid().get_row_count(), 3);
  }
};

TEST_F(GridIconsTest, LaysOutColumnsByCellSizeAndLosesOneForTheScrollBar) {
  struct Case {
    const char* what;
    int items;
    bool large;
    int gap;
    Point panel;
    int cell, columns, rows;
  } cases[] = {
      {"3 columns, the rows fit", 7, false, 4, {70, 100}, 20, 3, 3},
      {"one cell too narrow for the bar", 7, false, 4, {70, 50}, 20, 2, 4},
      {"the rows fit: no bar", 6, false, 4, {70, 50}, 20, 3, 2},
      {"large icons, fewer columns", 7, true, 4, {240, 180}, 36, 6, 2},
      {"small icons on the same panel", 7, false, 4, {240, 180}, 20, 11, 1},
      {"the widest gap", 7, false, 15, {240, 180}, 31, 7, 1},
      {"no items", 0, false, 4, {70, 100}, 20, 3, 0},
      // Narrower than one cell, or than one cell and the bar: still one column.
      {"narrower than a cell", 7, false, 4, {20, 200}, 20, 1, 7},
      {"a cell, but not a cell and the bar", 7, false, 4, {30, 50}, 20, 1, 7},
      {"no width at all", 3, false, 4, {4, 50}, 20, 1, 3},
  };
  for (const Case& c : cases) {
    make_model(numbered_items(c.items), c.gap, c.large);
    load_skin();
    make_icons(c.panel);
    EXPECT_EQ(grid().cell_size(), c.cell) << c.what;
    EXPECT_EQ(grid().get_column_count(), c.columns) << c.what;
    EXPECT_EQ(grid().get_row_count(), c.rows) << c.what;
    // The painter agrees with the counts (it ends the process otherwise).
    form_->invalidate(Point{0, 0}, Point{240, 320});
    ht::run_until_idle();
    icons_.reset();
    form_.reset();
    model_.reset();
  }
}

TEST_F(GridIconsTest, KeysMoveTheCurrentItemInReadingOrderAndDownLeavesOnTheLastRow) {
  seven_in_three_columns();
  struct Case {
    int from;
    KeyCode key;
    bool handled;
    int to;
  } cases[] = {
      {2, kKeyRight, true, 3}, {3, kKeyLeft, true, 2}, {0, kKeyLeft, true, 0}, {6, kKeyRight, true, 6},
      {5, kKeyDown, true, 6},  {4, kKeyDown, true, 6}, {1, kKeyDown, true, 4}, {6, kKeyDown, false, 6},
      {1, kKeyUp, true, 0},    {4, kKeyUp, true, 1},   {0, kKeyUp, true, 0},   {4, kKey0, true, 4},
      {4, kKeyEsc, true, 4},   {4, kKeyHome, true, 4},
  };
  for (const Case& c : cases) {
    grid().set_current(grid().cell_of_index(c.from));
    EXPECT_EQ(grid().on_key_down(c.key), c.handled) << c.from << " key " << c.key;
    EXPECT_EQ(current_index(), c.to) << c.from << " key " << c.key;
    EXPECT_EQ(grid().held_cell(), PanelIcons::GridIcons::kNoCell);
  }
  EXPECT_EQ(order(*model_), "0 1 2 3 4 5 6");
  EXPECT_FALSE(model_->is_dirty());

  // A current cell without an item is put back on the first item by any key.
  grid().set_current(GridCell{1, 2});
  EXPECT_TRUE(grid().on_key_down(kKeyLeft));
  EXPECT_EQ(current_index(), 0);
  // Without items no key is taken.
  model_->set_items_of_type({}, 2);
  grid().update();
  EXPECT_FALSE(grid().on_key_down(kKeyRight));
  EXPECT_FALSE(grid().on_key_down(kKeyEnter));
}

TEST_F(GridIconsTest, TheActionKeyPicksAnItemUpAndTheKeysCarryItThroughTheList) {
  struct Case {
    int start;
    std::vector<unsigned> keys;
    const char* order;
    int current;
  } cases[] = {
      {4, {VK_RETURN, VK_LEFT, VK_LEFT, VK_RETURN}, "0 1 4 2 3 5 6", 2},
      {4, {VK_RETURN, VK_UP, VK_RETURN}, "0 4 1 2 3 5 6", 1},
      {1, {VK_RETURN, VK_DOWN, VK_DOWN, VK_RETURN}, "0 2 3 4 5 6 1", 6},
      {5, {VK_RETURN, VK_RIGHT, VK_RIGHT, VK_RETURN}, "0 1 2 3 4 6 5", 6},
      {2, {VK_RETURN, VK_RIGHT, VK_RETURN, VK_RIGHT}, "0 1 3 2 4 5 6", 4},
      // Put down at once: nothing moves.
      {3, {VK_RETURN, VK_RETURN}, "0 1 2 3 4 5 6", 3},
  };
  for (const Case& c : cases) {
    seven_in_three_columns();
    grid().set_current(grid().cell_of_index(c.start));
    for (unsigned key : c.keys) press(key);
    EXPECT_EQ(order(*model_), c.order) << c.start;
    EXPECT_EQ(current_index(), c.current) << c.start;
    EXPECT_EQ(model_->is_dirty(), std::string(c.order) != "0 1 2 3 4 5 6") << c.start;
    EXPECT_EQ(grid().held_cell(), PanelIcons::GridIcons::kNoCell) << c.start;
    icons_.reset();
    form_.reset();
    model_.reset();
  }
}

TEST_F(GridIconsTest, HeldItemIsTheCellDrawnWithTheCatchedPictureUntilPutDown) {
  seven_in_three_columns();
  grid().set_current(grid().cell_of_index(4));
  press(VK_RETURN);
  EXPECT_EQ(grid().held_cell(), (GridCell{1, 1}));
  press(VK_LEFT);
  EXPECT_EQ(grid().held_cell(), (GridCell{0, 1}));
  // Losing the focus ends the move where the item is.
  grid().on_focus_out();
  EXPECT_EQ(grid().held_cell(), PanelIcons::GridIcons::kNoCell);
  EXPECT_EQ(grid().current(), PanelIcons::GridIcons::kNoCell);
  grid().on_focus_in();
  EXPECT_EQ(current_index(), 0);
  EXPECT_EQ(order(*model_), "0 1 2 4 3 5 6");
  // A layout ends it too.
  press(VK_RETURN);
  ASSERT_NE(grid().held_cell(), PanelIcons::GridIcons::kNoCell);
  model_->notify(LauncherModel::Event{true, false});
  EXPECT_EQ(grid().held_cell(), PanelIcons::GridIcons::kNoCell);
}

TEST_F(GridIconsTest, TheStylusDragsAnItemAndNeverBeyondTheItems) {
  struct Case {
    const char* what;
    Point from;               // a cell
    std::vector<Point> path;  // form coordinates relative to the cell area's corner
    const char* order;
    int current;  // -1: none
  } cases[] = {
      {"onto item 4", {1, 0}, {{30, 30}}, "0 2 3 4 1 5 6", 4},
      {"along a row and back", {0, 0}, {{30, 10}, {50, 10}, {30, 10}}, "1 0 2 3 4 5 6", 1},
      {"below the last item: last, and the move ends", {1, 0}, {{30, 50}, {10, 10}}, "0 2 3 4 5 6 1", -1},
      {"far below the grid", {0, 1}, {{10, 150}}, "0 1 2 4 5 6 3", -1},
      {"left of the grid", {1, 1}, {{-5, 30}, {-20, 30}}, "0 1 2 3 4 5 6", 4},
      {"above the grid", {1, 1}, {{30, -2}, {30, -20}}, "0 1 2 3 4 5 6", 4},
      {"right of the last column", {1, 1}, {{61, 30}, {64, 10}}, "0 1 2 3 4 5 6", 4},
      // The cell area begins inside the grid's border: the last pixels of a drawn cell are
      // still that cell.
      {"to the far corner of item 4", {0, 0}, {{39, 39}}, "1 2 3 4 0 5 6", 4},
      {"to the near corner of item 4", {0, 0}, {{20, 20}}, "1 2 3 4 0 5 6", 4},
  };
  for (const Case& c : cases) {
    seven_in_three_columns();
    const Point origin = grid().painter().position();
    std::vector<Point> path;
    for (Point p : c.path) path.push_back(origin + p);
    drag(cell_middle(c.from.x, c.from.y), path);
    EXPECT_EQ(order(*model_), c.order) << c.what;
    EXPECT_EQ(current_index(), c.current) << c.what;
    EXPECT_EQ(grid().held_cell(), PanelIcons::GridIcons::kNoCell) << c.what;
    icons_.reset();
    form_.reset();
    model_.reset();
  }
}

TEST_F(GridIconsTest, ATapChoosesAnItemAndATapOnAnEmptyCellKeepsTheCurrentOne) {
  seven_in_three_columns();
  tap(cell_middle(2, 1));
  EXPECT_EQ(current_index(), 5);
  // The cell after the last item, and the empty rows below.
  tap(cell_middle(1, 2));
  EXPECT_EQ(current_index(), 5);
  tap(cell_middle(2, 3));
  EXPECT_EQ(current_index(), 5);
  EXPECT_EQ(order(*model_), "0 1 2 3 4 5 6");
  EXPECT_FALSE(model_->is_dirty());
}

TEST_F(GridIconsTest, CellAtPointCountsFromTheDrawnCellsAndIndexOfCellRefusesOutsideColumns) {
  seven_in_three_columns();
  const Point o = grid().painter().position();
  struct Case {
    Point at;
    bool clamp;
    GridCell cell;
  } cases[] = {
      {o, false, {0, 0}},
      {o + Point{19, 19}, false, {0, 0}},
      {o + Point{20, 0}, false, {1, 0}},
      {o + Point{-1, -1}, false, {-1, -1}},
      {o + Point{-21, 5}, false, {-2, 0}},
      {o + Point{61, 45}, false, {3, 2}},
      {o + Point{61, 45}, true, {-1, -1}},
      {o + Point{25, 45}, true, {-1, -1}},  // after the last item
      {o + Point{5, 45}, true, {0, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid().cell_at_point(c.at, c.clamp), c.cell) << c.at.x << "," << c.at.y << " " << c.clamp;
  }
  struct Index {
    GridCell cell;
    int index;
  } indexes[] = {{{0, 0}, 0}, {{2, 1}, 5}, {{0, 2}, 6}, {{1, 2}, 7}, {{3, 0}, -1}, {{-1, 1}, -1}, {{0, -1}, -1}};
  for (const Index& i : indexes) {
    EXPECT_EQ(grid().index_of_cell(i.cell), i.index) << i.cell.column << "," << i.cell.row;
  }
  for (int index : {0, 4, 6}) EXPECT_EQ(grid().index_of_cell(grid().cell_of_index(index)), index);
}

TEST_F(GridIconsTest, TheMenuOfAnItemRemovesItByTapAndHoldAndByTheContextKey) {
  struct Case {
    const char* what;
    bool by_key;
    int item;
    std::vector<unsigned> menu_keys;
    const char* order;
  } cases[] = {
      // The menu opens above the pen (which lifts outside it) when there is room above.
      {"hold, Remove", false, 6, {VK_DOWN, VK_RETURN}, "0 1 2 3 4 5"},
      {"hold, dismissed", false, 6, {VK_ESCAPE}, "0 1 2 3 4 5 6"},
      {"context key, Remove", true, 5, {VK_DOWN, VK_RETURN}, "0 1 2 3 4 6"},
      {"context key, dismissed", true, 5, {VK_ESCAPE}, "0 1 2 3 4 5 6"},
  };
  for (const Case& c : cases) {
    seven_in_three_columns();
    const int rows_before = grid().get_row_count();
    if (c.by_key) {
      grid().set_current(grid().cell_of_index(c.item));
      ht::press_key(nullptr, VK_APPS);
    } else {
      const Point p = on_screen(cell_middle(c.item % 3, c.item / 3));
      ht::stylus_down(p.x, p.y);
      ht::hold(2000);
      ht::stylus_up(p.x, p.y);
    }
    for (unsigned key : c.menu_keys) ht::press_key(nullptr, key);
    gallery_test::pump_input();
    EXPECT_EQ(order(*model_), c.order) << c.what;
    const bool removed = std::string(c.order).size() < 13;
    EXPECT_EQ(model_->is_dirty(), removed) << c.what;
    // Six items in three columns: one row fewer.
    EXPECT_EQ(grid().get_row_count(), removed ? rows_before - 1 : rows_before) << c.what;
    icons_.reset();
    form_.reset();
    model_.reset();
  }
}

// Opened by the context key, the menu hangs from the current cell's bottom-left corner, kept on
// the screen, so that it neither covers the icon it is for nor starts at the screen's corner.
TEST_F(GridIconsTest, TheContextKeyOpensTheMenuBelowTheCurrentCell) {
  struct Case {
    const char* what;
    Point panel;
    int item;
  } cases[] = {
      {"first item", {70, 100}, 0},
      {"middle of the grid", {70, 100}, 4},
      {"last item", {70, 100}, 6},
      // The last row ends near the screen's bottom: the menu goes up to stay on the screen.
      {"no room below", {70, 280}, 6},
  };
  for (const Case& c : cases) {
    make_model(numbered_items(7), 4, false);
    load_skin();
    make_icons(c.panel);
    grid().set_current(grid().cell_of_index(c.item));
    ht::run_until_idle();
    const GridCell cell = grid().current();
    const Point corner = on_screen(
        grid().painter().position() +
        Point{cell.column * grid().cell_size(), (cell.row - grid().first_visible_row() + 1) * grid().cell_size()});
    RECT menu{};
    bool shown = false;
    {
      loop_test::Steps steps(60000);
      int turns = 0;
      std::function<void()> look = [&] {
        if (HWND popup = popup_window()) {
          GetWindowRect(popup, &menu);
          shown = true;
          ht::press_key(nullptr, VK_ESCAPE);
        } else if (++turns < 200) {
          steps.then(look);
        }
      };
      steps.then(look);
      ht::press_key(nullptr, VK_APPS);
      gallery_test::pump_input();
      ASSERT_FALSE(steps.timed_out()) << c.what;
    }
    ASSERT_TRUE(shown) << c.what;
    const int width = menu.right - menu.left, height = menu.bottom - menu.top;
    const int screen_x = GetSystemMetrics(SM_CXSCREEN), screen_y = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(menu.left, std::clamp(corner.x, 0, screen_x - width)) << c.what;
    EXPECT_EQ(menu.top, std::clamp(corner.y, 0, screen_y - height)) << c.what;
    EXPECT_EQ(order(*model_), "0 1 2 3 4 5 6") << c.what;
    icons_.reset();
    form_.reset();
    model_.reset();
  }
}

// The menu's first entry is the item's name, which comes from data: the native menu takes a
// single "&" as a mnemonic's mark, so the name reaches it with every "&" doubled.
TEST_F(GridIconsTest, TheMenuShowsTheItemsNameWithItsAmpersands) {
  make_model({{"app_doc", "\\My Documents\\Tom &amp; Jerry &amp;.txt"}}, 4, false);
  load_skin();
  make_icons({70, 100});
  ASSERT_EQ(narrow(model_->items()[0]->get_name()), "Tom & Jerry &");
  grid().set_current(grid().cell_of_index(0));
  ht::run_until_idle();
  ht::MessageRecorder recorder(form_->get_window());
  std::u16string shown;
  {
    loop_test::Steps steps(60000);
    int turns = 0;
    std::function<void()> look = [&] {
      if (popup_window() != nullptr) {
        for (const ht::RecordedMessage& m : recorder.messages()) {
          if (m.message != WM_INITMENUPOPUP) continue;
          char16_t text[64] = {};
          GetMenuStringW(reinterpret_cast<HMENU>(m.wparam), 0, text, 64, MF_BYPOSITION);
          shown = text;
        }
        ht::press_key(nullptr, VK_ESCAPE);
      } else if (++turns < 200) {
        steps.then(look);
      }
    };
    steps.then(look);
    ht::press_key(nullptr, VK_APPS);
    gallery_test::pump_input();
    ASSERT_FALSE(steps.timed_out());
  }
  EXPECT_EQ(narrow(shown), "Tom && Jerry &&");
}

TEST_F(GridIconsTest, NoMenuOutsideTheItems) {
  seven_in_three_columns();
  const Point p = on_screen(cell_middle(2, 2));
  ht::stylus_down(p.x, p.y);
  ht::hold(2000);
  ht::stylus_up(p.x, p.y);
  const size_t menus = ht::live_menu_count();
  // Were a menu shown, this would choose its second entry.
  ht::press_key(nullptr, VK_DOWN);
  ht::press_key(nullptr, VK_RETURN);
  gallery_test::pump_input();
  EXPECT_EQ(ht::live_menu_count(), menus);
  EXPECT_EQ(order(*model_), "0 1 2 3 4 5 6");
}

TEST_F(GridIconsTest, TheFrameIsTheWidestThatFitsTheIconAndComesFromTheSkinInUse) {
  make_model(numbered_items(3), 4, false);
  load_skin();
  make_icons();
  ASSERT_EQ(grid().frames().size(), 3u);
  EXPECT_EQ(grid().frames()[0].size(), (Point{14, 14}));
  EXPECT_EQ(grid().chosen_frame(), 0);  // 14 for 16
  model_->settings().set_large_icons(true);
  model_->notify(LauncherModel::Event{true, false});
  EXPECT_EQ(grid().chosen_frame(), 1);  // 30 for 32

  // Another skin without frames: none, and cells show only their background.
  ASSERT_TRUE(properties_.load_skin(install("program_plain"), screen_size(), Point{0, 0}));
  ht::run_until_idle();
  EXPECT_TRUE(grid().frames().empty());
  EXPECT_EQ(grid().chosen_frame(), -1);
  ASSERT_TRUE(properties_.load_skin(install("program"), screen_size(), Point{0, 0}));
  EXPECT_EQ(grid().frames().size(), 3u);
  EXPECT_EQ(grid().chosen_frame(), 1);
}

// The current cell is framed over its icon in the skin's "Focus" colour with a line of the
// contrasting colour inside: an icon of the selection's own colour, a square filling its 16 x 16,
// stays apart from the frame whatever the gap, also where the frame has to lie over the icon's
// edge; the held cell is framed as well, in "FocusHeld", over its "catched" tile.
TEST_F(GridIconsTest, TheCurrentCellStaysPlainOverAnIconOfTheSelectionsColour) {
  constexpr uint32_t kSelect = 0x3A6EA5;  // the test skin's "Focus", and its tile's inside
  constexpr uint32_t kHeld = 0xB06A10;    // its "FocusHeld"
  dev_.write_file("\\Program Files\\Halvane\\icons_16.gif", skin_test::solid_bmp(96, 48, kSelect));
  catalogue_ = std::make_unique<IconCatalogue>();
  for (bool held : {false, true}) {
    for (int gap : {1, 2, 4, 9}) {
      SCOPED_TRACE(testing::Message() << "gap " << gap << (held ? ", held" : ""));
      make_model({{"apl_set", "Clock"}, {"apl_set", "Sound"}}, gap, false);
      load_skin();
      make_icons();
      ASSERT_EQ(current_index(), 0);
      if (held) press(VK_RETURN);
      const int cell = grid().cell_size(), icon = (cell - 16) / 2;
      ht::DibTarget target(cell, cell);
      CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{cell, cell});
      grid().draw_cell(0, 0, canvas, Point{0, 0}, Point{cell, cell}, true, true);
      // The icon, in the screen's rendering of the colour, inside what the frame covers.
      const uint32_t inside = target.at(icon + 8, icon + 8);
      ASSERT_LE(ht::channel_distance(inside, kSelect), 8);
      EXPECT_EQ(target.at(std::max(icon, 2), std::max(icon, 2)), inside);
      for (int i = 0; i < cell; ++i) {
        // The frame along the cell's edge, the line just inside it of another colour.
        for (Point p : {Point{i, 0}, Point{i, cell - 1}, Point{0, i}, Point{cell - 1, i}}) {
          EXPECT_EQ(target.at(p.x, p.y), held ? kHeld : kSelect) << p.x << "," << p.y;
        }
        if (i < 1 || i >= cell - 1) continue;
        for (Point p : {Point{i, 1}, Point{i, cell - 2}, Point{1, i}, Point{cell - 2, i}}) {
          EXPECT_GT(ht::channel_distance(target.at(p.x, p.y), inside), 0x80) << p.x << "," << p.y;
        }
      }
      icons_.reset();
      form_.reset();
      model_.reset();
    }
  }
}

TEST_F(GridIconsTest, LayoutAndSelectionChangesAreLogged) {
  seven_in_three_columns();
  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1);
  get_log();
  const size_t before = log().size();
  press(VK_RIGHT);
  model_->notify(LauncherModel::Event{false, true});  // not the items: no layout
  model_->notify(LauncherModel::Event{true, false});
  std::string added = log().substr(before);
  if (before == 0) added.erase(0, 2);  // the byte-order mark
  EXPECT_EQ(added, skin_test::utf16_file(u"on_selection_changed\nPanelIcons::GridIcons::update()\n").substr(2));
}

}  // namespace
