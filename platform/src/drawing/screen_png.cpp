/*
 * Writes a pixel buffer to a PNG file through libpng, one row at a time, repacking each word into
 * three bytes. libpng reports errors by jumping back to the setjmp, past the rest of the writing,
 * so success and failure share the same cleanup.
 */
#include "drawing/screen_png.h"

#include <png.h>

#include <cstdio>

namespace gdi {

bool write_png(const std::string& host_path, int width, int height, const std::vector<uint32_t>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  FILE* file = std::fopen(host_path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // Volatile because it is changed after setjmp and read after a possible longjmp. The row buffer
  // is likewise created before setjmp, so that a jump skips no destructor.
  volatile bool ok = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      const uint32_t* p = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) {
        row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(p[x] >> 16);
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(p[x] >> 8);
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(p[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed even after a failure; its result counts because
  // buffered data may fail to reach the disk only then.
  return std::fclose(file) == 0 && ok;
}

}  // namespace gdi
