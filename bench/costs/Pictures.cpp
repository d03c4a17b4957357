#include "Pictures.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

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

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

[[noreturn]] void jpeg_refuse(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->escape, 1);
}

std::optional<std::string> jpeg_of(const std::vector<Rgb>& pixels, int width, int height) {
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor is made between here and libjpeg's longjmp: the row is above.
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
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const Rgb* from = &pixels[static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(width)];
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      row[3 * x] = from[x].r;
      row[3 * x + 1] = from[x].g;
      row[3 * x + 2] = from[x].b;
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

int append_gif(GifFileType* gif, const GifByteType* bytes, int count) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

// 6 levels of red, 7 of green, 6 of blue, with a 4 x 4 ordered dither, as a paint program
// turns a photograph into 256 colours.
std::optional<std::string> gif_of(const std::vector<Rgb>& pixels, int width, int height) {
  constexpr int kReds = 6, kGreens = 7, kBlues = 6;
  constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  GifColorType colours[256] = {};
  for (int r = 0; r < kReds; ++r)
    for (int g = 0; g < kGreens; ++g)
      for (int b = 0; b < kBlues; ++b)
        colours[(r * kGreens + g) * kBlues + b] = GifColorType{static_cast<GifByteType>(r * 255 / (kReds - 1)),
                                                               static_cast<GifByteType>(g * 255 / (kGreens - 1)),
                                                               static_cast<GifByteType>(b * 255 / (kBlues - 1))};
  auto level = [](uint8_t v, int levels, int threshold) {
    const int scaled = v * (levels - 1) * 16 + threshold * 255;
    const int l = scaled / (255 * 16);
    return l < levels ? l : levels - 1;
  };
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, append_gif, &error);
  if (!gif) return std::nullopt;
  ColorMapObject* map = GifMakeMapObject(256, colours);
  bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (int y = 0; ok && y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      const int t = kDither[y % 4][x % 4];
      line[static_cast<size_t>(x)] = static_cast<GifPixelType>(
          (level(c.r, kReds, t) * kGreens + level(c.g, kGreens, t)) * kBlues + level(c.b, kBlues, t));
    }
    ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
  }
  if (map) GifFreeMapObject(map);
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (!ok) return std::nullopt;
  return bytes;
}

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string bmp_of(const std::vector<Rgb>& pixels, int width, int height) {
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4, headers = 14 + 40;
  const uint32_t image = stride * static_cast<uint32_t>(height);
  std::string out = "BM";
  put32(out, headers + image);
  put32(out, 0);
  put32(out, headers);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(width));
  put32(out, static_cast<uint32_t>(height));  // positive: bottom-up, as most writers store it
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // uncompressed
  put32(out, image);
  put32(out, 3780);  // 96 dpi, in pixels a metre
  put32(out, 3780);
  put32(out, 0);
  put32(out, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      out += static_cast<char>(c.b);
      out += static_cast<char>(c.g);
      out += static_cast<char>(c.r);
    }
    out.append(stride - static_cast<uint32_t>(width) * 3, '\0');
  }
  return out;
}

}  // namespace

std::optional<std::string> scene_picture(PictureFormat format, int width, int height) {
  if (width < 16 || height < 16) return std::nullopt;
  const std::vector<Rgb> pixels = scene_pixels(width, height);
  switch (format) {
    case PictureFormat::kJpeg:
      return jpeg_of(pixels, width, height);
    case PictureFormat::kGif:
      return gif_of(pixels, width, height);
    case PictureFormat::kBmp:
      return bmp_of(pixels, width, height);
  }
  return std::nullopt;
}
