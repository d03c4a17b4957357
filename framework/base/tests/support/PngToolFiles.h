// Pictures as common tools write them: through libpng's own writer, each of its filter choices at
// zlib levels 1, 6 and 9, zlib's strategies, the image data in libpng's 8 KB IDAT chunks; through
// stb_image_write, whose own compressor gives fixed Huffman codes; and large photographs in 8-bit
// RGB. Shared by the decoder tests and the decoder benchmark.
#pragma once

#include <png.h>
#include <zlib.h>

// Private to each file that includes this one.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/PngTestImages.h"

namespace png_test {

// The packed bytes of one row of the image, without a filter byte.
inline Bytes packed_row(const Image& im, uint32_t y) {
  const unsigned ch = channels(im.colour_type);
  Bytes row((size_t(im.width) * ch * im.bit_depth + 7) / 8, 0);
  const uint16_t* px = im.samples.data() + size_t(y) * im.width * ch;
  size_t bit = 0;
  for (size_t i = 0; i < size_t(im.width) * ch; ++i, bit += im.bit_depth) {
    if (im.bit_depth == 16) {
      row[bit / 8] = uint8_t(px[i] >> 8);
      row[bit / 8 + 1] = uint8_t(px[i]);
    } else if (im.bit_depth == 8) {
      row[bit / 8] = uint8_t(px[i]);
    } else {
      row[bit / 8] |= uint8_t(px[i] << (8 - im.bit_depth - bit % 8));
    }
  }
  return row;
}

struct LibpngWriteOptions {
  int filters = PNG_ALL_FILTERS;  // png_set_filter's mask; 0 leaves libpng's default
  int level = 6;
  int strategy = -1;  // a zlib strategy; -1 leaves libpng's choice (filtered, or default when unfiltered)
};

// The file libpng writes for the image; empty when libpng refuses it.
inline Bytes libpng_encode(const Image& im, const LibpngWriteOptions& options) {
  std::vector<Bytes> rows(im.height);
  std::vector<png_bytep> row_pointers(im.height);
  for (uint32_t y = 0; y < im.height; ++y) {
    rows[y] = packed_row(im, y);
    row_pointers[y] = rows[y].data();
  }
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, im.width, im.height, im.bit_depth, im.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!im.palette.empty()) {
    std::vector<png_color> palette(im.palette.size() / 3);
    for (size_t i = 0; i < palette.size(); ++i)
      palette[i] = {im.palette[3 * i], im.palette[3 * i + 1], im.palette[3 * i + 2]};
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
  }
  if (options.filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  png_set_compression_level(png, options.level);
  if (options.strategy >= 0) png_set_compression_strategy(png, options.strategy);
  png_write_info(png, info);
  png_write_image(png, row_pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The file stb_image_write makes of 8-bit RGBA pixels with the filter given (0-4), or its own
// choice per row (-1).
inline Bytes stb_encode(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h, int filter) {
  Bytes out;
  stbi_write_force_png_filter = filter;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* o = static_cast<Bytes*>(context);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, int(w), int(h), 4, rgba.data(), int(w * 4));
  stbi_write_force_png_filter = -1;
  return out;
}

// A photograph's look: light falling across the scene, objects with their own colours and
// shading behind sharp or soft edges, texture at several scales, and sensor grain. RGBA, opaque.
inline std::vector<uint8_t> make_photo(uint32_t w, uint32_t h, uint32_t seed) {
  Random rnd(seed);
  // Value noise: random values on lattices of 64, 16 and 4 pixels, blended smoothly between.
  struct Lattice {
    uint32_t cell, columns;
    std::vector<float> values;
  };
  Lattice lattices[3] = {{64, 0, {}}, {16, 0, {}}, {4, 0, {}}};
  for (Lattice& l : lattices) {
    l.columns = w / l.cell + 2;
    l.values.resize(size_t(l.columns) * (h / l.cell + 2));
    for (float& v : l.values) v = float(rnd.next() % 1024) / 1023.0f - 0.5f;
  }
  auto noise = [&](const Lattice& l, uint32_t x, uint32_t y) {
    const uint32_t cx = x / l.cell, cy = y / l.cell;
    float fx = float(x % l.cell) / float(l.cell), fy = float(y % l.cell) / float(l.cell);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float* v = &l.values[size_t(cy) * l.columns + cx];
    const float top = v[0] + (v[1] - v[0]) * fx, bottom = v[l.columns] + (v[l.columns + 1] - v[l.columns]) * fx;
    return top + (bottom - top) * fy;
  };
  struct Object {
    float cx, cy, rx, ry, softness;
    float colour[3];
  };
  std::vector<Object> objects(24);
  for (Object& o : objects) {
    o.cx = float(rnd.next() % w);
    o.cy = float(h / 3 + rnd.next() % (h - h / 3));
    o.rx = float(w / 40 + rnd.next() % (w / 6));
    o.ry = float(h / 40 + rnd.next() % (h / 5));
    o.softness = rnd.next() % 3 == 0 ? 0.15f : 0.01f;
    for (float& c : o.colour) c = float(40 + rnd.next() % 200);
  }
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint8_t* p = px.data();
  for (uint32_t y = 0; y < h; ++y) {
    const float v = float(y) / float(h);
    for (uint32_t x = 0; x < w; ++x, p += 4) {
      const float u = float(x) / float(w);
      // Sky above the horizon, ground below, lit from the upper left.
      const float light = 0.75f + 0.25f * (1 - u) * (1 - v);
      float colour[3];
      if (v < 0.35f) {
        colour[0] = 120 + 80 * v;
        colour[1] = 160 + 60 * v;
        colour[2] = 230 - 40 * v;
      } else {
        colour[0] = 110 - 40 * v;
        colour[1] = 120 - 20 * v;
        colour[2] = 60 + 10 * u;
      }
      float texture = 0.35f * noise(lattices[0], x, y) + 0.2f * noise(lattices[1], x, y) +
                      (v < 0.35f ? 0.02f : 0.12f) * noise(lattices[2], x, y);
      for (const Object& o : objects) {
        const float dx = (float(x) - o.cx) / o.rx, dy = (float(y) - o.cy) / o.ry;
        const float d = dx * dx + dy * dy;
        if (d >= 1 + o.softness) continue;
        const float cover = d <= 1 - o.softness ? 1 : (1 + o.softness - d) / (2 * o.softness);
        const float shade = 1.1f - 0.4f * (dx + dy + 2) / 4;  // rounded: darker away from the light
        for (int c = 0; c < 3; ++c) colour[c] += (o.colour[c] * shade - colour[c]) * cover;
        texture = texture * (1 - cover) + 0.25f * noise(lattices[1], x, y) * cover;
      }
      const int grain = rnd.noise(3);
      for (int c = 0; c < 3; ++c) {
        const float value = colour[c] * light * (1 + texture) + float(grain + rnd.noise(2));
        p[c] = uint8_t(std::clamp(int(std::lround(value)), 0, 255));
      }
      p[3] = 255;
    }
  }
  return px;
}

// Files libpng writes for a 480 x 640 skin picture (a photograph under flat panels, with an
// alpha rim): every filter choice at levels 1, 6 and 9 with libpng's strategy, and zlib's other
// strategies; and the files stb_image_write makes of it.
inline std::vector<CorpusEntry> make_tool_corpus() {
  constexpr uint32_t w = 480, h = 640;
  std::vector<uint8_t> rgba = make_rgba(w, h, Content::kPhoto, true, 101);
  const std::vector<uint8_t> flat = make_rgba(w, h, Content::kFlat, false, 102);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    if (flat[i] != 0xF0 || flat[i + 1] != 0xF0 || flat[i + 2] != 0xF0) std::copy_n(&flat[i], 3, &rgba[i]);
  }
  const Image im = make_image(rgba, w, h, 6, 8);
  static const std::pair<const char*, int> kFilters[] = {{"none", PNG_FILTER_NONE},   {"sub", PNG_FILTER_SUB},
                                                         {"up", PNG_FILTER_UP},       {"avg", PNG_FILTER_AVG},
                                                         {"paeth", PNG_FILTER_PAETH}, {"all", PNG_ALL_FILTERS}};
  std::vector<CorpusEntry> corpus;
  for (int level : {1, 6, 9}) {
    for (const auto& [name, mask] : kFilters) {
      corpus.push_back({"libpng-l" + std::to_string(level) + "-" + name, libpng_encode(im, {mask, level, -1})});
    }
  }
  corpus.push_back({"libpng-l6-all-default", libpng_encode(im, {PNG_ALL_FILTERS, 6, Z_DEFAULT_STRATEGY})});
  corpus.push_back({"libpng-l6-all-rle", libpng_encode(im, {PNG_ALL_FILTERS, 6, Z_RLE})});
  corpus.push_back({"libpng-l9-none-rle", libpng_encode(im, {PNG_FILTER_NONE, 9, Z_RLE})});
  corpus.push_back({"stb_image_write-own", stb_encode(rgba, w, h, -1)});
  corpus.push_back({"stb_image_write-none", stb_encode(rgba, w, h, 0)});
  return corpus;
}

// Large photographs in 8-bit RGB as libpng writes them by default (all filters, level 6) and at
// its strongest level.
inline std::vector<CorpusEntry> make_photo_corpus() {
  struct Spec {
    const char* name;
    uint32_t w, h;
    int level;
  };
  static const Spec kSpecs[] = {{"photo-1600x1200-l6", 1600, 1200, 6},
                                {"photo-1600x1200-l9", 1600, 1200, 9},
                                {"photo-2048x1536-l6", 2048, 1536, 6}};
  std::vector<CorpusEntry> corpus;
  uint32_t seed = 201;
  for (const Spec& s : kSpecs) {
    const Image im = make_image(make_photo(s.w, s.h, seed++), s.w, s.h, 2, 8);
    corpus.push_back({s.name, libpng_encode(im, {0, s.level, -1})});
  }
  return corpus;
}

}  // namespace png_test
