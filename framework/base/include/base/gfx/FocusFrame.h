// The frames that mark the current icon of a list or grid, and the focused control's ring.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/Color.h>

#include <cstdint>

// A frame `width` thick along the inside of the rectangle, its corners cut `radius` pixels deep
// in steps of one pixel a row (a radius of 1 leaves out the outermost pixel) so that it reads as
// rounded, around an optional fill.
void draw_focus_frame(CanvasHolder& canvas, Point position, Point size, int32_t width, int32_t radius, Color frame,
                      const Color* fill);

// White or a near-black, whichever stands out more from the colour.
Color contrasting_colour(Color colour);

// The mark of the current icon, drawn over it: a frame `width` thick in the colour and, just
// inside it, a line `line` thick in the colour's contrasting colour. An icon of the frame's own
// colour, which the frame meets (or covers the edge of, where the gap between icons is narrow),
// still stands apart from it, so the mark stays plain over any icon.
void draw_selection_frame(CanvasHolder& canvas, Point position, Point size, int32_t width, int32_t line, int32_t radius,
                          Color colour);
