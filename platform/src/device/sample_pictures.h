// The pictures a device comes with in \My Documents: a JPEG, a GIF and a BMP of screen size,
// drawn here from simple shapes, so that whatever shows or chooses pictures has some to show.
#pragma once

#include <optional>
#include <string>

namespace sample_pictures {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

// A harbour at sunset, as a baseline JPEG file.
std::optional<std::string> sunset_jpeg();
// Tiles in two colours with a diamond on each, as a GIF file of 16 colours.
std::optional<std::string> tiles_gif();
// Green hills under a blue sky, as an uncompressed 8-bit BMP file.
std::string hills_bmp();

}  // namespace sample_pictures
