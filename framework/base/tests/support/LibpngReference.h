// libpng's reading of a PNG file, expanded to 8-bit red, green, blue, alpha rows: the reference
// our decoder is compared against in tests and timed against in the benchmark.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

// `target` is given the image size and answers where its width x height x 4 bytes go.
template <class Target>
bool libpng_decode_rgba(const std::vector<uint8_t>& file, Target&& target) {
  struct Reader {
    const std::vector<uint8_t>* file;
    size_t pos;
  } reader{&file, 0};
  std::vector<png_bytep> rows;
  // Warnings (an odd colour profile, say) change no pixel; they would only fill the output.
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    if (r->pos + n > r->file->size()) png_error(p, "read past the end");
    std::memcpy(out, r->file->data() + r->pos, n);
    r->pos += n;
  });
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  uint8_t* out = target(w, h);
  rows.resize(h);
  for (uint32_t y = 0; y < h; ++y) rows[y] = out + size_t(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
