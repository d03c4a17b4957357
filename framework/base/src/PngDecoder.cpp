/*
 * Decodes a PNG held in memory into rows of four-byte RGBA pixels. decode first walks the chunks,
 * gathering the header, palette, transparency and compressed data, and then begin_image allocates
 * the output and resets the row state. The inflater pushes its bytes into put_bytes, which
 * assembles a row, undoes its filter and passes it to finish_row for conversion and the step to
 * the next row or Adam7 pass. Two row buffers swap roles, because a filter may refer to the row
 * above. Data that ends early still gives an image, with the pixels that never arrived left clear.
 */
#include "base/PngDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Larger pictures are refused rather than allocated; this also keeps width x height x 4 far
// below the range of size_t.
constexpr uint32_t kMaxDimension = 10000;

// Where a pass starts and how far apart its pixels lie, in pixels of the finished image.
struct PassGeometry {
  uint32_t x_start, x_step, y_start, y_step;
};
// Index 0 is the whole image of a plain file, 1 to 7 the Adam7 passes.
constexpr PassGeometry kPasses[8] = {{0, 1, 0, 1}, {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8},
                                     {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

// Counts the pixels of a pass along one side, rounding up. With start 4 and step 8, a size of 5
// gives (1 + 7) / 8 = 1; a size of 4 gives 0, and the test keeps the unsigned subtraction from
// wrapping.
uint32_t pass_extent(uint32_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

uint32_t read_be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

int32_t read_be16(const uint8_t* p) {
  return (int32_t(p[0]) << 8) | p[1];
}

bool is_chunk(const uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

// Samples per pixel times depth: colour type 6 at 8 bits gives 4 x 8 = 32. Undefined colour types
// give 0.
unsigned bits_per_pixel(uint32_t colour_type, uint32_t bit_depth) {
  static constexpr unsigned kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
  return colour_type < 7 ? kSamples[colour_type] * bit_depth : 0;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c, with the
// distances already simplified. For 10, 20 and 12 the estimate is 18 and the distances are 8, 2
// and 6, so b is taken. Ties must go to a, then b, or the decoded bytes differ from the encoded
// ones.
inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int pa = std::abs(int(b) - int(c));
  const int pb = std::abs(int(a) - int(c));
  const int pc = std::abs(int(a) + int(b) - 2 * int(c));
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// src may be dst. Sub, Average and Paeth carry the left pixel in locals rather than reading back
// what was just stored, which keeps one pixel's dependency chain out of memory.
template <unsigned Bpp>
void unfilter(int filter, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n) {
  // Pixels to the left of the row count as zero.
  uint8_t left[Bpp] = {};
  uint8_t up_left[Bpp] = {};
  // A row cut off by the end of the data can stop inside a pixel. With Bpp 3 and n 8, six bytes go
  // through the main loop and the last two use left[0] and left[1].
  const size_t whole = n - n % Bpp;
  switch (filter) {
    case 1:
      for (size_t i = 0; i < whole; i += Bpp) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < Bpp; ++k) dst[i + k] = left[k] = uint8_t(src[i + k] + left[k]);
      }
      for (size_t i = whole; i < n; ++i) dst[i] = uint8_t(src[i] + left[i - whole]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(src[i] + prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < whole; i += Bpp) {
#pragma GCC unroll 8
        // The sum is formed as int, so 255 + 255 halves to 255 instead of losing its carry.
        for (unsigned k = 0; k < Bpp; ++k) dst[i + k] = left[k] = uint8_t(src[i + k] + ((left[k] + prev[i + k]) >> 1));
      }
      for (size_t i = whole; i < n; ++i) dst[i] = uint8_t(src[i] + ((left[i - whole] + prev[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < whole; i += Bpp) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < Bpp; ++k) {
          const uint8_t up = prev[i + k];
          dst[i + k] = left[k] = uint8_t(src[i + k] + paeth(left[k], up, up_left[k]));
          // The byte above this pixel is the upper-left neighbour of the next one.
          up_left[k] = up;
        }
      }
      for (size_t i = whole; i < n; ++i) dst[i] = uint8_t(src[i] + paeth(left[i - whole], prev[i], up_left[i - whole]));
      break;
    // Filter 0 means unfiltered; unknown filter numbers are treated the same way.
    default:
      if (src != dst) std::memcpy(dst, src, n);
      break;
  }
}

void unfilter_row(int filter, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n, unsigned bpp) {
  switch (bpp) {
    case 1: return unfilter<1>(filter, src, dst, prev, n);
    case 2: return unfilter<2>(filter, src, dst, prev, n);
    case 3: return unfilter<3>(filter, src, dst, prev, n);
    case 4: return unfilter<4>(filter, src, dst, prev, n);
    // The formats begin_image accepts give 1, 2, 3, 4 or 6 bytes per pixel, so this is the 16-bit
    // RGB case.
    default: return unfilter<6>(filter, src, dst, prev, n);
  }
}

inline void put_pixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

}  // namespace

PngDecoder::PngDecoder() = default;
PngDecoder::~PngDecoder() = default;

// Returns -1 for a wrong signature, a second header or a palette whose size is not a multiple of
// 3, and otherwise 1, even when begin_image refuses the format and there is no picture.
int PngDecoder::decode(const uint8_t* bytes, size_t length) {
  if (length <= 7 || std::memcmp(bytes, kSignature, 8) != 0) return -1;

  // A single IDAT chunk, the usual case, is inflated where it lies.
  const uint8_t* image_data = nullptr;
  size_t image_size = 0;
  std::vector<uint8_t> joined;
  bool have_header = false;
  size_t pos = 8;
  for (;;) {
    // pos never exceeds length, so this subtraction cannot wrap. A cut-off chunk ends the walk,
    // and what was gathered before it is still decoded.
    if (length - pos < 8) break;
    const uint32_t size = read_be32(bytes + pos);
    const uint8_t* type = bytes + pos + 4;
    pos += 8;
    // Compared with what remains rather than by adding to pos, since size comes from the file and
    // may be as large as 32 bits allow.
    if (size > length - pos) break;
    const uint8_t* data = bytes + pos;
    pos += size;

    if (is_chunk(type, "IHDR")) {
      // Callers size their checks by the first header; a file with two has no one size.
      if (have_header) return -1;
      have_header = true;
      if (size >= 13) {
        width_ = read_be32(data);
        height_ = read_be32(data + 4);
        bit_depth_ = data[8];
        colour_type_ = data[9];
        // Bytes 10 and 11, compression and filter method, have a single defined value each.
        interlace_ = data[12];
      }
    } else if (is_chunk(type, "PLTE")) {
      if (size % 3 != 0) return -1;
      palette_count_ = std::min<uint32_t>(size / 3, 256);
      std::memcpy(palette_, data, palette_count_ * 3);
    } else if (is_chunk(type, "IDAT")) {
      if (image_data == nullptr) {
        image_data = data;
        image_size = size;
      } else {
        // From the second data chunk on, the pieces are copied into one buffer, beginning with the
        // first chunk, because the inflater is given a single run of bytes.
        if (joined.empty()) {
          joined.reserve(length - pos + image_size);
          joined.assign(image_data, image_data + image_size);
        }
        joined.insert(joined.end(), data, data + size);
      }
    } else if (is_chunk(type, "gAMA")) {
      if (size >= 4) gamma_ = read_be32(data);
    } else if (is_chunk(type, "tRNS")) {
      // The layout depends on the colour type, so the header must have been read by now. Keys are
      // stored as 16-bit values whatever the depth: bytes 00 80 make the grey level 128
      // transparent.
      if (colour_type_ == 0 && size >= 2) {
        key_[0] = read_be16(data);
      } else if (colour_type_ == 2 && size >= 6) {
        key_[0] = read_be16(data);
        key_[1] = read_be16(data + 2);
        key_[2] = read_be16(data + 4);
      } else if (colour_type_ == 3) {
        // One alpha value per palette entry, in palette order; entries beyond are opaque.
        palette_alpha_count_ = std::min<uint32_t>(size, 256);
        std::memcpy(palette_alpha_, data, palette_alpha_count_);
      }
    } else if (is_chunk(type, "IEND")) {
      break;
    }
    // The four checksum bytes after the data are stepped over. A file that ends before them keeps
    // the chunk just read.
    if (length - pos < 4) break;
    pos += 4;
  }
  if (!joined.empty()) {
    image_data = joined.data();
    image_size = joined.size();
  }

  // Runs after the whole walk, as the palette and its alpha values must be complete before any row
  // is converted.
  if (begin_image()) {
    // Whatever arrived is what the image holds: the inflater's verdict changes nothing.
    inflate_stream(*this, image_size, image_data);
    flush_partial_row();
    end_image();
  }
  return 1;
}

// Drops the previous result first, so a refused picture leaves neither old pixels nor an old size.
// Returns false for an unsupported format, a zero or oversized dimension, or failed allocation.
bool PngDecoder::begin_image() {
  output_.reset();
  output_size_ = Point{};
  format_ = Format::none;

  Format format = Format::none;
  // Colour type in the high byte and depth in the low: 0x208 is RGB with 8 bits per sample.
  switch ((colour_type_ << 8) | bit_depth_) {
    case 0x001: format = Format::grey1; break;
    case 0x008: format = Format::grey8; break;
    case 0x208: format = Format::rgb8; break;
    case 0x210: format = Format::rgb16; break;
    case 0x304: format = Format::palette4; break;
    case 0x308: format = Format::palette8; break;
    case 0x408: format = Format::grey_alpha8; break;
    case 0x608: format = Format::rgba8; break;
    default: break;
  }
  if (format == Format::none || width_ == 0 || height_ == 0 || width_ > kMaxDimension || height_ > kMaxDimension) {
    return false;
  }
  // Zeroed memory matters: pixels that never arrive, or whose palette index is out of range, stay
  // fully transparent.
  uint8_t* pixels = static_cast<uint8_t*>(std::calloc(size_t(width_) * height_, 4));
  if (pixels == nullptr) return false;
  output_.reset(pixels);
  format_ = format;

  const unsigned bits = bits_per_pixel(colour_type_, bit_depth_);
  // Filters work on whole bytes, so formats with 1 or 4 bits per pixel refer to the byte before.
  filter_bpp_ = std::max(1u, bits / 8);
  const size_t full_row = (size_t(width_) * bits + 7) / 8;
  // One allocation holds both row buffers. They are sized for the full width, which no interlaced
  // pass exceeds.
  rows_.assign(2 * (filter_bpp_ + full_row), 0);
  current_ = rows_.data() + filter_bpp_;
  previous_ = current_ + full_row + filter_bpp_;

  for (unsigned i = 0; i < 256; ++i) {
    uint8_t* entry = rgba_palette_[i];
    std::memcpy(entry, palette_[i], 3);
    // Entries without an alpha value of their own are opaque.
    entry[3] = i < palette_alpha_count_ ? palette_alpha_[i] : 255;
  }

  pass_ = interlace_ == 1 ? 1 : 0;
  row_index_ = 0;
  filled_ = 0;
  awaiting_filter_ = true;
  finished_ = false;
  // Needs pass_ set and finished_ cleared beforehand, as it may advance the one and set the other.
  start_pass();
  output_size_ = Point{int32_t(width_), int32_t(height_)};
  return true;
}

// Passes without columns or rows have no bytes in the stream and are skipped.
void PngDecoder::start_pass() {
  const unsigned bits = bits_per_pixel(colour_type_, bit_depth_);
  for (;;) {
    const PassGeometry& g = kPasses[pass_];
    pass_columns_ = pass_extent(width_, g.x_start, g.x_step);
    pass_rows_ = pass_extent(height_, g.y_start, g.y_step);
    if (pass_columns_ != 0 && pass_rows_ != 0) break;
    // There is no later pass to try. A 1 x 1 interlaced picture has its pixel in pass 1, finds
    // passes 2 to 7 empty and finishes here.
    if (pass_ == 0 || pass_ == 7) {
      finished_ = true;
      return;
    }
    ++pass_;
  }
  row_bytes_ = (size_t(pass_columns_) * bits + 7) / 8;
  // The first row of a pass has nothing above it, so its filter must see zeros and not the last
  // row of the pass before.
  std::memset(previous_, 0, row_bytes_);
}

bool PngDecoder::put_byte(uint8_t byte) {
  return put_bytes(&byte, 1);
}

// Accepts the stream in pieces of any length, since the position within a row is kept in members
// between calls. False means no further bytes are wanted.
bool PngDecoder::put_bytes(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (finished_) return false;
    // Every row starts with one byte naming its filter.
    if (awaiting_filter_) {
      filter_type_ = *bytes++;
      --count;
      awaiting_filter_ = false;
      filled_ = 0;
      continue;
    }
    // An unknown interlace method gives no way to place the rows, so the picture keeps its size
    // but stays clear.
    if (interlace_ > 1) return false;
    const size_t take = std::min(count, row_bytes_ - filled_);
    // True when the buffer is empty and the input holds a whole row, which is then unfiltered
    // straight into current_ without a copy. With 300-byte rows, a piece of 100 bytes is stored
    // instead, and the next 200 complete the row in place.
    if (take == row_bytes_) {
      unfilter_row(filter_type_, bytes, current_, previous_, row_bytes_, filter_bpp_);
    } else {
      std::memcpy(current_ + filled_, bytes, take);
      if (filled_ + take == row_bytes_) {
        unfilter_row(filter_type_, current_, current_, previous_, row_bytes_, filter_bpp_);
      }
    }
    filled_ += take;
    bytes += take;
    count -= take;
    if (filled_ == row_bytes_) finish_row();
  }
  return true;
}

bool PngDecoder::end_image() {
  return true;
}

// Converts before swapping: convert_row needs the row in current_ and row_index_ still naming it.
// After the swap the finished row is the one above for the next filter.
void PngDecoder::finish_row() {
  convert_row(current_, pass_columns_);
  std::swap(current_, previous_);
  awaiting_filter_ = true;
  filled_ = 0;
  if (++row_index_ < pass_rows_) return;
  if (pass_ == 0 || pass_ == 7) {
    finished_ = true;
    return;
  }
  ++pass_;
  row_index_ = 0;
  start_pass();
}

// The pixels of a cut-off last row that did arrive whole still belong to the image.
void PngDecoder::flush_partial_row() {
  // Nothing to save when the image is complete or no pixel byte of the row has come.
  if (finished_ || awaiting_filter_ || filled_ == 0) return;
  unfilter_row(filter_type_, current_, current_, previous_, filled_, filter_bpp_);
  const unsigned bits = bits_per_pixel(colour_type_, bit_depth_);
  // Counts complete pixels: 8 bytes of 24-bit RGB give 64 / 24 = 2, and the two bytes left over
  // are dropped.
  convert_row(current_, uint32_t(std::min<size_t>(pass_columns_, filled_ * 8 / bits)));
}

void PngDecoder::convert_row(const uint8_t* row, uint32_t pixels) {
  const PassGeometry& g = kPasses[pass_];
  // Places the row in the finished image. Row 1 of pass 4 lands on y = 1 x 4 + 0 = 4 and fills
  // columns 2, 6, 10 and so on, 16 output bytes apart.
  const size_t y = size_t(row_index_) * g.y_step + g.y_start;
  uint8_t* out = output_.get() + (y * width_ + g.x_start) * 4;
  const size_t step = size_t(g.x_step) * 4;

  switch (format_) {
    case Format::grey1:
      for (uint32_t x = 0; x < pixels; ++x, out += step) {
        // The leftmost pixel is the top bit of its byte. The key is compared with the raw bit,
        // before it is widened to 0 or 255.
        const int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
        const uint8_t v = bit ? 255 : 0;
        put_pixel(out, v, v, v, bit == key_[0] ? 0 : 255);
      }
      break;
    case Format::grey8:
      for (uint32_t x = 0; x < pixels; ++x, out += step) {
        const uint8_t v = row[x];
        put_pixel(out, v, v, v, v == key_[0] ? 0 : 255);
      }
      break;
    case Format::rgb8:
      // An 8-bit sample cannot equal a key above 255, so the whole row is opaque and the test per
      // pixel is skipped.
      if (key_[0] > 255 || key_[1] > 255 || key_[2] > 255) {
        for (uint32_t x = 0; x < pixels; ++x, out += step, row += 3) put_pixel(out, row[0], row[1], row[2], 255);
        break;
      }
      for (uint32_t x = 0; x < pixels; ++x, out += step, row += 3) {
        const bool keyed = row[0] == key_[0] && row[1] == key_[1] && row[2] == key_[2];
        put_pixel(out, row[0], row[1], row[2], keyed ? 0 : 255);
      }
      break;
    case Format::rgb16:
      if (key_[0] > 0xFFFF || key_[1] > 0xFFFF || key_[2] > 0xFFFF) {
        for (uint32_t x = 0; x < pixels; ++x, out += step, row += 6) put_pixel(out, row[0], row[2], row[4], 255);
        break;
      }
      for (uint32_t x = 0; x < pixels; ++x, out += step, row += 6) {
        // The output keeps the high byte of each sample, but the key is matched on all 16 bits, so
        // a colour that differs just in a low byte stays visible.
        const bool keyed = read_be16(row) == key_[0] && read_be16(row + 2) == key_[1] && read_be16(row + 4) == key_[2];
        put_pixel(out, row[0], row[2], row[4], keyed ? 0 : 255);
      }
      break;
    case Format::palette4:
      for (uint32_t x = 0; x < pixels; ++x, out += step) {
        // The left pixel is the high half of the byte: 0x3A gives index 3, then 10.
        const unsigned index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        if (index < palette_count_) std::memcpy(out, rgba_palette_[index], 4);
      }
      break;
    case Format::palette8:
      for (uint32_t x = 0; x < pixels; ++x, out += step) {
        const unsigned index = row[x];
        if (index < palette_count_) std::memcpy(out, rgba_palette_[index], 4);
      }
      break;
    case Format::grey_alpha8:
      for (uint32_t x = 0; x < pixels; ++x, out += step, row += 2) {
        put_pixel(out, row[0], row[0], row[0], row[1]);
      }
      break;
    case Format::rgba8:
      // Adjacent pixels, as in a plain image or pass 7, already have the output's layout and are
      // copied as one run.
      if (step == 4) {
        std::memcpy(out, row, size_t(pixels) * 4);
      } else {
        for (uint32_t x = 0; x < pixels; ++x, out += step, row += 4) std::memcpy(out, row, 4);
      }
      break;
    case Format::none:
      break;
  }
}
