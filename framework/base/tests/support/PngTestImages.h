// A small PNG writer and a deterministic set of pictures, shared by the decoder tests and the
// decoder benchmark. Compression goes through zlib.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace png_test {

using Bytes = std::vector<uint8_t>;

// Samples per pixel for a PNG colour type: 2 is RGB, 4 grey with alpha, 6 RGBA. Grey (0) and
// palette (3) both have one and share the default.
inline unsigned channels(uint8_t colour_type) {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// A picture in the terms of the PNG file, before filtering and compression. encode() writes it and
// expected_rgba() works out what decoding must give, so both depend on `samples` holding exactly
// width x height x channels values, each within bit_depth bits.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t colour_type = 6;
  uint8_t bit_depth = 8;
  std::vector<uint16_t> samples;  // width x height x channels, at the file's precision
  Bytes palette;                  // PLTE data: red, green, blue per entry
  Bytes transparency;             // tRNS data, none when empty

  uint16_t sample(uint32_t x, uint32_t y, unsigned c) const {
    return samples[(size_t(y) * width + x) * channels(colour_type) + c];
  }
};

// filter: 0-4 for every row, kCycleFilters for row index mod 5, kAdaptiveFilter for the usual
// encoder choice (smallest sum of absolute differences).
constexpr int kCycleFilters = -1;
constexpr int kAdaptiveFilter = -2;

struct WriteOptions {
  bool interlace = false;
  int filter = kCycleFilters;
  int level = 6;
  size_t idat_split = 0;    // IDAT chunk size; 0 for a single chunk
  Bytes chunks_after_idat;  // whole chunks put between the first and second IDAT (needs idat_split)
  bool gamma = false;
};

