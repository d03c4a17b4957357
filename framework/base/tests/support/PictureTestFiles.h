// Small writers of picture files and stored ZIP archives for the picture tests, and a 32-bit
// drawing target whose pixels the tests read back.
#pragma once

#include "support/PngTestImages.h"

#include <platform/gdi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace picture_test {

// 0x00RRGGBB per pixel, rows top to bottom.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  // The cast to size_t comes before the multiplication, so a large picture's index is not worked
  // out in int. Nothing checks the range: x must lie in 0 to width - 1 and y in 0 to height - 1.
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
  uint32_t& at(int x, int y) { return rgb[static_cast<size_t>(y) * width + x]; }
};

inline Pixels solid(int width, int height, uint32_t colour) {
  return Pixels{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour)};
}

// Each pixel a colour of its own position, so that every copy can be traced to its source.
inline uint32_t traced(int x, int y) { return 0x400000u | (static_cast<uint32_t>(x) << 8) | static_cast<uint32_t>(y); }
inline Pixels traced_picture(int width, int height) {
  // The pixel at x 3, y 5 gets 0x400305. Up to 256 rows, y stays within the low byte and cannot
  // run into x.
  Pixels p{width, height, {}};
  // Rows outside, columns inside: push_back must fill `rgb` in the order Pixels::at() indexes it.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.rgb.push_back(traced(x, y));
  return p;
}

// Least significant byte first, as BMP, GIF and ZIP all store their numbers. Bits above the low 16
// are dropped.
inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// An uncompressed bottom-up BMP of 24 or 32 bits, or of 1, 4 or 8 bits over `palette`
// (0x00RRGGBB) with `indices` per pixel.
inline std::string bmp(const Pixels& p, int bits = 24, const std::vector<uint32_t>& palette = {},
                       const std::vector<uint8_t>& indices = {}, uint32_t colours_used = 0) {
  // BMP rows are padded to a multiple of 4 bytes. Five pixels of 24 bits are 120 bits: (120 + 31)
  // / 32 * 4 = 16 bytes, 15 of pixels and one of padding.
  const uint32_t stride = (static_cast<uint32_t>(bits) * p.width + 31) / 32 * 4;
  const uint32_t table = bits <= 8 ? static_cast<uint32_t>(palette.size()) * 4 : 0;
  std::string out = "BM";
  put32(out, 14 + 40 + table + stride * p.height);
  put32(out, 0);
  put32(out, 14 + 40 + table);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(p.width));
  put32(out, static_cast<uint32_t>(p.height));
  put16(out, 1);
  put16(out, static_cast<uint32_t>(bits));
  put32(out, 0);
  put32(out, stride * p.height);
  put32(out, 2835);
  put32(out, 2835);
  // Written as given and not derived from `palette`; in a BMP, 0 stands for the full table of
  // 2^bits entries. A shorter palette therefore needs its count passed in.
  put32(out, colours_used);
  put32(out, 0);
  // Least significant byte first turns 0x00RRGGBB into blue, green, red, 0, the order of a BMP
  // colour table.
  for (uint32_t c : palette) put32(out, c);
  // The positive height in the header means bottom-up, so the last row is written first.
  for (int y = p.height - 1; y >= 0; --y) {
    std::string row;
    if (bits >= 24) {
      for (int x = 0; x < p.width; ++x) {
        const uint32_t c = p.at(x, y);
        row += static_cast<char>(c & 0xFF);
        row += static_cast<char>((c >> 8) & 0xFF);
        row += static_cast<char>((c >> 16) & 0xFF);
        if (bits == 32) row += static_cast<char>(0xFF);
      }
    } else {
      std::vector<uint8_t> packed(stride, 0);
      for (int x = 0; x < p.width; ++x) {
        // `indices` runs top to bottom like Pixels::rgb and needs one entry per pixel, each below
        // 2^bits; a larger one would spill into its neighbour's bits. In this branch p.rgb is not
        // read.
        const unsigned index = indices[static_cast<size_t>(y) * p.width + x];
        const int bit = x * bits;
        // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0,
        // both in byte 0; at 8 bits the shift is always 0.
        packed[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
      }
      row.assign(packed.begin(), packed.end());
    }
    // Pads 24-bit rows up to the stride; the packed rows already have that length.
    row.resize(stride, '\0');
    out += row;
  }
  return out;
}

