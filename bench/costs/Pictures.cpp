#include "Pictures.h"

#include "device/picture_files.h"

#include <cstdint>
#include <vector>

namespace {

using picture_files::Rgb;

uint8_t clamp_channel(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A small hash of the pixel's place: the grain, the same at every run.
int grain(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>((h ^ (h >> 16)) % 25) - 12;
}

// A triangle wave over x: 0 at the start of each period, `height` at its middle.
int triangle(int x, int period, int height) {
  const int phase = x % period, half = period / 2;
  return height * (phase < half ? phase : period - phase) / half;
}

// A sky lightening down to the horizon with a sun low on the left, a range of far hills and a
// green one in front, all in proportion to the picture's size.
Rgb scene(int x, int y, int width, int height) {
  const int horizon = height * 11 / 20;
  const int far_ridge = horizon - height / 12 + triangle(x, width / 3, height / 14);
  const int near_ridge = horizon + height / 8 - triangle(x + width / 5, width / 2, height / 10);
  int r, g, b;
  if (y >= near_ridge) {
    r = 70 + 40 * (y - near_ridge) / height, g = 130 + 60 * (y - near_ridge) / height, b = 50;
  } else if (y >= far_ridge) {
    r = 60, g = 95, b = 80 + 30 * (y - far_ridge) / height;
  } else {
    const int sun_x = width / 4, sun_y = horizon - height / 6, sun_r = width / 12;
    const int d2 = (x - sun_x) * (x - sun_x) + (y - sun_y) * (y - sun_y);
    r = 60 + 150 * y / horizon, g = 110 + 100 * y / horizon, b = 200 + 40 * y / horizon;
    if (d2 <= sun_r * sun_r) {
      r = 255, g = 235, b = 170;
    } else if (d2 <= 9 * sun_r * sun_r) {
      r += 30, g += 15;  // the glow around it
    }
  }
  const int n = grain(x, y);
  return Rgb{clamp_channel(r + n), clamp_channel(g + n), clamp_channel(b + n)};
}

std::vector<Rgb> scene_pixels(int width, int height) {
  std::vector<Rgb> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = scene(x, y, width, height);
  return pixels;
}

// 6 levels of red, 7 of green, 6 of blue, with a 4 x 4 ordered dither, as a paint program
// turns a photograph into 256 colours.
std::optional<std::string> gif_of(const std::vector<Rgb>& pixels, int width, int height) {
  constexpr int kReds = 6, kGreens = 7, kBlues = 6;
  constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Rgb colours[256] = {};
  for (int r = 0; r < kReds; ++r)
    for (int g = 0; g < kGreens; ++g)
      for (int b = 0; b < kBlues; ++b)
        colours[(r * kGreens + g) * kBlues + b] =
            Rgb{static_cast<uint8_t>(r * 255 / (kReds - 1)), static_cast<uint8_t>(g * 255 / (kGreens - 1)),
                static_cast<uint8_t>(b * 255 / (kBlues - 1))};
  auto level = [](uint8_t v, int levels, int threshold) {
    const int scaled = v * (levels - 1) * 16 + threshold * 255;
    const int l = scaled / (255 * 16);
    return l < levels ? l : levels - 1;
  };
  return picture_files::gif(width, height, colours, [&](int x, int y) {
    const Rgb c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    const int t = kDither[y % 4][x % 4];
    return static_cast<uint8_t>((level(c.r, kReds, t) * kGreens + level(c.g, kGreens, t)) * kBlues +
                                level(c.b, kBlues, t));
  });
}

}  // namespace

std::optional<std::string> scene_picture(PictureFormat format, int width, int height) {
  if (width < 16 || height < 16) return std::nullopt;
  const std::vector<Rgb> pixels = scene_pixels(width, height);
  const picture_files::Pixels pixel = [&](int x, int y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  };
  switch (format) {
    case PictureFormat::kJpeg:
      return picture_files::jpeg(width, height, pixel);
    case PictureFormat::kGif:
      return gif_of(pixels, width, height);
    case PictureFormat::kBmp:
      return picture_files::bmp(width, height, pixel);
  }
  return std::nullopt;
}
