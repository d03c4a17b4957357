// The list and cell cursors on a model that records what they ask of the grid: the current
// row through inserts, removals and moves, key navigation at the edges, taps outside the
// counts, and notifications only for real changes.
#include <ui/controls/list/GridCellCursor.h>
#include <ui/controls/list/GridIndexCursor.h>
#include <ui/core/Container.h>
#include <ui/core/Control.h>
#include <ui/skin/Properties.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// The grid's half of the model, reduced to counts and a log of its notifications.
template <class Cursor>
class Model : public Cursor {
 public:
  // Both counts read public fields, so a test can set them at any time and the cursor sees the new
  // value on its next call.
  int32_t get_row_count() const override { return rows; }
  int32_t get_column_count() const override { return columns; }
  // The tests compare this log whole and in order, so both the wording of the entries and the
  // order in which a cursor calls these overrides matter.
  void on_selection_changed() override { log.push_back("selection"); }
  void on_highlight_changed() override { log.push_back("highlight"); }
  void ensure_column_visible(int32_t column) override { log.push_back("column " + std::to_string(column)); }
  void ensure_row_visible(int32_t row) override { log.push_back("row " + std::to_string(row)); }

  int32_t rows = 10;
  int32_t columns = 1;
  Log log;
};

// The current row, reduced to an index. Being a derived class lets start_at write index_ directly.
class ListModel : public Model<GridIndexCursor> {
 public:
  // Sets the index without the notifications.
  void start_at(int32_t index) {
    index_ = index;
    // Empties the log as well, so that a test's expected log begins with the first call after the
    // start.
    log.clear();
  }
};

// The same for a current cell. start_at makes no range check, so a case can begin at a cell with
// no column or no row, such as {-1, 1}.
class CellModel : public Model<GridCellCursor> {
 public:
  void start_at(GridCell cell) {
    current_ = cell;
    log.clear();
  }
};

// The control the stylus events name; the cursors do not look at it.
class CursorTest : public ::testing::Test {
 protected:
  // Members are built in the order declared: container_ takes properties_, and part_ takes
  // container_, so this order has to stay.
  Properties properties_;
  Container container_{nullptr, properties_, u"", nullptr};
  struct Part : Control {
    explicit Part(Container& c) : Control(c, u"cells", kKindCode) {}
  } part_{container_};
};

TEST_F(CursorTest, TheCurrentRowFollowsItsItemThroughInsertsRemovalsAndMoves) {
  struct Change {
    // True calls on_rows_inserted, false calls on_rows_removed. A moved row is written as its
    // removal followed by its insertion, with the second position counted after the removal.
    bool insert;
    int32_t first, count;
  };
  struct Case {
    const char* what;
    int32_t index;
    std::vector<Change> changes;
    int32_t want;
  } cases[] = {
      {"a block removed before it", 5, {{false, 2, 2}}, 3},
      {"a block removed that ends just before it", 5, {{false, 0, 5}}, 0},
      {"removed with the block around it", 5, {{false, 4, 2}}, -1},
      {"removed as the block's first row", 5, {{false, 5, 1}}, -1},
      {"a block removed after it", 5, {{false, 6, 3}}, 5},
      {"rows inserted at it", 5, {{true, 5, 3}}, 8},
      {"rows inserted before it", 5, {{true, 4, 3}}, 8},
      {"rows inserted after it", 5, {{true, 6, 3}}, 5},
      {"another row moved from before it to after it", 5, {{false, 1, 1}, {true, 8, 1}}, 4},
      {"another row moved from after it to the top", 5, {{false, 7, 1}, {true, 0, 1}}, 6},
      {"no current row stays none", -1, {{true, 0, 2}, {false, 0, 2}}, -1},
      {"an empty change", 5, {{true, 0, 0}, {false, 0, 0}}, 5},
  };
  for (const auto& c : cases) {
    ListModel list;
    // The count stays at 20 through the changes. Every expected row lies below that, so a row that
    // moved is always one that can be scrolled to.
    list.rows = 20;
    list.start_at(c.index);
    // The changes are applied in turn, each to the index the last one left. With row 5 current,
    // removing row 7 leaves 5, and inserting one row at 0 then makes it 6.
    for (const Change& change : c.changes) {
      if (change.insert) {
        list.on_rows_inserted(change.first, change.count);
      } else {
        list.on_rows_removed(change.first, change.count);
      }
    }
    EXPECT_EQ(list.index(), c.want) << c.what;
    // A list selects whole rows, so the column of its selection is -1 even when a row is current.
    EXPECT_EQ(list.get_selection(), (GridCell{-1, c.want})) << c.what;
    // A change that moved the row is announced and keeps the row in view.
    Log want_log;
    // A current row that was removed logs "selection" alone, since there is no row left to scroll
    // to. Removing rows 2 and 3 before row 5 logs "selection", "row 3".
    if (c.want != c.index) want_log.push_back("selection");
    if (c.want != c.index && c.want >= 0) want_log.push_back("row " + std::to_string(c.want));
    // The expected log is worked out from the first and last index only. Cases of two changes may
    // announce each step, so just their index is checked.
    if (c.changes.size() == 1) {
      EXPECT_EQ(list.log, want_log) << c.what;
    }
  }
}

