// Pictures as a user's camera or paint program leaves them, for the Today screen's background:
// one scene (a sky, a sun, hills, with a camera's grain) in each format the background form
// offers.
#pragma once

#include <optional>
#include <string>

enum class PictureFormat { kJpeg, kGif, kBmp };

// The scene at the size given as a file of the format: a baseline JPEG of quality 85, a GIF of
// 256 colours dithered from it, a 24-bit BMP stored bottom-up. Nothing when the encoder fails.
std::optional<std::string> scene_picture(PictureFormat format, int width, int height);
