// BMP files as the device's tools write them: a 40-byte header, uncompressed, 1, 4, 8, 24 or 32
// bits, bottom-up or top-down.
#include "drawing/image_decoders.h"

namespace imaging {
namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool decode_bmp(const uint8_t* data, size_t size, const Limits& limits, Picture* out) {
  if (size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') return false;
  const uint8_t* info = data + kFileHeader;
  const uint32_t pixel_offset = le32(data + 10);
  const int64_t width = static_cast<int32_t>(le32(info + 4));
  const int64_t signed_height = static_cast<int32_t>(le32(info + 8));
  const unsigned bits = le16(info + 14);
  const uint32_t colours_used = le32(info + 32);
  if (le32(info) != kInfoHeader || le16(info + 12) != 1 || le32(info + 16) != 0 /* BI_RGB */) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // A negative height means the rows are stored top row first.
  const bool top_down = signed_height < 0;
  const int64_t height = top_down ? -signed_height : signed_height;
  if (!limits.admit(width, height)) return false;

  uint32_t colours = 0;
  if (bits <= 8) {
    colours = 1u << bits;
    if (colours_used > colours) return false;
    if (colours_used != 0) colours = colours_used;
  }
  const uint64_t table_end = kFileHeader + kInfoHeader + uint64_t{4} * colours;
  const uint64_t stride = (uint64_t{bits} * static_cast<uint64_t>(width) + 31) / 32 * 4;
  // The pixels come after the colour table and all of them are there.
  if (pixel_offset < table_end || pixel_offset > size || stride * static_cast<uint64_t>(height) > size - pixel_offset)
    return false;

  uint32_t palette[256] = {};
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* entry = data + kFileHeader + kInfoHeader + 4 * i;
    palette[i] = (uint32_t{entry[2]} << 16) | (uint32_t{entry[1]} << 8) | entry[0];
  }
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->pixels.assign(static_cast<size_t>(width * height), 0);
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = data + pixel_offset + stride * static_cast<uint64_t>(top_down ? y : height - 1 - y);
    uint32_t* target = out->pixels.data() + static_cast<size_t>(y * width);
    for (int64_t x = 0; x < width; ++x) {
      switch (bits) {
        case 24:
        case 32: {
          const uint8_t* p = row + x * (bits / 8);
          target[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
          break;
        }
        default: {
          // Indexes are packed from the high bits of each byte; one beyond the table is black.
          const int64_t bit = x * bits;
          const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          target[x] = index < colours ? palette[index] : 0;
        }
      }
    }
  }
  return true;
}

}  // namespace imaging