TEST_F(CursorTest, ListKeysMoveOneRowAndStopAtTheEdgesWithoutTakingTheKey) {
  struct Case {
    const char* what;
    int32_t rows, index;
    KeyCode key;
    // What on_key returns. At the edges Home differs from the arrows: on the first row Up is
    // refused, while Home is taken without moving.
    bool used;
    int32_t want;
  } cases[] = {
      {"down from none", 5, -1, kKeyDown, true, 0},
      {"up from none", 5, -1, kKeyUp, true, 0},
      {"down", 5, 2, kKeyDown, true, 3},
      {"page down is one row", 5, 2, kKeyPagedown, true, 3},
      {"page up is one row", 5, 2, kKeyPageup, true, 1},
      {"down at the last row", 5, 4, kKeyDown, false, 4},
      {"page down at the last row", 5, 4, kKeyPagedown, false, 4},
      {"up at the first row", 5, 0, kKeyUp, false, 0},
      {"page up at the first row", 5, 0, kKeyPageup, false, 0},
      {"home at the first row", 5, 0, kKeyHome, true, 0},
      {"end from none", 5, -1, kKeyEnd, true, 4},
      {"home from the end", 5, 4, kKeyHome, true, 0},
      {"an empty list takes no key", 0, -1, kKeyDown, false, -1},
      {"nor home", 0, -1, kKeyHome, false, -1},
      {"left is not a list key", 5, 2, kKeyLeft, false, 2},
      {"nor enter", 5, 2, kKeyEnter, false, 2},
  };
  for (const auto& c : cases) {
    ListModel list;
    list.rows = c.rows;
    list.start_at(c.index);
    // Gives the key a highlight to clear. Setting it writes a log entry of its own, so the log is
    // emptied again before the key is sent.
    list.set_highlight(3, 2);
    list.log.clear();
    EXPECT_EQ(list.on_key(c.key), c.used) << c.what;
    EXPECT_EQ(list.index(), c.want) << c.what;
    if (!c.used) {
      EXPECT_TRUE(list.log.empty()) << c.what;
      continue;
    }
    // A used key clears the row highlight and scrolls the row into view, moved or not.
    EXPECT_EQ(list.get_highlight_row(), -1) << c.what;
    // The row is scrolled to twice when the index changes, once by the change and once by the key.
    // Down from row 2 logs "selection", "row 3", "highlight", "row 3"; Home on the first row logs
    // only "highlight", "row 0".
    Log want;
    if (c.want != c.index) want = {"selection", "row " + std::to_string(c.want)};
    want.push_back("highlight");
    want.push_back("row " + std::to_string(c.want));
    EXPECT_EQ(list.log, want) << c.what;
  }
}

