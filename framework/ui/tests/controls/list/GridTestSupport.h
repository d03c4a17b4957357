// The grid skin on a device, a list grid that draws its cells from the skin's looks and logs
// what it is asked, and a form that logs the grid's events.
#pragma once

#include "support/FormsTestSupport.h"

#include <base/os/CActiveScheduler.h>

#include <ui/controls/list/ControlGrid.h>
#include <ui/controls/list/GridIndexCursor.h>

#include <platform/testing.h>

#include <memory>
#include <string>
#include <vector>

namespace grid_test {

using form_test::Journal;
using form_test::narrow;

inline std::string xy(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// Solid pictures of grid.skinsrc, at scale 1 and 2.
inline void draw_pictures(const halvane_testing::TempDevice& dev) {
  // Each name and colour becomes two files, a 4 x 4 bitmap and an 8 x 8 one with "_x2" in its name
  // for scale 2. SetUp writes them before it loads the skin.
  const struct {
    const char* name;
    uint32_t colour;
  } pictures[] = {
      {"grid_paper", 0xE8E4D8}, {"grid_back", 0xF4F4F4},     {"grid_back_hover", 0xFFF8E0},
      {"grid_cell", 0xFFFFFF},  {"grid_selected", 0x3060C0}, {"grid_highlighted", 0xC8D8F0},
      {"grid_both", 0x204890},  {"grid_header", 0x707880},   {"grid_arrow", 0x505050},
      {"grid_page", 0xC0C0C0},  {"grid_thumb", 0x2060C0},
  };
  for (const auto& p : pictures) {
    dev.write_file(std::string("\\skins\\") + p.name + ".bmp", skin_test::solid_bmp(4, 4, p.colour));
    dev.write_file(std::string("\\skins\\") + p.name + "_x2.bmp", skin_test::solid_bmp(8, 8, p.colour));
  }
}

// A list of `rows` rows whose columns have the widths given (none: one weighted column).
// Cells show "column:row" in the look of their state; events are logged as "grid: ...".
class ListGrid : public ControlGrid, public GridIndexCursor {
 public:
  // The journal may be null, in which case the grid's events are dropped. It is not owned and has
  // to outlive the grid.
  ListGrid(Container& container, const std::u16string& name, Journal* journal, int32_t row_count,
           std::vector<int32_t> column_widths = {}, int32_t header_rows_height = 0)
      : ControlGrid(container, name, kKindNamed),
        rows(row_count),
        widths(std::move(column_widths)),
        header(header_rows_height),
        journal_(journal) {
    // While the ControlGrid constructor runs, the overrides below cannot be reached yet, so the
    // refresh waits until the counts, widths and header height are set.
    refresh();
  }

  int32_t get_row_count() const override { return rows; }
  int32_t get_column_count() const override { return static_cast<int32_t>(widths.size()); }
  int32_t get_column_width(int32_t column) const override {
    // An index outside the list answers -1, so with no widths given even column 0 does. A width of
    // -1 in the list reads the same.
    return column >= 0 && static_cast<size_t>(column) < widths.size() ? widths[static_cast<size_t>(column)] : -1;
  }
  int32_t get_header_height() const override { return header; }
  int32_t get_row_indent(int32_t) const override { return indent; }

  void draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                 bool highlighted) override {
    ++cells_drawn;
    // Added once for each cell, so a row drawn in two columns appears twice.
    drawn_rows.push_back(row);
    const Style& style = get_item_style(selected, highlighted);
    // The picture fills the whole cell and has to come first, or it would cover the text.
    style.picture.draw(canvas, position, size);
    // The text starts border_min inside the cell and loses both borders from its size. With
    // borders of 2 on each side, a cell 40 wide leaves 36 for the text.
    style.font.draw_text(canvas, style.color, text(column, row), position + border_min(),
                         size - border_min() - border_max(), 0, 1);
  }
  void draw_header_cell(int32_t column, CanvasHolder& canvas, Point position, Point size) override {
    ++headers_drawn;
    const Style& style = header_style();
    style.picture.draw(canvas, position, size);
    // Column 0 is titled "Col A", column 1 "Col B".
    style.font.draw_text(canvas, style.color, u"Col " + std::u16string(1, static_cast<char16_t>(u'A' + column)),
                         position + border_min(), size - border_min() - border_max(), 0, 1);
  }
  void on_indent_down(const CellEvent& event) override {
    note("indent " + std::to_string(event.column) + "," + std::to_string(event.row) + " at " + xy(event.in_cell));
  }

  static std::u16string text(int32_t column, int32_t row) {
    const std::string t = std::to_string(column) + ":" + std::to_string(row);
    // The text holds only digits, a colon and perhaps a minus sign, so each char can be widened on
    // its own. Column 1 of row 4 gives "1:4".
    return std::u16string(t.begin(), t.end());
  }

  int32_t rows;
  std::vector<int32_t> widths;
  int32_t header;
  int32_t indent = 0;
  // The counters and drawn_rows only grow. A test that wants the cost of one paint resets them
  // first.
  int cells_drawn = 0;
  int headers_drawn = 0;
  std::vector<int32_t> drawn_rows;

 private:
  void note(const std::string& what) {
    if (journal_) journal_->push_back("grid: " + what);
  }
  Journal* journal_;
};

// Logs the grid's events as "form: ...".
class GridForm : public forms_test::LoggingForm {
 public:
  // The base class and this one write to the same journal, so their entries stand in the order
  // they happened.
  GridForm(Properties& properties, Journal* journal)
      : LoggingForm(nullptr, properties, u"FormGrid", journal), journal_(journal) {}
  void on_cell_click(Control* sender, const CellEvent& cell) override {
    note("cell " + narrow(sender->name()) + " " + cell_text(cell));
  }
  void on_cell_context(Control* sender, const CellEvent& cell) override {
    note("context " + narrow(sender->name()) + " " + cell_text(cell));
  }
  void on_header_click(Control* sender, const HeaderEvent& header) override {
    note("header " + narrow(sender->name()) + " " + std::to_string(header.column) + " at " + xy(header.in_cell));
  }
  void on_header_context(Control* sender, const HeaderEvent& header) override {
    note("header context " + narrow(sender->name()) + " " + std::to_string(header.column));
  }
  void on_selection_changed(Control* sender) override { note("selection " + narrow(sender->name())); }
  // Counted instead of logged, which keeps highlight changes out of the journal a test compares.
  void on_highlight_changed(Control*) override { ++highlight_changes; }

