// The icon sheets' drawing tool: a readable description of the applet and indicator icons,
// drawn at each icon size into one sheet of square cells, written as GIF or PNG.
#pragma once

#include "SourceError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace iconsheet {

// One filled shape, in the 64-unit square of a cell (0,0 top-left, 64,64 bottom-right).
struct Shape {
  enum Kind { kRect, kEllipse, kRing, kPolygon, kLine };
  Kind kind = kRect;
  uint32_t colour = 0;          // 0xRRGGBB
  std::vector<double> numbers;  // the shape's coordinates, as its line gave them
};

struct Icon {
  std::string name;
  int column = 0;
  int row = 0;
  std::vector<Shape> shapes;  // drawn in order, later over earlier
};

struct Description {
  int columns = 0;
  int rows = 0;
  std::vector<Icon> icons;
};

// Reads the description text; throws tools::SourceError naming the line on any fault.
Description parse_description(const std::string& text);

// The sheets the tool writes, one per cell size, each with the mask beside it. The GIF sheets
// keep the description's colours; the largest is a PNG with soft edges.
struct SheetFile {
  int cell;
  const char* file;
  const char* mask;
  bool png;
};
inline constexpr SheetFile kSheetFiles[] = {
    {16, "icons_16.gif", "icons_16_1.gif", false},
    {32, "icons_32.gif", "icons_32_1.gif", false},
    {64, "icons_64.png", "icons_64_8.png", true},
};

// C++ declarations of the sheets' grid, files and of every icon's cell, for the code that cuts
// the sheets up: `kIconGridColumns` and `kIconGridRows`, `kIconSheetFiles` of
// `IconSheetFile {size, file}` and `kIconCells` of `IconCell {id, column, row}`, in the
// description's order. The includer declares both types.
std::string cells_source(const Description& description);

// A picture as 0xAARRGGBB words, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// The sheet at cell size `cell`: every icon drawn into its cell over a transparent background
// (alpha 0). `smooth` averages the samples of each pixel (soft edges and partial alpha);
// otherwise each pixel takes the colour most of its samples show, so the sheet keeps the
// description's colours exactly, as a palette picture needs.
Image render_sheet(const Description& description, int cell, bool smooth);

// The colours without their opacity, white where nothing is drawn: white is what a masked
// drawing needs under a clear pixel, and the mask's opacity blends the edges. The opacity as
// grey (white opaque, black clear); `threshold` turns it into black and white at half.
Image on_white(const Image& image);
Image opacity_mask(const Image& image, bool threshold);

// Encoded files. A GIF holds at most 256 colours; false when the picture has more. A PNG keeps
// the opacity when some pixel is not opaque.
bool encode_gif(const Image& image, std::vector<uint8_t>& out);
void encode_png(const Image& image, std::vector<uint8_t>& out);

}  // namespace iconsheet
