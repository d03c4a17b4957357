// The image decoder's formats: each reads a whole file held in memory into 0x00RRGGBB pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// Whatever the record allows, a picture on a handheld never needs more than this.
constexpr int64_t kMaxPixels = int64_t{4096} * 4096;

// The sides a picture may have; asked before any pixel memory is taken.
struct Limits {
  int max_width = 0;
  int max_height = 0;
  bool admit(int64_t width, int64_t height) const {
    return width > 0 && height > 0 && width <= max_width && height <= max_height && width * height <= kMaxPixels;
  }
};

// Top row first, `width` pixels a row, 0x00RRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Each refuses (false) data that is not its format, is damaged or cut short, or is beyond `limits`.
bool decode_jpeg(const uint8_t* data, size_t size, const Limits& limits, Picture* out);
bool decode_gif(const uint8_t* data, size_t size, const Limits& limits, Picture* out);
bool decode_bmp(const uint8_t* data, size_t size, const Limits& limits, Picture* out);

}  // namespace imaging