// PNG stores its numbers most significant byte first.
inline void put_be32(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

// `type` must point at four characters at least; exactly four are used. The length field counts
// the data alone, while the CRC covers type and data.
inline Bytes chunk(const char* type, const Bytes& data) {
  // Sized once: GCC 12 at -O2 misreads the growth of an empty vector here as a read past the
  // type's 4 bytes (-Wstringop-overread).
  Bytes out;
  // Length, type and CRC take 4 bytes each, 12 beside the data.
  out.reserve(12 + data.size());
  put_be32(out, uint32_t(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));  // a null buffer restarts the CRC
  put_be32(out, uint32_t(crc));
  return out;
}

inline Bytes zlib_compress(const Bytes& data, int level) {
  // compressBound gives the largest size the result can have. compress2 takes `size` as the room
  // available and leaves the real length in it, to which the buffer is then cut.
  uLongf size = compressBound(uLong(data.size()));
  Bytes out(size);
  compress2(out.data(), &size, data.data(), uLong(data.size()), level);
  out.resize(size);
  return out;
}

// Takes whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. With a =
// 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b wins. Ties must go to
// a, then b, then c, since a decoder repeats the same choice.
inline uint8_t paeth_predictor(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// Raw pointers throughout: the tests run this unoptimised, on pictures of a megapixel.
inline void filter_row(int type, const uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    // The neighbour is the same byte of the pixel before, `bpp` bytes back, and counts as 0 for
    // the first pixel. Both `row` and `prev` must be unfiltered bytes, because a decoder predicts
    // from bytes it has already restored.
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int pred = 0;
    switch (type) {
      case 1:
        pred = a;
        break;
      case 2:
        pred = b;
        break;
      case 3:
        pred = (a + b) / 2;
        break;
      case 4:
        pred = paeth_predictor(a, b, c);
        break;
      default:
        break;
    }
    // The difference wraps modulo 256: 5 with a prediction of 250 is stored as 11, and 250 + 11
    // wraps back to 5.
    out[i] = uint8_t(row[i] - pred);
  }
}

// The filtered scanlines (filter byte first) of the whole image, pass after pass when interlaced.
inline Bytes scanlines(const Image& im, const WriteOptions& options) {
  // The pixels of one pass: every dx-th column from x0 and every dy-th row from y0.
  struct Pass {
    uint32_t x0, dx, y0, dy;
  };
  static const Pass kAdam7[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                 {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
  static const Pass kPlain[1] = {{0, 1, 0, 1}};
  const Pass* passes = options.interlace ? kAdam7 : kPlain;
  const int pass_count = options.interlace ? 7 : 1;
  const unsigned ch = channels(im.colour_type);
  const unsigned bits = ch * im.bit_depth;
  // Filters work on whole bytes, so pixels narrower than a byte use a distance of 1.
  const unsigned bpp = std::max(1u, bits / 8);
  const uint16_t* samples = im.samples.data();
  Bytes out;
  for (int p = 0; p < pass_count; ++p) {
    const Pass& g = passes[p];
    // Rounded up, and 0 when the picture ends before the pass begins. For x0 = 4 and dx = 8, a
    // width of 5 gives (5 - 4 + 7) / 8 = 1 column and a width of 4 gives none.
    uint32_t cols = im.width > g.x0 ? (im.width - g.x0 + g.dx - 1) / g.dx : 0;
    uint32_t rows = im.height > g.y0 ? (im.height - g.y0 + g.dy - 1) / g.dy : 0;
    // An empty pass leaves no trace in the stream, not even filter bytes.
    if (cols == 0 || rows == 0) continue;
    const size_t row_bytes = (size_t(cols) * bits + 7) / 8;
    // Made anew for each pass, since the first row of a pass is predicted from a row of zeros and
    // not from the pass before.
    Bytes prev_buffer(row_bytes, 0), row_buffer(row_bytes), best(row_bytes);
    uint8_t* prev = prev_buffer.data();
    uint8_t* row = row_buffer.data();
    for (uint32_t r = 0; r < rows; ++r) {
      // After the swap below this buffer still holds the row before last, and narrow samples are
      // only ORed in.
      std::fill(row, row + row_bytes, 0);
      size_t bit = 0;
      for (uint32_t c = 0; c < cols; ++c) {
        const uint16_t* px = samples + ((size_t(g.y0 + r * g.dy) * im.width) + g.x0 + c * g.dx) * ch;
        for (unsigned k = 0; k < ch; ++k) {
          const uint16_t v = px[k];
          if (im.bit_depth == 16) {
            row[bit / 8] = uint8_t(v >> 8);
            row[bit / 8 + 1] = uint8_t(v);
          } else if (im.bit_depth == 8) {
            row[bit / 8] = uint8_t(v);
          } else {
            // The leftmost sample goes into the highest bits: at 2 bits per sample the shifts are
            // 6, 4, 2 and 0.
            row[bit / 8] |= uint8_t(v << (8 - im.bit_depth - bit % 8));
          }
          bit += im.bit_depth;
        }
      }
      int type = options.filter;
      if (type == kCycleFilters) {
        type = int(r % 5);
        filter_row(type, row, prev, row_bytes, bpp, best.data());
      } else if (type == kAdaptiveFilter) {
        // Packed and indexed pixels stay unfiltered, as encoders usually leave them. Otherwise
        // the filter with the smallest sum of absolute differences, estimated on every third byte.
        type = 0;
        if (bits >= 8 && im.colour_type != 3) {
          // One running cost per filter type, so that all five are estimated in a single walk
          // along the row.
          uint64_t cost[5] = {};
          for (size_t i = 0; i < row_bytes; i += 3) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            const int predictions[5] = {0, a, b, (a + b) / 2, paeth_predictor(a, b, c)};
            // The wrapped difference is read as signed before its size is taken: 250 counts as -6
            // and costs 6, not 250.
            for (int t = 0; t < 5; ++t) cost[t] += uint64_t(std::abs(int(int8_t(uint8_t(row[i] - predictions[t])))));
          }
          for (int t = 1; t < 5; ++t) {
            // A strict comparison, so a tie keeps the lower filter number.
            if (cost[t] < cost[type]) type = t;
          }
        }
        filter_row(type, row, prev, row_bytes, bpp, best.data());
      } else {
        // A fixed filter number is used as it stands. One above 4 leaves the bytes unpredicted,
        // yet is still written as the row's filter byte.
        filter_row(type, row, prev, row_bytes, bpp, best.data());
      }
      out.push_back(uint8_t(type));
      out.insert(out.end(), best.begin(), best.end());
      // The raw row just packed, not its filtered form in `best`, becomes the row above for the
      // next one.
      std::swap(row, prev);
    }
  }
  return out;
}

// Builds the whole file: signature, IHDR, the optional chunks, IDAT, IEND. Fields are written as
// given, with no check that colour type, depth, palette and samples suit each other.
inline Bytes encode(const Image& im, const WriteOptions& options = {}) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, im.width);
  put_be32(ihdr, im.height);
  // After depth and colour type come the compression and filter methods, both 0, and the interlace
  // flag, 1 for Adam7.
  ihdr.insert(ihdr.end(), {im.bit_depth, im.colour_type, 0, 0, uint8_t(options.interlace ? 1 : 0)});
  auto append = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  append(chunk("IHDR", ihdr));
  // 0xB18F is 45455; gAMA holds the gamma times 100000, so this is 0.45455, or 1/2.2.
  if (options.gamma) append(chunk("gAMA", {0, 0, 0xB1, 0x8F}));
  // The order matters: PLTE has to come before tRNS, and both before the first IDAT.
  if (!im.palette.empty()) append(chunk("PLTE", im.palette));
  if (!im.transparency.empty()) append(chunk("tRNS", im.transparency));
  Bytes data = zlib_compress(scanlines(im, options), options.level);
  // Zlib output has at least a header and a checksum, so the step is never 0 and the loop ends.
  size_t split = options.idat_split ? options.idat_split : data.size();
  for (size_t pos = 0; pos < data.size(); pos += split) {
    append(chunk("IDAT", Bytes(data.begin() + pos, data.begin() + std::min(data.size(), pos + split))));
    // These bytes are appended as they are, so each chunk needs its own length and CRC, as chunk()
    // gives. When all the data fits in one IDAT they land between it and IEND.
    if (pos == 0) append(options.chunks_after_idat);
  }
  append(chunk("IEND", {}));
  return out;
}

