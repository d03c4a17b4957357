// A position, size or picture coordinate.
#pragma once

#include <cstdint>

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};
