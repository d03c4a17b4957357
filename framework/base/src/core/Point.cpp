#include <base/core/Point.h>

#include <algorithm>

Point scale_point(Point p, double s) { return {static_cast<int32_t>(p.x * s), static_cast<int32_t>(p.y * s)}; }

Point divide_point(Point p, double s) {
  // Multiplying by the reciprocal, not dividing, as the skin geometry was computed on the device.
  const double reciprocal = 1.0 / s;
  return scale_point(p, reciprocal);
}

Point max_point(Point a, Point b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }

Point min_point(Point a, Point b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