// The 8-bit RGBA pixels the decoder is expected to give for an accepted image.
inline Bytes expected_rgba(const Image& im) {
  Bytes out;
  // A tRNS colour key has two bytes per channel, high byte first, at every bit depth. It is
  // compared with the sample at the file's precision: at 16 bits, pixels that differ only in the
  // low byte are not both keyed.
  auto key = [&](unsigned i) { return (im.transparency[2 * i] << 8) | im.transparency[2 * i + 1]; };
  for (uint32_t y = 0; y < im.height; ++y) {
    for (uint32_t x = 0; x < im.width; ++x) {
      auto s = [&](unsigned c) { return im.sample(x, y, c); };
      // 16-bit samples keep their high byte without rounding: 0x12FF becomes 0x12.
      auto top = [&](unsigned c) { return uint8_t(im.bit_depth == 16 ? s(c) >> 8 : s(c)); };
      switch (im.colour_type) {
        case 0: {
          uint8_t v = im.bit_depth == 1 ? (s(0) ? 255 : 0) : top(0);
          bool keyed = im.transparency.size() >= 2 && s(0) == key(0);
          out.insert(out.end(), {v, v, v, uint8_t(keyed ? 0 : 255)});
          break;
        }
        case 2: {
          bool keyed = im.transparency.size() >= 6 && s(0) == key(0) && s(1) == key(1) && s(2) == key(2);
          out.insert(out.end(), {top(0), top(1), top(2), uint8_t(keyed ? 0 : 255)});
          break;
        }
        case 3: {
          unsigned i = s(0);
          // An index beyond the palette is expected to give transparent black, not an error.
          if (3 * i + 2 < im.palette.size()) {
            // tRNS may be shorter than the palette; the entries it does not reach are opaque.
            uint8_t a = i < im.transparency.size() ? im.transparency[i] : 255;
            out.insert(out.end(), {im.palette[3 * i], im.palette[3 * i + 1], im.palette[3 * i + 2], a});
          } else {
            out.insert(out.end(), {0, 0, 0, 0});
          }
          break;
        }
        case 4:
          out.insert(out.end(), {top(0), top(0), top(0), top(1)});
          break;
        default:
          out.insert(out.end(), {top(0), top(1), top(2), top(3)});
          break;
      }
    }
  }
  return out;
}

// Deterministic pseudo-random numbers.
class Random {
 public:
  // The + 1 gives seed 0 a state of 1. From a state of 0 the shifts and XORs in next() could only
  // produce 0 again.
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Between -amplitude and +amplitude, both included: for 6, a remainder of 0 to 12 less 6.
  int noise(int amplitude) { return int(next() % uint32_t(2 * amplitude + 1)) - amplitude; }

 private:
  uint32_t state_;
};

enum class Content { kPhoto, kFlat };

