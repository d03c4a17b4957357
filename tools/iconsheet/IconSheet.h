// The icon sheets' drawing tool: a readable description of the applet and indicator icons,
// drawn at each icon size into one sheet of square cells, written as GIF or PNG.
#pragma once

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

// Reads the description text; false with a message naming the line on any fault.
bool parse_description(const std::string& text, Description& out, std::string& error);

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

// Encoded files. A GIF holds at most 256 colours; false when the picture has more.
bool encode_gif(const Image& image, std::vector<uint8_t>& out);
void encode_png(const Image& image, std::vector<uint8_t>& out);

}  // namespace iconsheet
