// Picture files written from a pixel function: the device's sample pictures and the pictures the
// cost measurements use as a background are made with these.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace picture_files {

struct Rgb {
  uint8_t r, g, b;
};

using Pixels = std::function<Rgb(int x, int y)>;
using Indexes = std::function<uint8_t(int x, int y)>;

// A baseline JPEG file of quality 85; nothing when the encoder fails.
std::optional<std::string> jpeg(int width, int height, const Pixels& pixel);
// A GIF file of one image whose pixels index `palette` (2 to 256 colours); nothing when the
// encoder fails.
std::optional<std::string> gif(int width, int height, std::span<const Rgb> palette, const Indexes& index);
// An uncompressed BMP file stored bottom-up, as most writers store it: 8 bits a pixel with a
// table of 256 colours, or 24 bits a pixel.
std::string bmp(int width, int height, std::span<const Rgb> palette, const Indexes& index);
std::string bmp(int width, int height, const Pixels& pixel);

}  // namespace picture_files
