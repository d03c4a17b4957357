// The target of all painting: a device context with a stack of clip rectangles.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Color.h>
#include <platform/gdi.h>

#include <cstddef>
#include <memory>
#include <vector>

class Canvas {
 public:
  // The stack starts with the rectangle (origin, origin + size), applied at once. The device
  // context stays the caller's.
  Canvas(HDC dc, Point origin, Point size);
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  // The clip in force: the top of the stack.
  const RECT& clip_rect() const { return clips_.back(); }
  size_t clip_depth() const { return clips_.size(); }

  // Pushes the intersection of the clip in force with (position, position + size); an empty
  // intersection becomes a 0 x 0 rectangle at its top-left corner, which clips everything.
  void push_clip(Point position, Point size);
  // Pops the last push. The constructor's rectangle is never popped.
  void pop_clip();
  // Makes the device context's clip exactly the top rectangle.
  void apply_clip() const;
  // A solid fill of (position, position + size) in the colour's red, green and blue.
  void fill_rect(Point position, Point size, Color color) const;
  // A solid line one pixel wide in the colour's red, green and blue; like Polyline, the end
  // point itself is left undrawn, so outlines are drawn back to their first corner.
  void draw_line(Point from, Point to, Color color) const;

 private:
  HDC dc_;
  std::vector<RECT> clips_;
};

// The owner of one paint pass's canvas, handed by reference to every paint routine.
using CanvasHolder = std::unique_ptr<Canvas>;

void fill_rect(CanvasHolder& canvas, Point position, Point size, Color color);
void draw_line(Canvas* canvas, Point from, Point to, Color color);
void push_clip(CanvasHolder& canvas, Point position, Point size);
void pop_clip(CanvasHolder& canvas);
