/*
 * Draws rounded frames from one-pixel-high rectangles and picks a light or dark colour that stands
 * out against a given one. draw_selection_frame combines the two: a frame in the given colour,
 * with a thinner line just inside it in the contrasting colour.
 */
#include <base/gfx/FocusFrame.h>

#include <algorithm>
#include <cmath>

namespace {

// The relative luminance of a colour, 0 for black to 1 for white.
double luminance(Color c) {
  // Undoes the sRGB curve, because luminance is a weighted sum of linear light and not of the
  // stored channel values.
  auto linear = [](uint8_t channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Runs from 1 for equal luminances to 1.05 / 0.05 = 21 for white against black; the order of the
// arguments does not matter.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

}  // namespace

void draw_focus_frame(CanvasHolder& canvas, Point position, Point size, int32_t width, int32_t radius, Color frame,
                      const Color* fill) {
  if (size.x <= 0 || size.y <= 0) return;
  // At least one pixel, and at most half the shorter side, so that opposite borders do not
  // overlap.
  const int32_t w = std::clamp(width, 1, std::max(1, std::min(size.x, size.y) / 2));
  const int32_t r = std::clamp(radius, 0, std::min(size.x, size.y) / 2);
  const int32_t inner_radius = std::max(0, r - w);
  const Point p = position;
  // Row by row: the outer edge steps in by one pixel a row towards each corner, the inner edge
  // likewise by what is left of the radius inside the frame.
  for (int32_t y = 0; y < size.y; ++y) {
    const int32_t edge = std::min(y, size.y - 1 - y);
    // For a 20 by 20 frame with width 2 and radius 5, row 0 has outer 5 and is one bar 10 wide.
    // Row 2 has outer 3 and inner 5, and from row 5 they are 0 and 2. Below the top bar, inner -
    // outer stays equal to w.
    const int32_t outer = edge < r ? r - edge : 0;
    if (edge < w) {
      canvas->fill_rect(Point{p.x + outer, p.y + y}, Point{size.x - 2 * outer, 1}, frame);
      continue;
    }
    const int32_t inner = w + (edge - w < inner_radius ? inner_radius - (edge - w) : 0);
    canvas->fill_rect(Point{p.x + outer, p.y + y}, Point{inner - outer, 1}, frame);
    canvas->fill_rect(Point{p.x + size.x - inner, p.y + y}, Point{inner - outer, 1}, frame);
    if (fill != nullptr && size.x > 2 * inner)
      canvas->fill_rect(Point{p.x + inner, p.y + y}, Point{size.x - 2 * inner, 1}, *fill);
  }
}

Color contrasting_colour(Color colour) {
  static constexpr Color kLight{255, 255, 255, 255};
  static constexpr Color kDark{0x10, 0x14, 0x1C, 255};
  const double l = luminance(colour);
  // A tie goes to the light colour.
  return contrast(l, luminance(kLight)) >= contrast(l, luminance(kDark)) ? kLight : kDark;
}

void draw_selection_frame(CanvasHolder& canvas, Point position, Point size, int32_t width, int32_t line, int32_t radius,
                          Color colour) {
  if (size.x <= 0 || size.y <= 0) return;
  // Clamped just as draw_focus_frame does it, so the inset matches the width really drawn.
  const int32_t w = std::clamp(width, 1, std::max(1, std::min(size.x, size.y) / 2));
  draw_focus_frame(canvas, position, size, w, radius, colour, nullptr);
  const Point inset{w, w};
  if (line <= 0 || size.x <= 2 * w || size.y <= 2 * w) return;
  // Taking w off the radius makes the line follow the inner edge of the outer frame around the
  // corners.
  draw_focus_frame(canvas, position + inset, size - inset - inset, line, std::max(0, radius - w),
                   contrasting_colour(colour), nullptr);
}