// Red, green, blue, alpha at 8 bits. Photographic: smooth shading with grain. Flat: a user
// interface picture of solid panels, frames and glyph-like strokes.
inline std::vector<uint8_t> make_rgba(uint32_t w, uint32_t h, Content content, bool alpha, uint32_t seed) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  // The picture depends on the arguments alone. Adding, removing or reordering a draw from `rnd`
  // changes everything drawn after it.
  Random rnd(seed);
  const double fx = 3.0 + seed % 5, fy = 2.0 + seed % 3;
  struct Panel {
    uint32_t x0, y0, x1, y1;
    uint8_t r, g, b;
  };
  // x1 and y1 lie just outside the panel and may fall beyond the picture. The 0xE0 mask leaves 8
  // levels per channel, at most 224, so no panel has the 0xF0 background colour.
  Panel panels[12];
  for (Panel& pn : panels) {
    // The remainders need w and h above 0. Initialisers in braces are evaluated left to right,
    // which fixes the order of the draws below.
    uint32_t x0 = rnd.next() % w, y0 = rnd.next() % h;
    pn = {x0,
          y0,
          x0 + 1 + rnd.next() % (w / 2 + 1),
          y0 + 1 + rnd.next() % (h / 2 + 1),
          uint8_t(rnd.next() & 0xE0),
          uint8_t(rnd.next() & 0xE0),
          uint8_t(rnd.next() & 0xE0)};
  }
  uint8_t* p = px.data();
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x, p += 4) {
      double u = double(x) / w, v = double(y) / h;
      // A round shape fading out at its rim, as an icon's alpha does.
      double d = std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 2;
      // Opaque in the middle and fading outwards: d = 1, the middle of an edge, gives 40, and from
      // d = 1.1 towards the corners alpha is 0.
      int a = alpha ? std::clamp(int((1.1 - d) * 400), 0, 255) : 255;
      if (content == Content::kPhoto) {
        double base = 0.5 + 0.25 * std::sin(u * fx + std::cos(v * fy) * 2) + 0.2 * std::cos(v * fy * 1.7 - u);
        int r = int(base * 230) + rnd.noise(6);
        int g = int((0.3 + 0.6 * v * base) * 255) + rnd.noise(6);
        int b = int((0.8 - 0.5 * u) * 255 * base) + rnd.noise(6);
        p[0] = uint8_t(std::clamp(r, 0, 255));
        p[1] = uint8_t(std::clamp(g, 0, 255));
        p[2] = uint8_t(std::clamp(b, 0, 255));
      } else {
        uint8_t r = 0xF0, g = 0xF0, b = 0xF0;
        // No break on a hit: a later panel covers the earlier ones.
        for (int i = 0; i < 12; ++i) {
          const Panel& pn = panels[i];
          if (x >= pn.x0 && x < pn.x1 && y >= pn.y0 && y < pn.y1) {
            bool frame = x == pn.x0 || y == pn.y0 || x + 1 == pn.x1 || y + 1 == pn.y1;
            // Slanted strokes in bands, 9 rows with and 5 without, counted from the panel's top.
            // The test above ensures y >= pn.y0, so the unsigned subtraction cannot wrap.
            bool stroke = ((x / 3 + y) % 11 == 0) && (y - pn.y0) % 14 < 9 && x > pn.x0 + 4;
            r = frame || stroke ? 0x20 : pn.r;
            g = frame || stroke ? 0x20 : pn.g;
            b = frame || stroke ? 0x40 : pn.b;
          }
        }
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
      p[3] = uint8_t(a);
    }
  }
  return px;
}

