// The contact sheet's description and where everything goes on it.
//
// A description is UTF-8 text, one statement a line ('#' starts a comment line):
//   column NAME     a column's heading, in order
//   row LABEL       a new row, labelled
//   shot PATH       the row's next cell: a PNG file, or "-" for a screen that was not reached
// Every row has one shot per column. Shots wider than kMaxShownWidth are shown reduced by a
// whole factor, and their row's label says so.
#pragma once

#include "SourceError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace contactsheet {

constexpr int kMaxColumns = 16;
constexpr int kMaxRows = 512;
constexpr size_t kMaxLineBytes = 4096;
constexpr size_t kMaxDescriptionBytes = 1u << 20;
// A shot is a device screen; nothing larger is one.
constexpr int kMaxShotSide = 2048;
constexpr int kMaxShownWidth = 320;
// The sheet as a whole, so that a description cannot ask for an unbounded picture.
constexpr int kMaxSheetSide = 32767;
constexpr int64_t kMaxSheetPixels = int64_t{120} << 20;

constexpr int kMargin = 8;
constexpr int kGap = 8;
constexpr int kTextHeight = 18;
// The space a shot that was not reached takes when nothing else in its row gives a size.
constexpr int kMissingWidth = 120;
constexpr int kMissingHeight = 40;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Description {
  std::vector<std::string> columns;
  struct Row {
    std::string label;
    std::vector<std::string> shots;  // one per column; "-" for none
  };
  std::vector<Row> rows;
};

// Reads a description; throws tools::SourceError naming the line and the rule it broke.
Description parse_description(const std::string& text);

struct ShotSize {
  int width = 0, height = 0;  // 0 x 0: no shot
};

struct CellPlace {
  Rect rect;       // where the shot is drawn, at its shown size
  int reduce = 1;  // the shot's side divided by this
  bool missing = false;
};

struct RowPlace {
  std::string label;  // the row's label, with a note when its shots are shown reduced
  Rect label_rect;
  std::vector<CellPlace> cells;
};

struct Layout {
  int width = 0, height = 0;
  std::vector<Rect> headings;  // one per column, above its cells
  std::vector<RowPlace> rows;
};

// The whole factor a shot of this width is shown reduced by.
int reduction_for(int width);

// Places every heading, label and shot; `sizes` holds a row of shot sizes per description
// row. Throws tools::SourceError when a size is out of bounds or the sheet would be too large.
Layout lay_out(const Description& description, const std::vector<std::vector<ShotSize>>& sizes);

}  // namespace contactsheet
