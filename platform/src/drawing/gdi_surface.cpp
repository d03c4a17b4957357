// Surfaces and the row converters between their formats and 0xAARRGGBB words.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "drawing/gdi_internal.h"

namespace gdi {

// Allocates the pixel memory behind surfaces and converts runs of pixels in one row between a
// surface's own format and 32-bit words. make_surface fixes the layout (pitch, direction, palette
// size) that read_row and write_row then rely on: they find the row, switch on the format, and for
// 1, 4 and 8 bits go through the palette. Neither checks x, y or count, so a caller clips to the
// surface first. The memory comes from calloc, hence the free here.
Surface::~Surface() { std::free(memory); }

int bits_of(PixelFormat format) {
  switch (format) {
    case PixelFormat::p1:
      return 1;
    case PixelFormat::p4:
      return 4;
    case PixelFormat::p8:
      return 8;
    case PixelFormat::rgb555:
    case PixelFormat::rgb565:
      return 16;
    case PixelFormat::bgr24:
      return 24;
    case PixelFormat::bgra32:
      return 32;
  }
  // Reached only by a value that no case names; it is sized as 32 bits.
  return 32;
}

// Any depth other than 32 gives rgb565. window_surface and screen_dc compare against this to
// decide whether a surface must be rebuilt.
PixelFormat screen_format() { return screen_info().bpp == 32 ? PixelFormat::bgra32 : PixelFormat::rgb565; }

std::shared_ptr<Surface> make_surface(int width, int height, PixelFormat format, bool bottom_up) {
  // Beyond this a surface is a mistake, not a picture: 2^28 bytes.
  constexpr size_t limit = size_t{1} << 28;
  if (width <= 0 || height <= 0 || width > (1 << 16) || height > (1 << 16)) return nullptr;
  int bpp = bits_of(format);
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which gives 4 words,
  // or 16 bytes with one unused.
  size_t pitch = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // Dividing the limit keeps the product below from overflowing a 32-bit size_t. At a pitch of
  // 262144, 1024 rows still pass and 1025 do not.
  if (pitch > limit / static_cast<size_t>(height)) return nullptr;
  size_t bytes = pitch * static_cast<size_t>(height);
  // Zeroed memory matters: after window_surface copies the old rows into a larger surface, the
  // newly gained part reads as zero.
  auto* memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!memory) return nullptr;
  auto s = std::make_shared<Surface>();
  s->width = width;
  s->height = height;
  s->bpp = bpp;
  s->format = format;
  s->memory = memory;
  s->bytes = bytes;
  if (bottom_up) {
    // Row 0 of the picture is the last one in memory, and a negative stride walks back from it.
    // With 3 rows of 16 bytes, top is memory + 32 and stride is -16; `memory` itself stays the
    // address to free.
    s->top = memory + pitch * static_cast<size_t>(height - 1);
    s->stride = -static_cast<ptrdiff_t>(pitch);
  } else {
    s->top = memory;
    s->stride = static_cast<ptrdiff_t>(pitch);
  }
  // One entry for each value an index can take, since read_row looks indexes up without a range
  // check.
  if (bpp <= 8) {
    s->palette.assign(size_t{1} << bpp, 0);
    if (bpp == 1) s->palette[1] = 0xFFFFFF;
  }
  return s;
}

namespace {

// 5-bit channels widen by repeating their top bits, so white stays 255.
inline uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }

// Worked out in 16-bit halves, green and blue below and red above, as vectors hold them best.
inline uint32_t argb_of_rgb565(uint16_t v) {
  const uint16_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
  const uint16_t low = static_cast<uint16_t>(((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2));
  const uint16_t high = static_cast<uint16_t>(r << 3 | r >> 2);
  return static_cast<uint32_t>(high) << 16 | low;
}

// 0xAARRGGBB as its low half (green, blue) and high half (alpha, red), little-endian memory.
inline uint16_t rgb565_of(uint16_t low, uint16_t high) {
  // Low bits are cut off, not rounded, and the 0xF8 mask also removes alpha. 0x00FF8040 arrives as
  // low 0x8040 and high 0x00FF, and gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
  return static_cast<uint16_t>(((high & 0xF8) << 8) | ((low >> 5) & 0x07E0) | ((low >> 3) & 0x001F));
}

// Linear search by squared RGB distance. The strict comparison lets the lowest index win a tie,
// and an empty palette yields 0.
uint8_t nearest_index(const std::vector<uint32_t>& palette, uint32_t argb) {
  int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  int best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (size_t i = 0; i < palette.size(); ++i) {
    int dr = r - static_cast<int>((palette[i] >> 16) & 0xFF);
    int dg = g - static_cast<int>((palette[i] >> 8) & 0xFF);
    int db = b - static_cast<int>(palette[i] & 0xFF);
    long d = long{dr} * dr + long{dg} * dg + long{db} * db;
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

// Index lookup for palette writes, remembering the last colour: runs of one colour are the rule.
struct Matcher {
  const std::vector<uint32_t>& palette;
  // No masked colour can equal this, so the first call always searches.
  uint32_t last = 0xFFFFFFFFu;
  uint8_t index = 0;
  uint8_t operator()(uint32_t argb) {
    // Alpha is dropped before the comparison, so it neither affects the match nor defeats the
    // remembered colour.
    argb &= 0xFFFFFF;
    if (argb != last) {
      last = argb;
      index = nearest_index(palette, argb);
    }
    return index;
  }
};

}  // namespace

// `out` must have room for count words. Only bgra32 carries stored alpha through; the 16 and
// 24-bit formats leave the top byte zero, and indexed ones return the palette entry as it stands.
void read_row(const Surface& s, int y, int x, int count, uint32_t* out) {
  const uint8_t* p = s.row(y);
  switch (s.format) {
    case PixelFormat::bgra32: {
      std::memcpy(out, p + static_cast<size_t>(x) * 4, static_cast<size_t>(count) * 4);
      break;
    }
    case PixelFormat::bgr24: {
      // Four pixels are three little-endian words.
      const uint8_t* q = p + static_cast<size_t>(x) * 3;
      int i = 0;
      for (; i + 4 <= count; i += 4, q += 12) {
        uint32_t w[3];
        std::memcpy(w, q, 12);
        out[i] = w[0] & 0xFFFFFF;
        // The second pixel straddles two words: for bytes 1 to 12, w[0] is 0x04030201 and w[1] is
        // 0x08070605, giving 0x060504.
        out[i + 1] = ((w[0] >> 24) | (w[1] << 8)) & 0xFFFFFF;
        out[i + 2] = ((w[1] >> 16) | (w[2] << 16)) & 0xFFFFFF;
        out[i + 3] = w[2] >> 8;
      }
      // The last one to three pixels go bytewise, as a 12-byte copy would read beyond the run.
      for (; i < count; ++i, q += 3)
        out[i] = static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) | (static_cast<uint32_t>(q[2]) << 16);
      break;
    }
    case PixelFormat::rgb565: {
      // The screen's format: whole blocks of pixels go through one loop that compilers vectorise.
      const uint8_t* q = p + static_cast<size_t>(x) * 2;
      constexpr int block = 16;
      int i = 0;
      for (; i + block <= count; i += block) {
        uint16_t in[block];
        std::memcpy(in, q + static_cast<size_t>(i) * 2, sizeof in);
        for (int j = 0; j < block; ++j) out[i + j] = argb_of_rgb565(in[j]);
      }
      for (; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, q + static_cast<size_t>(i) * 2, sizeof v);
        out[i] = argb_of_rgb565(v);
      }
      break;
    }
    case PixelFormat::rgb555: {
      const uint8_t* q = p + static_cast<size_t>(x) * 2;
      for (int i = 0; i < count; ++i, q += 2) {
        // Low byte first; the masks below ignore bit 15.
        uint32_t v = q[0] | (q[1] << 8);
        out[i] = (widen5((v >> 10) & 0x1F) << 16) | (widen5((v >> 5) & 0x1F) << 8) | widen5(v & 0x1F);
      }
      break;
    }
    case PixelFormat::p8: {
      const uint32_t* pal = s.palette.data();
      for (int i = 0; i < count; ++i) out[i] = pal[p[x + i]];
      break;
    }
    case PixelFormat::p4: {
      const uint32_t* pal = s.palette.data();
      for (int i = 0; i < count; ++i) {
        int px = x + i;
        // The even pixel sits in the high nibble: px 5 is the low nibble of byte 2.
        out[i] = pal[(p[px >> 1] >> ((px & 1) ? 0 : 4)) & 0xF];
      }
      break;
    }
    case PixelFormat::p1: {
      const uint32_t* pal = s.palette.data();
      for (int i = 0; i < count; ++i) {
        int px = x + i;
        // The leftmost pixel is the highest bit: px 10 is byte 1 shifted right by 5.
        out[i] = pal[(p[px >> 3] >> (7 - (px & 7))) & 1];
      }
      break;
    }
  }
}