  int highlight_changes = 0;

 private:
  static std::string cell_text(const CellEvent& cell) {
    // Column and row, then the point within the cell, then the point in the form: "1,4 at 3,5 form
    // 43,105".
    return std::to_string(cell.column) + "," + std::to_string(cell.row) + " at " + xy(cell.in_cell) + " form " +
           xy(cell.point);
  }
  // Used without a null check, unlike the grid's journal, so the form must be given one that
  // outlives it.
  void note(const std::string& what) { journal_->push_back("form: " + what); }
  Journal* journal_;
};

// The grid skin loaded on a device (a Pocket PC 240 x 320 unless given; a work area of 0 x 0:
// the device's own), the active scheduler for the long press, and a grid form shown in front.
class GridFixture : public skin_test::SkinFixture {
 protected:
  explicit GridFixture(const std::string& conf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n",
                       Point screen = {240, 320}, Point work = {240, 294})
      : SkinFixture(conf), screen_(screen), work_(work) {}
  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    draw_pictures(dev_);
    // Only x is tested, and a zero there replaces the whole work area with the one the device
    // reports.
    if (work_.x == 0) {
      Point bar;
      get_work_area(bar, work_, true);
    }
    // A failure here ends SetUp with scheduler_ and form_ still null, which the resets in TearDown
    // accept.
    ASSERT_TRUE(properties_.load(install("grid"), u"", screen_, work_));
    // The clock is made manual before the scheduler and the form exist, so nothing they time
    // starts on the real one.
    halvane_testing::use_manual_clock(1000);
    scheduler_ = std::make_unique<CActiveScheduler>();
    form_ = std::make_unique<GridForm>(properties_, &journal_);
    SetForegroundWindow(form_->get_window());
    form_->set_active(true);
    halvane_testing::run_until_idle();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the form goes while the scheduler and the properties it was built
    // on still exist, and the real clock returns last.
    form_.reset();
    scheduler_.reset();
    halvane_testing::use_real_clock();
    SkinFixture::TearDown();
  }
  // The screen point of a point of the form.
  Point on_screen(Point point) const {
    RECT window{};
    GetWindowRect(form_->get_window(), &window);
    // Adds the window's top left corner, so with the window at (0, 26) the form point (10, 20)
    // becomes (10, 46).
    return Point{window.left + point.x, window.top + point.y};
  }
  void tap(Point point) {
    const Point p = on_screen(point);
    halvane_testing::tap(p.x, p.y);
    // Handles the queued messages before returning, so a test can check the journal right after a
    // tap.
    halvane_testing::run_until_idle();
  }

  Point screen_, work_;
  // Declared before form_, and so destroyed after it, because the form is built on these
  // properties.
  Properties properties_;
  Journal journal_;
  std::unique_ptr<CActiveScheduler> scheduler_;
  std::unique_ptr<GridForm> form_;
};

}  // namespace grid_test
