// The skin pictures' drawing tool: a readable description of small pictures, each drawn at its
// design size and at twice that size, so that neither is an enlargement of the other.
//
// The description, one statement per line, '//' starting a comment:
//   colour NAME #RRGGBB              a name for a colour
//   picture NAME WIDTH HEIGHT        the shapes below it draw this picture (design pixels)
//   rect C X0 Y0 X1 Y1               a filled rectangle, right and bottom edges outside
//   ellipse C CX CY RX RY            a filled ellipse
//   gradient C1 C2 X0 Y0 X1 Y1       a rectangle shading from C1 at its top to C2 at its bottom
//   round C X0 Y0 X1 Y1 R            a rectangle with its corners rounded to radius R
//   roundgradient C1 C2 X0 Y0 X1 Y1 R   the same, shading from C1 at its top to C2 at its bottom
//   line C X0 Y0 X1 Y1 W             a stroke W wide from one point to the other, round ends
//   triangle C X0 Y0 X1 Y1 X2 Y2     a filled triangle
// Coordinates are design pixels and may have fractions, which show at scale 2. Later shapes
// are drawn over earlier ones; what no shape covers is transparent.
//
// rect, ellipse and gradient colour the pixels whose centre they cover. round, roundgradient,
// line and triangle have smooth edges: over a drawn pixel they blend with it by the share of the pixel
// they cover; over a clear one (the mask has no half measures) they draw where they cover at
// least half of it.
#pragma once

#include "IconSheet.h"
#include "SourceError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skinart {

struct Shape {
  enum Kind { kRect, kEllipse, kGradient, kRound, kRoundGradient, kLine, kTriangle };
  Kind kind = kRect;
  uint32_t colour = 0;    // 0xRRGGBB
  uint32_t colour2 = 0;   // a gradient's bottom colour
  std::vector<double> n;  // the shape's numbers, as its line gave them
};

struct Picture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<Shape> shapes;
};

inline constexpr int kMaxSide = 512;
inline constexpr size_t kMaxPictures = 256;
inline constexpr size_t kMaxShapes = 4096;

// Reads the description; throws tools::SourceError naming the line on any fault.
std::vector<Picture> parse(const std::string& text);

// The picture at `scale` (1 or 2) over a transparent background (alpha 0).
iconsheet::Image render(const Picture& picture, int scale);

}  // namespace skinart
