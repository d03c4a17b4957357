/*
 * Draws rectangles and lines on a device context under a stack of clip rectangles. A pushed
 * rectangle is cut to the one below it, so the top is already the intersection of the whole stack,
 * and apply_clip hands just that one to GDI after each change. The free functions forward to the
 * canvas.
 */
#include <base/gfx/Canvas.h>

Canvas::Canvas(HDC dc, Point origin, Point size) : dc_(dc) {
  clips_.push_back(RECT{origin.x, origin.y, origin.x + size.x, origin.y + size.y});
  apply_clip();
}

Canvas::~Canvas() = default;

void Canvas::push_clip(Point position, Point size) {
  // This reference is read before push_back, which may move the storage it points into.
  const RECT& top = clips_.back();
  Point top_left = max_point(Point{top.left, top.top}, position);
  Point bottom_right = min_point(Point{top.right, top.bottom}, position + size);
  // Rectangles that do not meet become an empty one instead of an inverted one: 0..10 with 20..30
  // gives 20..20.
  if (bottom_right.x < top_left.x || bottom_right.y < top_left.y) bottom_right = top_left;
  clips_.push_back(RECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y});
  apply_clip();
}

void Canvas::pop_clip() {
  // The constructor's rectangle stays: an unmatched pop must not leave the canvas without a clip.
  if (clips_.size() > 1) clips_.pop_back();
  apply_clip();
}

void Canvas::apply_clip() const {
  const RECT& r = clips_.back();
  // IntersectClipRect can only narrow the region, so the old clip is removed first; otherwise a
  // pop could not widen it again.
  SelectClipRgn(dc_, nullptr);
  IntersectClipRect(dc_, r.left, r.top, r.right, r.bottom);
}

void Canvas::fill_rect(Point position, Point size, Color color) const {
  RECT r{position.x, position.y, position.x + size.x, position.y + size.y};
  HBRUSH brush = CreateSolidBrush(RGB(color.r, color.g, color.b));
  FillRect(dc_, &r, brush);
  DeleteObject(brush);
}

void Canvas::draw_line(Point from, Point to, Color color) const {
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(color.r, color.g, color.b));
  HGDIOBJ previous = SelectObject(dc_, pen);
  // Polyline does not paint its last point, so the pixel at to stays as it was.
  POINT points[2] = {{from.x, from.y}, {to.x, to.y}};
  Polyline(dc_, points, 2);
  SelectObject(dc_, previous);
  DeleteObject(pen);
}

void draw_line(Canvas* canvas, Point from, Point to, Color color) { canvas->draw_line(from, to, color); }

void fill_rect(CanvasHolder& canvas, Point position, Point size, Color color) {
  canvas->fill_rect(position, size, color);
}

void push_clip(CanvasHolder& canvas, Point position, Point size) { canvas->push_clip(position, size); }

void pop_clip(CanvasHolder& canvas) { canvas->pop_clip(); }