// Alpha survives only in bgra32. Indexed formats store the nearest palette entry, so a colour may
// read back changed.
void write_row(Surface& s, int y, int x, int count, const uint32_t* in) {
  uint8_t* p = s.row(y);
  switch (s.format) {
    case PixelFormat::bgra32: {
      std::memcpy(p + static_cast<size_t>(x) * 4, in, static_cast<size_t>(count) * 4);
      break;
    }
    case PixelFormat::bgr24: {
      uint8_t* q = p + static_cast<size_t>(x) * 3;
      for (int i = 0; i < count; ++i, q += 3) {
        q[0] = static_cast<uint8_t>(in[i]);
        q[1] = static_cast<uint8_t>(in[i] >> 8);
        q[2] = static_cast<uint8_t>(in[i] >> 16);
      }
      break;
    }
    case PixelFormat::rgb565: {
      // The screen's format: the words are taken as 16-bit halves in blocks that compilers
      // keep in vector registers.
      uint8_t* q = p + static_cast<size_t>(x) * 2;
      constexpr int block = 16;
      int i = 0;
      for (; i + block <= count; i += block) {
        uint16_t halves[2 * block], out[block];
        // In little-endian memory each word splits into its low half first, the order rgb565_of
        // expects.
        std::memcpy(halves, in + i, sizeof halves);
        for (int j = 0; j < block; ++j) out[j] = rgb565_of(halves[2 * j], halves[2 * j + 1]);
        std::memcpy(q + static_cast<size_t>(i) * 2, out, sizeof out);
      }
      for (; i < count; ++i) {
        uint16_t halves[2];
        std::memcpy(halves, in + i, sizeof halves);
        const uint16_t v = rgb565_of(halves[0], halves[1]);
        std::memcpy(q + static_cast<size_t>(i) * 2, &v, sizeof v);
      }
      break;
    }
    case PixelFormat::rgb555: {
      uint8_t* q = p + static_cast<size_t>(x) * 2;
      for (int i = 0; i < count; ++i, q += 2) {
        uint32_t c = in[i];
        // Each channel keeps its top five bits and bit 15 stays clear: 0xFFFFFF becomes 0x7FFF.
        uint32_t v = ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F);
        q[0] = static_cast<uint8_t>(v);
        q[1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    }
    case PixelFormat::p8: {
      // Built anew for each call, so a remembered index never outlives a palette change between
      // rows.
      Matcher m{s.palette};
      for (int i = 0; i < count; ++i) p[x + i] = m(in[i]);
      break;
    }
    case PixelFormat::p4: {
      Matcher m{s.palette};
      for (int i = 0; i < count; ++i) {
        int px = x + i;
        uint8_t& b = p[px >> 1];
        uint8_t v = m(in[i]);
        // Two pixels share the byte, so the other nibble is kept. The index must be below 16,
        // which a 16-entry palette ensures.
        b = (px & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
      }
      break;
    }
    case PixelFormat::p1: {
      Matcher m{s.palette};
      for (int i = 0; i < count; ++i) {
        int px = x + i;
        uint8_t bit = static_cast<uint8_t>(0x80 >> (px & 7));
        // Changes one bit at a time, leaving pixels outside the run in the first and last byte
        // untouched.
        if (m(in[i]))
          p[px >> 3] |= bit;
        else
          p[px >> 3] &= static_cast<uint8_t>(~bit);
      }
      break;
    }
  }
}

}  // namespace gdi
