#include "device/sample_pictures.h"

#include "device/picture_files.h"

#include <cstdint>
#include <cstdlib>

namespace sample_pictures {
namespace {

using picture_files::Rgb;

Rgb mix(Rgb a, Rgb b, int step, int steps) {
  auto channel = [&](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (y - x) * step / steps); };
  return Rgb{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

bool inside_circle(int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

// The sunset: a sky from deep blue to orange down to the horizon, the sun sitting on it, and a
// sea below whose ripples catch the sun's colour.
Rgb sunset(int x, int y) {
  constexpr int kHorizon = 200;
  constexpr Rgb kHigh{30, 40, 110}, kLow{250, 150, 60}, kSun{255, 230, 120}, kSea{20, 50, 90};
  if (y < kHorizon) return inside_circle(x, y, 120, kHorizon, 34) ? kSun : mix(kHigh, kLow, y, kHorizon);
  const bool glitter = y % 8 < 2 && x > 96 - (y - kHorizon) / 3 && x < 144 + (y - kHorizon) / 3;
  return glitter ? mix(kSea, kLow, 2, 3) : mix(kSea, Rgb{5, 15, 40}, y - kHorizon, kHeight - kHorizon);
}

// The tiles: 40-pixel squares in two colours, a diamond of the other colour on each.
uint8_t tile(int x, int y) {
  constexpr int kSide = 40;
  const int tx = x % kSide - kSide / 2, ty = y % kSide - kSide / 2;
  const bool dark = (x / kSide + y / kSide) % 2 == 1;
  const bool diamond = std::abs(tx) + std::abs(ty) < kSide / 4;
  return static_cast<uint8_t>(dark != diamond ? 1 : 2);
}

// The hills: a sky of eight bands of blue, three rolling hills in greens, the front one lightest.
uint8_t hill(int x, int y) {
  auto ridge = [](int x, int base, int height, int period) {
    const int phase = x % period, half = period / 2;
    const int rise = phase < half ? phase : period - phase;  // a triangle wave, smoothed below
    return base - height * rise * (2 * half - rise) / (half * half);
  };
  if (y >= ridge(x + 50, 290, 40, 160)) return 10;
  if (y >= ridge(x, 240, 60, 200)) return 9;
  if (y >= ridge(x + 120, 200, 50, 240)) return 8;
  return static_cast<uint8_t>(y * 8 / 200 > 7 ? 7 : y * 8 / 200);
}

constexpr Rgb kTilePalette[16] = {{0, 0, 0}, {70, 110, 160}, {210, 225, 240}};

Rgb hill_colour(int index) {
  if (index < 8) return mix(Rgb{60, 110, 200}, Rgb{200, 225, 250}, index, 7);
  if (index == 8) return Rgb{40, 100, 50};
  if (index == 9) return Rgb{70, 140, 60};
  if (index == 10) return Rgb{120, 180, 80};
  return Rgb{0, 0, 0};
}

}  // namespace

std::optional<std::string> sunset_jpeg() { return picture_files::jpeg(kWidth, kHeight, sunset); }

std::optional<std::string> tiles_gif() { return picture_files::gif(kWidth, kHeight, kTilePalette, tile); }

std::string hills_bmp() {
  Rgb colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = hill_colour(i);
  return picture_files::bmp(kWidth, kHeight, colours, hill);
}

}  // namespace sample_pictures
