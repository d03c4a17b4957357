/*
 * Encodes pictures in memory as JPEG, GIF or BMP files, asking a callback for the colour or
 * palette index of each pixel. JPEG goes through libjpeg, whose errors jump back into jpeg, and
 * GIF through giflib, which hands its output to append_gif piece by piece. The two BMP forms build
 * their bytes directly on the shared bmp_headers. The library encoders answer nullopt on failure.
 */
#include "device/picture_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

namespace picture_files {
namespace {

struct JpegErrors {
  // Must stay the first member: libjpeg keeps only a pointer to it, which jpeg_refuse casts back
  // to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

// libjpeg's own error_exit ends the process, and a replacement must not return to the library,
// hence the jump.
[[noreturn]] void jpeg_refuse(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->escape, 1);
}

// giflib's output function; returning less than count would tell it that the write failed.
int append_gif(GifFileType* gif, const GifByteType* bytes, int count) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Low half first, which makes the value little-endian as BMP requires: 3780, or 0x0EC4, becomes C4
// 0E 00 00.
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The file and information headers of an uncompressed BMP, with a colour table of `colours`.
std::string bmp_headers(int width, int height, int bits, uint32_t colours, uint32_t stride) {
  // The pixels start after both headers and the table: 14 + 40 + 4 * 256 = 1078 for the palette
  // form, 54 for the 24-bit one.
  const uint32_t headers = 14 + 40 + 4 * colours, image = stride * static_cast<uint32_t>(height);
  std::string out = "BM";
  put32(out, headers + image);
  put32(out, 0);
  put32(out, headers);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(width));
  put32(out, static_cast<uint32_t>(height));  // positive: bottom-up
  put16(out, 1);
  put16(out, static_cast<uint32_t>(bits));
  put32(out, 0);  // uncompressed
  put32(out, image);
  put32(out, 3780);  // 96 dpi, in pixels a metre
  put32(out, 3780);
  put32(out, colours);
  put32(out, 0);
  return out;
}

}  // namespace

std::optional<std::string> jpeg(int width, int height, const Pixels& pixel) {
  if (width <= 0 || height <= 0) return std::nullopt;
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor is made between here and libjpeg's longjmp: the row is above.
  jpeg_compress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_refuse;
  // setjmp gives 0 at first and 1 when jpeg_refuse jumps here. cinfo starts zeroed, so destroying
  // it also works if its creation failed.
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
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      row[3 * static_cast<size_t>(x)] = c.r;
      row[3 * static_cast<size_t>(x) + 1] = c.g;
      row[3 * static_cast<size_t>(x) + 2] = c.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The size is final only after jpeg_finish_compress. libjpeg leaves the buffer to the caller, so
  // it is copied and then freed.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

std::optional<std::string> gif(int width, int height, std::span<const Rgb> palette, const Indexes& index) {
  if (width <= 0 || height <= 0 || palette.size() < 2 || palette.size() > 256) return std::nullopt;
  // The table's size is a power of two; the colours beyond the palette are black.
  int table = 2;
  while (static_cast<size_t>(table) < palette.size()) table *= 2;
  // Five colours, for instance, get a table of 8 whose last three entries are black.
  std::vector<GifColorType> colours(static_cast<size_t>(table), GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i) colours[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
  std::string bytes;
  int error = 0;
  GifFileType* file = EGifOpen(&bytes, append_gif, &error);
  if (!file) return std::nullopt;
  ColorMapObject* map = GifMakeMapObject(table, colours.data());
  bool ok = map && EGifPutScreenDesc(file, width, height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (int y = 0; ok && y < height; ++y) {
    for (int x = 0; x < width; ++x) line[static_cast<size_t>(x)] = index(x, y);
    ok = EGifPutLine(file, line.data(), width) == GIF_OK;
  }
  // giflib has made its own copy of the map by now, so this one is released whether or not the
  // calls worked.
  if (map) GifFreeMapObject(map);
  // Closing comes before the test of ok so that it also happens after a failure. It writes the
  // GIF's last byte through append_gif, so bytes is complete only now.
  ok = EGifCloseFile(file, &error) == GIF_OK && ok;
  if (!ok) return std::nullopt;
  return bytes;
}

// Width and height must be positive. Rows are padded to a multiple of 4 bytes: a width of 5 gives
// a stride of 8.
std::string bmp(int width, int height, std::span<const Rgb> palette, const Indexes& index) {
  const uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
  std::string out = bmp_headers(width, height, 8, 256, stride);
  // All 256 entries are written, whatever the palette's length, because the headers announce that
  // many.
  for (size_t i = 0; i < 256; ++i) {
    const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
    out += static_cast<char>(c.b);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.r);
    out += '\0';
  }
  // The headers' positive height means bottom-up, so the last row is written first.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) out += static_cast<char>(index(x, y));
    out.append(stride - static_cast<uint32_t>(width), '\0');
  }
  return out;
}

std::string bmp(int width, int height, const Pixels& pixel) {
  // Three bytes a pixel before padding: a width of 5 takes 15 bytes and a stride of 16.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  std::string out = bmp_headers(width, height, 24, 0, stride);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      // BMP stores blue first, then green and red.
      out += static_cast<char>(c.b);
      out += static_cast<char>(c.g);
      out += static_cast<char>(c.r);
    }
    out.append(stride - static_cast<uint32_t>(width) * 3, '\0');
  }
  return out;
}

}  // namespace picture_files
