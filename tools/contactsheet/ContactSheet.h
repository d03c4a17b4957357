// The contact sheet: the shots of a description laid out in labelled rows under column
// headings, drawn into one picture.
#pragma once

#include "LabelFont.h"
#include "SheetImage.h"
#include "SheetLayout.h"

#include <string>

namespace contactsheet {

constexpr uint32_t kPaper = 0xFFFFFF;
constexpr uint32_t kInk = 0x202020;
constexpr uint32_t kShotFrame = 0x909090;
constexpr uint32_t kMissingFill = 0xE8E0E0;
constexpr uint32_t kMissingInk = 0xA03030;

// Reads the shots the description names and draws the sheet; throws tools::SourceError naming
// the statement or file at fault. A shot "-" is drawn as a marked empty cell.
SheetImage make_sheet(const Description& description, const LabelFont& headings, const LabelFont& labels);

// The horizontal middles of the buttons in the menu bar along the bottom of a Pocket PC screen
// shot, left to right, and the bar's vertical middle. The bar is the band of one colour under a
// line across the screen; its buttons are the runs of other pixels, where runs closer than
// `min_gap` belong to one button. False when the shot shows no such bar.
bool find_bar_buttons(const SheetImage& shot, int min_gap, std::vector<int>& middles, int& bar_middle);

}  // namespace contactsheet
