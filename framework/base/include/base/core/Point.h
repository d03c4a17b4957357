// A position, size or picture coordinate.
#pragma once

#include <cstdint>

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

inline bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(Point a, Point b) { return !(a == b); }
inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// Each coordinate times `s`, truncated toward zero.
Point scale_point(Point p, double s);
// Each coordinate times the reciprocal of `s`, truncated toward zero.
Point divide_point(Point p, double s);
Point max_point(Point a, Point b);
Point min_point(Point a, Point b);