TEST_F(CursorTest, CellKeysMoveInsideTheCountsAndAlwaysTakeTheKey) {
  struct Case {
    const char* what;
    // Cells are written {column, row}. A missing column or row is -1, and the first key then goes
    // to index 0: Left and Right from {-1, 1} reach column 0, and Up from {2, -1} reaches row 0.
    // Down from {-1, 1} also goes to row 0, not row 2, and leaves the column missing.
    GridCell from;
    KeyCode key;
    bool used;
    GridCell want;
  } cases[] = {
      {"left", {2, 1}, kKeyLeft, true, {1, 1}},
      {"left in the first column", {0, 1}, kKeyLeft, true, {0, 1}},
      {"right in the last column", {3, 1}, kKeyRight, true, {3, 1}},
      {"right", {1, 1}, kKeyRight, true, {2, 1}},
      {"up in the first row", {1, 0}, kKeyUp, true, {1, 0}},
      {"down in the last row", {1, 2}, kKeyDown, true, {1, 2}},
      {"down", {1, 0}, kKeyDown, true, {1, 1}},
      {"home", {2, 2}, kKeyHome, true, {0, 2}},
      {"end", {0, 2}, kKeyEnd, true, {3, 2}},
      {"left from no column", {-1, 1}, kKeyLeft, true, {0, 1}},
      {"right from no column", {-1, 1}, kKeyRight, true, {0, 1}},
      {"down from no column", {-1, 1}, kKeyDown, true, {-1, 0}},
      {"up from no row", {2, -1}, kKeyUp, true, {2, 0}},
      {"page down is no cell key", {1, 1}, kKeyPagedown, false, {1, 1}},
  };
  for (const auto& c : cases) {
    CellModel cells;
    // Four columns and three rows make {3, 2} the last cell, which is why Right from column 3 and
    // Down from row 2 stay where they are.
    cells.columns = 4;
    cells.rows = 3;
    cells.start_at(c.from);
    EXPECT_EQ(cells.on_key(c.key), c.used) << c.what;
    EXPECT_EQ(cells.current(), c.want) << c.what;
    if (!c.used) {
      EXPECT_TRUE(cells.log.empty()) << c.what;
      continue;
    }
    Log want;
    if (!(c.want == c.from)) want.push_back("selection");
    // These three entries follow every used key, even one that stops at an edge. Unlike the list,
    // the change of cell does no scrolling itself, so each direction is logged once: Left from {2,
    // 1} gives "selection", "highlight", "column 1", "row 1".
    want.push_back("highlight");
    want.push_back("column " + std::to_string(c.want.column));
    want.push_back("row " + std::to_string(c.want.row));
    EXPECT_EQ(cells.log, want) << c.what;
    // The highlight goes along with the current cell here, where a list key resets it to -1.
    EXPECT_EQ(cells.get_highlight_column(), c.want.column) << c.what;
    EXPECT_EQ(cells.get_highlight_row(), c.want.row) << c.what;
  }
  // No rows or no columns: no key is used.
  for (auto [columns, rows] : {std::pair{0, 3}, std::pair{4, 0}}) {
    CellModel empty;
    empty.columns = columns;
    empty.rows = rows;
    EXPECT_FALSE(empty.on_key(kKeyRight));
    EXPECT_TRUE(empty.log.empty());
  }
}

