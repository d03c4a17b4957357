#include "SheetLayout.h"

#include <algorithm>

namespace contactsheet {

namespace {

[[noreturn]] void fail(int line, const std::string& what) { throw tools::SourceError{line, what, {}}; }

// The statement's word and the rest of the line after one space.
void split(const std::string& line, std::string& word, std::string& rest) {
  // Without a space, find gives npos and substr takes the whole line as the word, so a bare "row"
  // yields an empty label. Only the first space splits: "row Main menu" leaves "Main menu" in
  // rest.
  const size_t space = line.find(' ');
  word = line.substr(0, space);
  rest = space == std::string::npos ? std::string() : line.substr(space + 1);
}

}  // namespace

Description parse_description(const std::string& text) {
  Description out;
  if (text.size() > kMaxDescriptionBytes) fail(0, "the description is larger than 1 MiB");
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // For a last line without a newline this becomes text.size() + 1, which still ends the loop.
    at = end + 1;
    ++number;
    // Taken off before the tests below, so a CRLF file's blank lines still count as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineBytes) fail(number, "the line is longer than 4096 bytes");
    if (line.empty() || line[0] == '#') continue;
    if (line.find('\0') != std::string::npos) fail(number, "the line holds a zero byte");
    std::string word, rest;
    split(line, word, rest);
    if (word == "column") {
      // Rows are checked against the column count, so that count must not change once a row
      // exists.
      if (!out.rows.empty()) fail(number, "a column after the first row");
      if (out.columns.size() == kMaxColumns) fail(number, "more than 16 columns");
      out.columns.push_back(rest);
    } else if (word == "row") {
      if (out.columns.empty()) fail(number, "a row before any column");
      // A row is only known to be finished when the next one starts, so a short row is reported at
      // the following row's line. The last row has no follower and is checked after the loop.
      if (!out.rows.empty() && out.rows.back().shots.size() != out.columns.size())
        fail(number, "the row before has fewer shots than columns");
      if (out.rows.size() == kMaxRows) fail(number, "more than 512 rows");
      out.rows.push_back(Description::Row{rest, {}});
    } else if (word == "shot") {
      if (out.rows.empty()) fail(number, "a shot before any row");
      if (rest.empty()) fail(number, "a shot without a file (\"-\" for none)");
      if (out.rows.back().shots.size() == out.columns.size()) fail(number, "more shots than columns in the row");
      out.rows.back().shots.push_back(rest);
    } else {
      fail(number, "unknown statement '" + word + "'");
    }
  }
  // A row is refused without a column, so passing this test also proves there is at least one
  // column.
  if (out.rows.empty()) fail(number, "no row");
  if (out.rows.back().shots.size() != out.columns.size()) fail(number, "the last row has fewer shots than columns");
  return out;
}

int reduction_for(int width) {
  // Finds the smallest factor that fits the limit: 320 gives 1, 321 gives 2, and 800 gives 3,
  // since 640 is too small and 960 is enough.
  int reduce = 1;
  while (width > kMaxShownWidth * reduce) ++reduce;
  return reduce;
}

Layout lay_out(const Description& description, const std::vector<std::vector<ShotSize>>& sizes) {
  Layout out;
  const size_t columns = description.columns.size();
  if (sizes.size() != description.rows.size()) fail(0, "a size list per row is needed");
  // Each cell's shown size first; the columns and rows take the largest.
  std::vector<RowPlace> rows(description.rows.size());
  std::vector<int> row_heights(rows.size(), 0);
  std::vector<int64_t> column_widths(columns, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    if (sizes[r].size() != columns) fail(0, "row " + std::to_string(r + 1) + " has a size per column");
    int widest = 0, highest = 0, reduce = 1;
    rows[r].cells.resize(columns);
    for (size_t c = 0; c < columns; ++c) {
      const ShotSize size = sizes[r][c];
      CellPlace& cell = rows[r].cells[c];
      // Only 0 x 0 means no shot; a single zero side falls through to the bounds check and is
      // refused.
      cell.missing = size.width == 0 && size.height == 0;
      if (cell.missing) continue;
      if (size.width <= 0 || size.height <= 0 || size.width > kMaxShotSide || size.height > kMaxShotSide)
        fail(0, "row " + std::to_string(r + 1) + ": a shot of " + std::to_string(size.width) + " x " +
                    std::to_string(size.height) + " pixels is no screen");
      cell.reduce = reduction_for(size.width);
      cell.rect.width = size.width / cell.reduce;
      cell.rect.height = size.height / cell.reduce;
      widest = std::max(widest, cell.rect.width);
      highest = std::max(highest, cell.rect.height);
      reduce = std::max(reduce, cell.reduce);
    }
    // A second pass, because a missing cell borrows the largest width and height of the row's real
    // shots, known only now. In a row with none it takes 120 x 40, and highest is raised so the
    // row still gets that height.
    for (CellPlace& cell : rows[r].cells) {
      if (!cell.missing) continue;
      cell.rect.width = widest > 0 ? widest : kMissingWidth;
      cell.rect.height = highest > 0 ? highest : kMissingHeight;
      highest = std::max(highest, cell.rect.height);
    }
    for (size_t c = 0; c < columns; ++c)
      column_widths[c] = std::max<int64_t>(column_widths[c], rows[r].cells[c].rect.width);
    row_heights[r] = highest;
    rows[r].label = description.rows[r].label;
    if (reduce > 1) rows[r].label += " (shown at 1/" + std::to_string(reduce) + " size)";
  }

  std::vector<int64_t> column_x(columns, 0);
  // With columns 240 and 320 wide, the cells start at 8 and 256 and the sheet is 584 wide.
  int64_t x = kMargin;
  for (size_t c = 0; c < columns; ++c) {
    if (c > 0) x += kGap;
    column_x[c] = x;
    x += column_widths[c];
  }
  const int64_t width = x + kMargin;
  // Clamped while placing; a sheet beyond the limit is refused below.
  auto clamp = [](int64_t v) { return static_cast<int>(std::min<int64_t>(v, kMaxSheetSide)); };
  // The headings fill 8 to 26, so the first row's label starts at 34 and its shots at 54.
  int64_t y = kMargin + kTextHeight;
  for (size_t r = 0; r < rows.size(); ++r) {
    y += kGap;
    rows[r].label_rect = Rect{kMargin, clamp(y), clamp(width - 2 * kMargin), kTextHeight};
    // Room for the frame drawn around each shot.
    y += kTextHeight + 2;
    for (size_t c = 0; c < columns; ++c) {
      rows[r].cells[c].rect.x = clamp(column_x[c]);
      rows[r].cells[c].rect.y = clamp(y);
    }
    y += row_heights[r];
  }
  const int64_t height = y + kMargin;
  // The sides are tested before the product, which therefore stays far inside 64 bits. The area is
  // a limit of its own: 5000 x 30000 passes both sides but exceeds kMaxSheetPixels.
  if (width > kMaxSheetSide || height > kMaxSheetSide || width * height > kMaxSheetPixels)
    fail(0, "the sheet would be " + std::to_string(width) + " x " + std::to_string(height) + " pixels, too large");
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  for (size_t c = 0; c < columns; ++c)
    out.headings.push_back(Rect{clamp(column_x[c]), kMargin, clamp(column_widths[c]), kTextHeight});
  out.rows = std::move(rows);
  return out;
}

}  // namespace contactsheet
