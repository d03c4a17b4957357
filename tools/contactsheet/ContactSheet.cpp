/*
 * Draws the sheet in two passes over the shots, and separately locates the menu bar's buttons in
 * one shot. The first pass reads just the picture sizes, because the layout, and with it the size
 * of the sheet, depends on them. The second decodes one shot at a time, reduces it and pastes it
 * into its place. Rows and cells of the layout are matched to the description by index, so both
 * must keep the same order.
 */
#include "ContactSheet.h"

#include <algorithm>

namespace contactsheet {

namespace {

void draw_missing(SheetImage& sheet, const Rect& rect, const LabelFont& font) {
  sheet.fill(rect, kMissingFill);
  sheet.frame(rect, kMissingInk);
  // A cross, so that an empty cell is never taken for a blank screen.
  const int steps = std::max(rect.width, rect.height);
  // Stepping along the longer side leaves no gaps in the diagonals: in a 100 x 50 cell, step 99
  // lands on column 99, row 49.
  for (int i = 0; i < steps; ++i) {
    const int x = rect.x + static_cast<int>(static_cast<int64_t>(i) * rect.width / steps);
    const int y = rect.y + static_cast<int>(static_cast<int64_t>(i) * rect.height / steps);
    sheet.set(x, y, kMissingInk);
    sheet.set(rect.x + rect.width - 1 - (x - rect.x), y, kMissingInk);
  }
  font.draw(sheet, Rect{rect.x + 4, rect.y + 4, rect.width - 8, kTextHeight}, "not reached", kMissingInk);
}

}  // namespace

SheetImage make_sheet(const Description& description, const LabelFont& headings, const LabelFont& labels) {
  std::vector<std::vector<ShotSize>> sizes;
  for (const Description::Row& row : description.rows) {
    sizes.emplace_back();
    for (const std::string& shot : row.shots) {
      ShotSize size;
      // A missing shot still adds its default size, which keeps the columns aligned.
      if (shot != "-") SheetImage::read_png_size(shot, size.width, size.height);
      sizes.back().push_back(size);
    }
  }
  const Layout layout = lay_out(description, sizes);

  SheetImage sheet(layout.width, layout.height, kPaper);
  for (size_t c = 0; c < layout.headings.size(); ++c)
    headings.draw(sheet, layout.headings[c], description.columns[c], kInk);
  for (size_t r = 0; r < layout.rows.size(); ++r) {
    const RowPlace& row = layout.rows[r];
    labels.draw(sheet, row.label_rect, row.label, kInk);
    for (size_t c = 0; c < row.cells.size(); ++c) {
      const CellPlace& cell = row.cells[c];
      if (cell.missing) {
        draw_missing(sheet, cell.rect, labels);
        continue;
      }
      const SheetImage shown = SheetImage::read_png(description.rows[r].shots[c]).reduced(cell.reduce);
      // The file may have changed since its size was read: only the cell is drawn.
      SheetImage clipped(cell.rect.width, cell.rect.height, kPaper);
      clipped.paste(shown, 0, 0);
      sheet.paste(clipped, cell.rect.x, cell.rect.y);
      // The frame lies one pixel outside the cell and so covers none of the shot.
      sheet.frame(Rect{cell.rect.x - 1, cell.rect.y - 1, cell.rect.width + 2, cell.rect.height + 2}, kShotFrame);
    }
  }
  return sheet;
}

bool find_bar_buttons(const SheetImage& shot, int min_gap, std::vector<int>& middles, int& bar_middle) {
  middles.clear();
  const int width = shot.width(), height = shot.height();
  if (width < 2 || height < 8) return false;
  // The colour is sampled at the right edge, so a bar with a button touching that edge is not
  // recognised.
  const uint32_t face = shot.at(width - 1, height - 2);
  int top = height - 1;
  while (top > 0 && shot.at(width - 1, top - 1) == face) --top;
  const int line = top - 1;
  const int bar_height = height - top;
  // On a screen 320 high, a bar of 6 to 106 rows is accepted.
  if (line < 0 || bar_height < 6 || bar_height > height / 3) return false;
  const uint32_t rule = shot.at(0, line);
  if (rule == face) return false;
  for (int x = 0; x < width; ++x)
    if (shot.at(x, line) != rule) return false;

  int run_start = -1, run_end = -1;
  for (int x = 0; x <= width; ++x) {
    bool ink = false;
    for (int y = top; x < width && y < height && !ink; ++y) ink = shot.at(x, y) != face;
    if (ink) {
      // With a min_gap of 4, ink in columns 10 and 14 is one button; in columns 10 and 15 it is
      // two.
      if (run_start >= 0 && x - run_end > min_gap) {
        middles.push_back((run_start + run_end) / 2);
        run_start = -1;
      }
      if (run_start < 0) run_start = x;
      run_end = x;
    }
  }
  if (run_start >= 0) middles.push_back((run_start + run_end) / 2);
  bar_middle = top + bar_height / 2;
  return true;
}

}  // namespace contactsheet