TEST_F(CursorTest, TapsDragsAndContextPressesSelectOnlyCellsInsideTheCounts) {
  struct Tap {
    int32_t column, row;
    int32_t list_index;  // after the tap, starting from 1
    GridCell cell;       // after the tap, starting from (1, 1)
  } taps[] = {
      {2, 3, 3, {2, 3}},  {0, 0, 0, {0, 0}}, {-1, 2, 2, {1, 1}},  // the list ignores the column
      {4, 2, 2, {1, 1}},  {2, 5, 1, {1, 1}},                      // the row count: no row
      {2, -1, 1, {1, 1}},
  };
  for (const auto& t : taps) {
    // Gesture 0 is a press, 1 a drag and 2 a context press. Each starts from new cursors and must
    // give the same result.
    for (int gesture = 0; gesture < 3; ++gesture) {
      ListModel list;
      list.rows = 5;
      list.start_at(1);
      CellModel cells;
      // Columns 0 to 3 and rows 0 to 4 are inside. Column 4 with row 2 therefore leaves the cell
      // at (1, 1), while the list still goes to row 2.
      cells.columns = 4;
      cells.rows = 5;
      cells.start_at({1, 1});
      if (gesture == 0) {
        // The two points are the same for every tap, so the expected results rest on the column
        // and row alone.
        list.on_cell_down(t.column, t.row, {1, 1}, {9, 9}, part_);
        cells.on_cell_down(t.column, t.row, {1, 1}, {9, 9}, part_);
      } else if (gesture == 1) {
        list.on_cell_drag(t.column, t.row, {1, 1}, {9, 9}, part_);
        cells.on_cell_drag(t.column, t.row, {1, 1}, {9, 9}, part_);
      } else {
        list.on_cell_context_down(t.column, t.row, part_);
        cells.on_cell_context_down(t.column, t.row, part_);
      }
      const std::string what =
          std::to_string(t.column) + "," + std::to_string(t.row) + " gesture " + std::to_string(gesture);
      EXPECT_EQ(list.index(), t.list_index) << what;
      EXPECT_EQ(cells.current(), t.cell) << what;
      // Releases change nothing.
      list.on_cell_up(0, 0, {}, {}, part_);
      // Cell (0, 0) is inside the counts and differs from the expected result of every tap but the
      // one on (0, 0), so a release that selected would show up.
      list.on_cell_context_up(0, 0, part_);
      cells.on_cell_up(0, 0, {}, {}, part_);
      cells.on_cell_context_up(0, 0, part_);
      EXPECT_EQ(list.index(), t.list_index) << what;
      EXPECT_EQ(cells.current(), t.cell) << what;
    }
  }
}

TEST_F(CursorTest, OnlyARealChangeIsAnnounced) {
  ListModel list;
  list.rows = 5;
  // Three calls give two entries: the repeated (0, 2) is silent, but another column of the same
  // row counts as a change.
  list.set_highlight(0, 2);
  list.set_highlight(0, 2);
  list.set_highlight(1, 2);
  EXPECT_EQ(list.log, (Log{"highlight", "highlight"}));
  // The list draws the whole highlighted row, the selected row in every column.
  EXPECT_TRUE(list.is_highlighted(7, 2));
  EXPECT_FALSE(list.is_highlighted(1, 3));

  list.log.clear();
  list.set_index(3);
  list.set_index(3);
  EXPECT_TRUE(list.is_selected(5, 3));
  // A row outside the list is announced but not scrolled to; none clears the selection.
  list.set_index(9);
  list.set_index(-1);
  list.set_index(-1);
  // The first set_index(3) gives "selection" and "row 3", and its repeat nothing. Index 9 of 5
  // rows gives "selection" without a row, and so does the first -1.
  EXPECT_EQ(list.log, (Log{"selection", "row 3", "selection", "selection"}));
  EXPECT_FALSE(list.is_selected(0, 3));

  CellModel cells;
  cells.columns = 3;
  cells.rows = 3;
  // A new cell cursor already stands at (0, 0), so this is no change. The two checked calls after
  // it name column 3 of 3 and row -1, and are ignored.
  cells.set_current({0, 0});
  cells.set_current_checked(3, 0);
  cells.set_current_checked(0, -1);
  EXPECT_TRUE(cells.log.empty());
  cells.set_current_checked(2, 1);
  cells.set_current({2, 1});
  // Unchecked, out of range and never scrolled.
  cells.set_current({7, 9});
  // One entry comes from the checked move to (2, 1) and one from (7, 9). Setting (2, 1) a second
  // time adds none.
  EXPECT_EQ(cells.log, (Log{"selection", "selection"}));
  EXPECT_EQ(cells.get_selection(), (GridCell{7, 9}));
  // The current cell is drawn selected and highlighted at once, whatever the pointer does.
  cells.set_current({1, 1});
  cells.set_highlight(2, 2);
  EXPECT_TRUE(cells.is_selected(1, 1));
  EXPECT_TRUE(cells.is_highlighted(1, 1));
  EXPECT_FALSE(cells.is_highlighted(2, 2));
}

}  // namespace
