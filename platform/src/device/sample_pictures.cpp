#include "device/sample_pictures.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

namespace sample_pictures {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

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

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

[[noreturn]] void jpeg_refuse(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->escape, 1);
}

int write_gif(GifFileType* gif, const GifByteType* bytes, int count) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::optional<std::string> sunset_jpeg() {
  std::vector<uint8_t> row(kWidth * 3);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor lives between here and libjpeg's longjmp but the row, made above.
  jpeg_compress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_refuse;
  if (setjmp(errors.escape)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = sunset(x, static_cast<int>(cinfo.next_scanline));
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

std::optional<std::string> tiles_gif() {
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, write_gif, &error);
  if (!gif) return std::nullopt;
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = GifColorType{kTilePalette[i].r, kTilePalette[i].g, kTilePalette[i].b};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  bool ok = map && EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(kWidth);
  for (int y = 0; ok && y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) line[static_cast<size_t>(x)] = tile(x, y);
    ok = EGifPutLine(gif, line.data(), kWidth) == GIF_OK;
  }
  if (map) GifFreeMapObject(map);
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (!ok) return std::nullopt;
  return bytes;
}

std::string hills_bmp() {
  constexpr uint32_t kColours = 256, kHeaders = 14 + 40, kTable = 4 * kColours;
  constexpr uint32_t kStride = (kWidth + 3) / 4 * 4;
  std::string out;
  out += "BM";
  put32(out, kHeaders + kTable + kStride * kHeight);
  put32(out, 0);
  put32(out, kHeaders + kTable);
  put32(out, 40);
  put32(out, kWidth);
  put32(out, kHeight);  // bottom-up, as most writers store it
  put16(out, 1);
  put16(out, 8);
  put32(out, 0);  // uncompressed
  put32(out, kStride * kHeight);
  put32(out, 3780);  // 96 dpi, in pixels a metre
  put32(out, 3780);
  put32(out, kColours);
  put32(out, 0);
  for (uint32_t i = 0; i < kColours; ++i) {
    const Rgb c = hill_colour(static_cast<int>(i));
    out += static_cast<char>(c.b);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.r);
    out += '\0';
  }
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) out += static_cast<char>(hill(x, y));
    out.append(kStride - kWidth, '\0');
  }
  return out;
}

}  // namespace sample_pictures
