// A colour as skins give it. Solid fills and text use the first three bytes.
#pragma once

#include <cstdint>

struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  friend bool operator==(const Color&, const Color&) = default;
};