// A GIF of up to 256 colours. The LZW stream restarts (clear code) often enough that codes stay
// 9 bits wide, so every pixel is one literal code.
inline std::string gif(const Pixels& p) {
  std::vector<uint32_t> colours;
  std::vector<uint8_t> indices;
  for (uint32_t c : p.rgb) {
    // Colours are numbered in order of first appearance. The index is kept in one byte, hence the
    // limit of 256 colours.
    size_t i = 0;
    while (i < colours.size() && colours[i] != c) ++i;
    if (i == colours.size()) colours.push_back(c);
    indices.push_back(static_cast<uint8_t>(i));
  }
  std::string out = "GIF89a";
  put16(out, static_cast<uint32_t>(p.width));
  put16(out, static_cast<uint32_t>(p.height));
  out += static_cast<char>(0xF7);  // global table of 256 entries
  out += '\0';
  out += '\0';
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t c = i < colours.size() ? colours[i] : 0;
    out += static_cast<char>((c >> 16) & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
    out += static_cast<char>(c & 0xFF);
  }
  out += ',';
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(p.width));
  put16(out, static_cast<uint32_t>(p.height));
  out += '\0';
  // A minimum code size of 8 makes 256 the clear code and 257 the end code, and starts the codes
  // at 9 bits.
  out += static_cast<char>(8);  // minimum code size
  std::string data;
  uint32_t buffer = 0;
  int bits = 0;
  // Codes are packed from the lowest bit up. At most 7 bits wait between calls, so the buffer
  // never holds more than 16.
  auto emit = [&](uint32_t code) {
    buffer |= code << bits;
    bits += 9;
    while (bits >= 8) {
      data += static_cast<char>(buffer & 0xFF);
      buffer >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < indices.size(); ++i) {
    // A decoder adds a table entry for each code after the first one following a clear. 250
    // literals add 249 entries, 258 to 506, which stays short of 512, where codes would widen to
    // 10 bits. At i = 0 this also gives the clear code that opens the stream.
    if (i % 250 == 0) emit(256);
    emit(indices[i]);
  }
  emit(257);
  // The end code may leave a partial byte; its unused high bits are zero.
  if (bits > 0) data += static_cast<char>(buffer & 0xFF);
  // GIF data travels in blocks of at most 255 bytes, each after its length byte. The zero length
  // written after the loop ends the list.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out += static_cast<char>(n);
    out += data.substr(at, n);
  }
  out += '\0';
  out += ';';
  return out;
}

inline std::string png(const Pixels& p, bool interlace = false) {
  png_test::Image image;
  image.width = static_cast<uint32_t>(p.width);
  image.height = static_cast<uint32_t>(p.height);
  image.colour_type = 2;
  for (uint32_t c : p.rgb) {
    image.samples.push_back(static_cast<uint16_t>((c >> 16) & 0xFF));
    image.samples.push_back(static_cast<uint16_t>((c >> 8) & 0xFF));
    image.samples.push_back(static_cast<uint16_t>(c & 0xFF));
  }
  // The default filter option stays in force, so the rows cycle through all five PNG filters.
  png_test::WriteOptions options;
  options.interlace = interlace;
  const png_test::Bytes bytes = png_test::encode(image, options);
  return std::string(bytes.begin(), bytes.end());
}

// Stored entries, then the central directory and the end record.
inline std::string zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  std::vector<uint32_t> offsets;
  for (const auto& [name, data] : entries) {
    // Taken before the local header is written, because the central directory has to point at that
    // header.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    put32(out, 0x04034B50);
    put16(out, 10);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
    put32(out, static_cast<uint32_t>(data.size()));
    // Compressed and uncompressed size are the same for a stored entry.
    put32(out, static_cast<uint32_t>(data.size()));
    put16(out, static_cast<uint32_t>(name.size()));
    put16(out, 0);
    out += name + data;
  }
  const uint32_t directory = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, data] = entries[i];
    put32(out, 0x02014B50);
    put16(out, 20);
    put16(out, 10);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
    put32(out, static_cast<uint32_t>(data.size()));
    put32(out, static_cast<uint32_t>(data.size()));
    put16(out, static_cast<uint32_t>(name.size()));
    // Extra field length, comment length, disk number and internal attributes; the 32-bit zero
    // after them is the external attributes.
    for (int k = 0; k < 4; ++k) put16(out, 0);
    put32(out, 0);
    put32(out, offsets[i]);
    out += name;
  }
  const uint32_t end = static_cast<uint32_t>(out.size());
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  // The end record wants the directory's size first, then its offset. `end` was taken before the
  // record's own bytes were added.
  put32(out, end - directory);
  put32(out, directory);
  put16(out, 0);
  return out;
}

// The pixels of any bitmap, read through a memory DC.
inline Pixels read_bitmap(HBITMAP bitmap) {
  Pixels p;
  BITMAP info{};
  // A null handle or a failed query gives an empty 0 x 0 picture.
  if (!bitmap || !GetObject(bitmap, sizeof info, &info)) return p;
  p.width = info.bmWidth;
  p.height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // A COLORREF keeps red in its low byte, so the channels are reassembled into the 0x00RRGGBB
      // of Pixels.
      p.rgb.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }
  // The bitmap is deselected before the DC goes. It still belongs to the caller, who could not
  // delete it while it was selected.
  SelectObject(dc, previous);
  DeleteDC(dc);
  return p;
}

}  // namespace picture_test