// Converts 8-bit RGBA to the given PNG format (palette: a 16- or 256-colour quantisation).
inline Image make_image(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h, uint8_t colour_type,
                        uint8_t bit_depth) {
  Image im;
  im.width = w;
  im.height = h;
  im.colour_type = colour_type;
  im.bit_depth = bit_depth;
  const size_t n = size_t(w) * h;
  if (colour_type == 3) {
    // With 6 levels the channel values are 51 apart (0, 51, 102 and so on); with 2 they are 0 and
    // 255.
    const unsigned levels = bit_depth == 8 ? 6 : 2;  // 216 or 8 colours
    // Red varies slowest and blue fastest. The index computed for each pixel below relies on this
    // order.
    for (unsigned r = 0; r < levels; ++r)
      for (unsigned g = 0; g < levels; ++g)
        for (unsigned b = 0; b < levels; ++b)
          im.palette.insert(im.palette.end(), {uint8_t(r * 255 / (levels - 1)), uint8_t(g * 255 / (levels - 1)),
                                               uint8_t(b * 255 / (levels - 1))});
  }
  im.samples.resize(n * channels(colour_type));
  uint16_t* out = im.samples.data();
  const uint8_t* p = rgba.data();
  for (size_t i = 0; i < n; ++i, p += 4) {
    // The weights add up to 256, so white stays 255 after the shift.
    uint8_t grey = uint8_t((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
    switch (colour_type) {
      case 0:
        *out++ = bit_depth == 1 ? grey >> 7 : bit_depth == 16 ? uint16_t(grey * 257 + (p[0] & 0xF)) : grey;
        break;
      case 2:
        // Times 257 repeats the byte, 0xAB to 0xABAB, and the XOR varies only the low six bits by
        // pixel. The high byte stays p[c], so the picture looks the same at 8 bits.
        for (int c = 0; c < 3; ++c) *out++ = bit_depth == 16 ? uint16_t(p[c] * 257 ^ (i & 0x3F)) : p[c];
        break;
      case 3: {
        const unsigned levels = bit_depth == 8 ? 6 : 2;
        unsigned idx = 0;
        // Each channel is rounded to its nearest level and added as a digit in base `levels`. At 6
        // levels, 100 gives (500 + 127) / 255 = 2, whose palette value is 102.
        for (int c = 0; c < 3; ++c) idx = idx * levels + (p[c] * (levels - 1) + 127) / 255;
        *out++ = uint16_t(idx);
        break;
      }
      case 4:
        *out++ = grey;
        *out++ = p[3];
        break;
      default:
        // Copied as 8-bit values whatever bit_depth says, as grey with alpha is above, so these
        // two types are meant for depth 8.
        for (int c = 0; c < 4; ++c) *out++ = p[c];
        break;
    }
  }
  return im;
}

// A name to report and the bytes of a complete PNG file.
struct CorpusEntry {
  std::string name;
  Bytes png;
};

// The benchmark's pictures: icons to backgrounds, photographic and flat, every accepted format,
// several compression levels.
inline std::vector<CorpusEntry> make_corpus() {
  struct Spec {
    const char* name;
    uint32_t w, h;
    Content content;
    bool alpha;
    uint8_t colour_type, bit_depth;
    int level;
    bool interlace;
  };
  static const Spec kSpecs[] = {
      {"icon16-rgba", 16, 16, Content::kPhoto, true, 6, 8, 9, false},
      {"icon32-rgba", 32, 32, Content::kFlat, true, 6, 8, 6, false},
      {"icon64-rgba", 64, 64, Content::kPhoto, true, 6, 8, 6, false},
      {"icon64-pal8", 64, 64, Content::kFlat, false, 3, 8, 9, false},
      {"icon32-grey-alpha", 32, 32, Content::kPhoto, true, 4, 8, 6, false},
      {"sheet-rgba", 512, 64, Content::kFlat, true, 6, 8, 9, false},
      {"screen-photo-rgb", 240, 320, Content::kPhoto, false, 2, 8, 6, false},
      {"screen-flat-rgb", 240, 320, Content::kFlat, false, 2, 8, 1, false},
      {"screen-flat-pal8", 240, 320, Content::kFlat, false, 3, 8, 9, false},
      {"screen-flat-pal4", 240, 320, Content::kFlat, false, 3, 4, 6, false},
      {"screen-grey8", 240, 320, Content::kPhoto, false, 0, 8, 6, false},
      {"screen-grey1", 240, 320, Content::kFlat, false, 0, 1, 9, false},
      {"vga-photo-rgba", 480, 640, Content::kPhoto, true, 6, 8, 6, false},
      {"vga-photo-interlaced", 480, 640, Content::kPhoto, false, 2, 8, 6, true},
      {"vga-flat-rgb16", 480, 640, Content::kFlat, false, 2, 16, 6, false},
      {"bg-photo-rgb-l1", 1024, 768, Content::kPhoto, false, 2, 8, 1, false},
      {"bg-photo-rgb-l9", 1024, 768, Content::kPhoto, false, 2, 8, 9, false},
      {"bg-flat-rgb", 1024, 768, Content::kFlat, false, 2, 8, 6, false},
      {"bg-photo-rgba", 1024, 768, Content::kPhoto, true, 6, 8, 6, false},
  };
  std::vector<CorpusEntry> corpus;
  // Each picture takes the next seed in table order, so a row inserted in the middle changes the
  // pictures of all rows after it.
  uint32_t seed = 1;
  for (const Spec& s : kSpecs) {
    std::vector<uint8_t> rgba = make_rgba(s.w, s.h, s.content, s.alpha, seed++);
    Image im = make_image(rgba, s.w, s.h, s.colour_type, s.bit_depth);
    WriteOptions options;
    options.filter = kAdaptiveFilter;
    options.level = s.level;
    options.interlace = s.interlace;
    // 240 x 320 is 76800 pixels and stays in one chunk; 480 x 640 is 307200 and is cut every 65536
    // bytes of compressed data, which may still leave a single chunk if it compresses well.
    options.idat_split = s.w * s.h > 100000 ? 65536 : 0;  // several IDAT chunks, as large files have
    corpus.push_back({s.name, encode(im, options)});
  }
  return corpus;
}

}  // namespace png_test
