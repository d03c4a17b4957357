#include <base/codec/PngDecoder.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Larger pictures are refused rather than allocated; this also keeps width x height x 8 far
// below the range of size_t.
constexpr uint32_t kMaxDimension = 10000;
// As many pixels as the system decoder takes in a GIF, BMP or JPEG. Image data of one bit a
// pixel at deflate's best ratio is 32 times smaller than the 8-bit rows the ratio check below
// assumes: without this bound a file of a few kilobytes could claim a quarter-gigabyte bitmap.
constexpr uint64_t kMaxPixels = uint64_t{4096} * 4096;
// Room after each row buffer, so that a pixel of 3 bytes can be read as 4.
constexpr size_t kRowSlack = 16;
// Deflate makes at most 1032 bytes of one: its longest match, 258 bytes, costs two bits at the
// least (a one-bit length code and a one-bit distance code), and headers only lower the ratio.
constexpr uint64_t kMaxInflateRatio = 1032;
// A picture that needs no more memory than this is decoded whatever its data holds, as a cut
// file always was; beyond it, data that could not fill the rows is refused before allocating.
constexpr size_t kSmallPicture = 1 << 16;

struct PassGeometry {
  uint32_t x_start, x_step, y_start, y_step;
};
// Index 0 is the whole image of a plain file, 1 to 7 the Adam7 passes.
constexpr PassGeometry kPasses[8] = {{0, 1, 0, 1}, {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8},
                                     {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

uint32_t pass_extent(uint32_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

uint32_t read_be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

int32_t read_be16(const uint8_t* p) { return (int32_t(p[0]) << 8) | p[1]; }

bool is_chunk(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The rule a picture of this size breaks, or null when the decoder takes it.
const char16_t* size_refusal(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
    return u"PNG: width or height is 0 or beyond 10000";
  }
  if (uint64_t{width} * height > kMaxPixels) return u"PNG: more than 4096 x 4096 pixels";
  return nullptr;
}

unsigned bits_per_pixel(uint32_t colour_type, uint32_t bit_depth) {
  static constexpr unsigned kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
  return colour_type < 7 ? kSamples[colour_type] * bit_depth : 0;
}

// A pixel as a 32-bit word whose bytes lie in memory as red, green, blue, alpha.
constexpr uint32_t pixel_word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if constexpr (std::endian::native == std::endian::little) {
    return r | g << 8 | b << 16 | a << 24;
  } else {
    return r << 24 | g << 16 | b << 8 | a;
  }
}
constexpr uint32_t kAlphaMask = pixel_word(0, 0, 0, 255);
constexpr uint32_t kColourMask = pixel_word(255, 255, 255, 0);

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Vectors of the compiler's own: each operation works on every lane, with no intrinsics.
typedef uint8_t U8x16 __attribute__((vector_size(16)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

template <class V>
inline V load_vector(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
inline void store_vector(uint8_t* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

inline uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// Sub, Average and Paeth for pixels of Bpp bytes. Each byte depends on the one Bpp before it:
// the left pixel is carried in locals, so the Bpp chains run side by side, out of memory.
template <unsigned Bpp, int Filter>
void unfilter_left(const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n) {
  uint8_t left[Bpp] = {};
  uint8_t up_left[Bpp] = {};
  auto one = [&](size_t i, unsigned k) {
    const uint8_t up = prev[i];
    uint8_t predicted;
    if constexpr (Filter == 1) {
      predicted = left[k];
    } else if constexpr (Filter == 3) {
      predicted = uint8_t((left[k] + up) >> 1);
    } else {
      predicted = paeth(left[k], up, up_left[k]);
    }
    up_left[k] = up;
    dst[i] = left[k] = uint8_t(src[i] + predicted);
  };
  const size_t whole = n - n % Bpp;
  size_t i = 0;
  if constexpr (Filter == 4) {
    // Where the row above repeats its pixel (b == c, as across flat areas), Paeth predicts the
    // left byte, as Sub does: such runs of 8 pixels skip the predictor. The row above repeats
    // through the run, so up_left still holds its pixel afterwards.
    constexpr size_t kRun = 8 * Bpp;
    if (whole >= Bpp) {
#pragma GCC unroll 8
      for (unsigned k = 0; k < Bpp; ++k) one(k, k);
      i = Bpp;
    }
    while (i + kRun <= whole) {
      if (std::memcmp(prev + i, prev + i - Bpp, kRun) == 0) {
        for (size_t end = i + kRun; i < end; i += Bpp) {
#pragma GCC unroll 8
          for (unsigned k = 0; k < Bpp; ++k) dst[i + k] = left[k] = uint8_t(src[i + k] + left[k]);
        }
      } else {
        for (size_t end = i + kRun; i < end; i += Bpp) {
#pragma GCC unroll 8
          for (unsigned k = 0; k < Bpp; ++k) one(i + k, k);
        }
      }
    }
  }
  for (; i < whole; i += Bpp) {
#pragma GCC unroll 8
    for (unsigned k = 0; k < Bpp; ++k) one(i + k, k);
  }
  for (i = whole; i < n; ++i) one(i, unsigned(i - whole));
}

typedef uint8_t U8x8 __attribute__((vector_size(8)));
typedef int16_t I16x8 __attribute__((vector_size(16)));

// Eight bytes, as they lie in memory, each widened to a lane of 16 bits.
inline I16x8 widen(uint64_t word) {
  typedef uint64_t U64x2 __attribute__((vector_size(16)));
  const U8x16 bytes = (U8x16)U64x2{word, 0};
  const U8x16 zero = {};
  if constexpr (std::endian::native == std::endian::little) {
    return (I16x8)__builtin_shufflevector(bytes, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  } else {
    return (I16x8)__builtin_shufflevector(bytes, zero, 16, 0, 17, 1, 18, 2, 19, 3, 20, 4, 21, 5, 22, 6, 23, 7);
  }
}

// Size bytes (4 or 8) as a word whose bytes lie in memory as they do at p.
template <size_t Size>
inline uint64_t load_word(const uint8_t* p) {
  if constexpr (Size == 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  } else {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return std::endian::native == std::endian::little ? uint64_t(word) : uint64_t(word) << 32;
  }
}

// N bytes, N from 3 to 8, as a word whose bytes lie in memory as they do at p, then zeros; or,
// when `room` says that 4 bytes (N = 3) or 8 (N = 5 to 7) may be read, whatever follows them.
template <unsigned N>
inline uint64_t load_bytes_word(const uint8_t* p, bool room) {
  if constexpr (N == 4 || N == 8) return load_word<N>(p);
  if (room) return load_word<(N < 4 ? 4 : 8)>(p);
  uint64_t word = 0;
  for (unsigned k = 0; k < N; ++k) word |= uint64_t(p[k]) << (8 * k);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// N bytes in the lanes of a vector, as load_bytes_word reads them; lanes past them are never
// stored.
template <unsigned N>
inline I16x8 load_bytes(const uint8_t* p, bool room) {
  return widen(load_bytes_word<N>(p, room));
}

// How many bytes load_bytes<N> reads when it has room.
constexpr size_t wide_read(unsigned n) { return n == 3 ? 4 : n > 4 ? 8 : n; }

// N bytes of a vector stored at p. Odd sizes are stored from a word in pieces, which compilers
// otherwise route through the stack.
template <unsigned N>
inline void store_bytes(uint8_t* p, U8x8 bytes) {
  uint64_t word;
  std::memcpy(&word, &bytes, 8);
  if constexpr (N == 4 || N == 8) {
    std::memcpy(p, &word, N);
  } else if constexpr (std::endian::native == std::endian::little) {
    const uint32_t head = uint32_t(word);
    std::memcpy(p, &head, N & 4);
    const uint16_t middle = uint16_t(word >> 8 * (N & 4));
    if constexpr ((N & 2) != 0) std::memcpy(p + (N & 4), &middle, 2);
    if constexpr ((N & 1) != 0) p[N - 1] = uint8_t(word >> 8 * (N - 1));
  } else {
    for (unsigned k = 0; k < N; ++k) p[k] = uint8_t(word >> (56 - 8 * k));
  }
}

// The low bytes of the lanes.
template <unsigned N>
inline void store_bytes(uint8_t* p, I16x8 v) {
  store_bytes<N>(p, __builtin_convertvector(v, U8x8));
}

// Sub over pixels [i, end) of Bpp bytes, a the pixel to the left as bytes; answers the last.
template <unsigned Bpp>
inline U8x8 sub_pixels(const uint8_t* src, uint8_t* dst, size_t i, size_t end, size_t roomy, U8x8 a) {
  for (; i < end; i += Bpp) {
    const uint64_t word = load_bytes_word<Bpp>(src + i, i < roomy);
    U8x8 s;
    std::memcpy(&s, &word, 8);
    a += s;
    store_bytes<Bpp>(dst + i, a);
  }
  return a;
}

// The Paeth predictor depends on the left byte a only through where a lies against three bounds
// taken from the bytes above, b, and above left, c (with e = b - c): a is kept unless it lies
// strictly between b and c - 2e; inside, b is taken on the side of c - e / 2 where b lies (ties
// to b), else c. The bounds are worked out before a is known, so the chain from one pixel to
// the next is three comparisons and two selects. Every lane holds one byte of a pixel.
struct PaethBounds {
  I16x8 low, high, bound;
  I16x8 above, below;  // the results for a above and at or below the bound
  I16x8 src;
};

inline PaethBounds paeth_bounds(I16x8 b, I16x8 c, I16x8 src) {
  const I16x8 e = b - c;
  const I16x8 negative = e >> 15;
  const I16x8 half = ((e ^ negative) - negative) >> 1;  // |e| / 2 rounded down
  const I16x8 beyond = c - e - e;
  // e > 0: b for a > c - half - 1; e < 0: b for a <= c + half, so the results above and below
  // the bound swap places.
  const I16x8 with_b = (src + b) & 0xFF;
  const I16x8 with_c = (src + c) & 0xFF;
  const I16x8 swap = (with_b ^ with_c) & negative;
  return {beyond < b ? beyond : b, beyond < b ? b : beyond, c + (half ^ ~negative), with_b ^ swap, with_c ^ swap, src};
}

inline I16x8 paeth_choose(I16x8 a, const PaethBounds& p) {
  const I16x8 with_a = (p.src + a) & 0xFF;
  const I16x8 inside = (a > p.low) & (a < p.high);
  const I16x8 over = a > p.bound;
  const I16x8 from_above = (p.above & over) | (p.below & ~over);
  return (from_above & inside) | (with_a & ~inside);
}

// Paeth for pixels of 3, 4, 6 or 8 bytes, a whole pixel at a time.
template <unsigned Bpp>
void unfilter_paeth_pixels(const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n) {
  // Loads at offsets below this may read their wider size.
  const size_t roomy = n >= wide_read(Bpp) ? n - wide_read(Bpp) + 1 : 0;
  I16x8 a = {};
  I16x8 c = {};
  auto one = [&](size_t i) {
    const I16x8 b = load_bytes<Bpp>(prev + i, i < roomy);
    a = paeth_choose(a, paeth_bounds(b, c, load_bytes<Bpp>(src + i, i < roomy)));
    c = b;
    store_bytes<Bpp>(dst + i, a);
  };
  size_t i = 0;
  // Runs where the row above repeats its pixel are Sub runs, as in the byte-wise version.
  constexpr size_t kRun = 8 * Bpp;
  if (n >= Bpp) {
    const I16x8 b = load_bytes<Bpp>(prev, roomy > 0);
    a = (load_bytes<Bpp>(src, roomy > 0) + b) & 0xFF;
    c = b;
    store_bytes<Bpp>(dst, a);
    i = Bpp;
  }
  while (i + kRun <= n) {
    const size_t end = i + kRun;
    if (std::memcmp(prev + i, prev + i - Bpp, kRun) == 0) {
      a = __builtin_convertvector(sub_pixels<Bpp>(src, dst, i, end, roomy, __builtin_convertvector(a, U8x8)), I16x8);
      i = end;
      continue;
    }
    for (; i < end; i += Bpp) one(i);
  }
  for (; i + Bpp <= n; i += Bpp) one(i);
  // A cut-off row may end inside a pixel.
  for (unsigned k = 0; i < n; ++i, ++k) dst[i] = uint8_t(src[i] + paeth(a[k], prev[i], c[k]));
}

// Sub for pixels of 4, 6 or 8 bytes (3 works too): the bytes of a pixel added to those of the left one
// side by side, wrapping as bytes do.
template <unsigned Bpp>
void unfilter_sub_pixels(const uint8_t* src, uint8_t* dst, size_t n) {
  const size_t roomy = n >= wide_read(Bpp) ? n - wide_read(Bpp) + 1 : 0;
  const size_t whole = n - n % Bpp;
  const U8x8 a = sub_pixels<Bpp>(src, dst, 0, whole, roomy, U8x8{});
  size_t i = whole;
  // A cut-off row may end inside a pixel.
  for (unsigned k = 0; i < n; ++i, ++k) dst[i] = uint8_t(src[i] + a[k]);
}

// Average for pixels of 4, 6 or 8 bytes (3 works too), a whole pixel at a time. src + (a + b) / 2 is
// (2 src + b + a) / 2, taken modulo 256: with each byte kept in the high half of its 16-bit lane
// (the low half holding bits that never carry into it), that is (2 src + b) * 128 + a' / 2 for
// a' the left pixel so kept, and the chain from one pixel to the next is a shift and an add.
template <unsigned Bpp>
void unfilter_average_pixels(const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n) {
  typedef uint16_t U16x8 __attribute__((vector_size(16)));
  const size_t roomy = n >= wide_read(Bpp) ? n - wide_read(Bpp) + 1 : 0;
  U16x8 a = {};
  size_t i = 0;
  for (; i + Bpp <= n; i += Bpp) {
    const U16x8 s = (U16x8)load_bytes<Bpp>(src + i, i < roomy);
    a = ((s + s + (U16x8)load_bytes<Bpp>(prev + i, i < roomy)) << 7) + (a >> 1);
    store_bytes<Bpp>(dst + i, (I16x8)(a >> 8));
  }
  // A cut-off row may end inside a pixel.
  for (unsigned k = 0; i < n; ++i, ++k) dst[i] = uint8_t(src[i] + (((a[k] >> 8) + prev[i]) >> 1));
}

template <unsigned Bpp>
void unfilter_left(int filter, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n) {
  switch (filter) {
    case 1:
      // Pixels of 3 bytes are stored in two pieces, slower than three byte-wise chains.
      if constexpr (Bpp == 4 || Bpp == 6 || Bpp == 8) return unfilter_sub_pixels<Bpp>(src, dst, n);
      return unfilter_left<Bpp, 1>(src, dst, prev, n);
    case 3:
      // Pixels of 3 bytes gain nothing from vectors here: they stay byte-wise.
      if constexpr (Bpp == 4 || Bpp == 6 || Bpp == 8) return unfilter_average_pixels<Bpp>(src, dst, prev, n);
      return unfilter_left<Bpp, 3>(src, dst, prev, n);
    default:
      if constexpr (Bpp == 3 || Bpp == 4 || Bpp == 6 || Bpp == 8) return unfilter_paeth_pixels<Bpp>(src, dst, prev, n);
      return unfilter_left<Bpp, 4>(src, dst, prev, n);
  }
}

void unfilter_up(const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    store_vector(dst + i, load_vector<U8x16>(src + i) + load_vector<U8x16>(prev + i));
  }
  for (; i < n; ++i) dst[i] = uint8_t(src[i] + prev[i]);
}

}  // namespace

void PngDecoder::unfilter_row(int filter, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n,
                              unsigned bpp) {
  if (filter == 2) return unfilter_up(src, dst, prev, n);
  if (filter != 1 && filter != 3 && filter != 4) {
    if (src != dst) std::memmove(dst, src, n);
    return;
  }
  switch (bpp) {
    case 2:
      return unfilter_left<2>(filter, src, dst, prev, n);
    case 3:
      return unfilter_left<3>(filter, src, dst, prev, n);
    case 4:
      return unfilter_left<4>(filter, src, dst, prev, n);
    case 5:
      return unfilter_left<5>(filter, src, dst, prev, n);
    case 6:
      return unfilter_left<6>(filter, src, dst, prev, n);
    case 7:
      return unfilter_left<7>(filter, src, dst, prev, n);
    case 8:
      return unfilter_left<8>(filter, src, dst, prev, n);
    default:
      return unfilter_left<1>(filter, src, dst, prev, n);
  }
}

PngDecoder::PngDecoder() = default;
PngDecoder::~PngDecoder() = default;

// The image data of every IDAT chunk, and where a file that ends early was cut: the likeliest
// reason why rows are missing. A single IDAT chunk, the usual case, is inflated where it lies.
struct PngDecoder::ImageData {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  std::vector<uint8_t> joined;
  const char16_t* cut = nullptr;

  // `rest`: the bytes of the file after this chunk, which bound what can still come.
  void add(const uint8_t* data, size_t count, size_t rest) {
    if (bytes == nullptr) {
      bytes = data;
      size = count;
      return;
    }
    if (joined.empty()) {
      // Room for this chunk and every byte after it: the vector never grows again.
      joined.reserve(size + count + rest);
      joined.assign(bytes, bytes + size);
    }
    joined.insert(joined.end(), data, data + count);
    bytes = joined.data();
    size = joined.size();
  }
};

int PngDecoder::decode(const uint8_t* bytes, size_t length) {
  status_ = Status();
  if (length <= 7 || std::memcmp(bytes, kSignature, 8) != 0) {
    status_.fail(u"PNG: wrong signature");
    return -1;
  }
  ImageData image;
  switch (read_chunks(bytes, length, image)) {
    case Walk::kRefused:
      return -1;
    case Walk::kNoImage:
      return 1;
    case Walk::kImage:
      break;
  }
  data_size_ = image.size;
  if (begin_image()) {
    inflate_image(image);
    end_image();
  }
  return 1;
}

PngDecoder::Walk PngDecoder::read_chunks(const uint8_t* bytes, size_t length, ImageData& image) {
  bool have_header = false;
  bool first = true;
  size_t pos = 8;
  for (;;) {
    if (length - pos < 8) {
      image.cut = pos == length ? u"PNG: file ends before its IEND chunk" : u"PNG: file ends inside a chunk header";
      break;
    }
    const uint32_t size = read_be32(bytes + pos);
    const uint8_t* type = bytes + pos + 4;
    pos += 8;
    if (size > length - pos) {
      image.cut = u"PNG: chunk runs past the end of the file";
      break;
    }
    const uint8_t* data = bytes + pos;
    pos += size;

    if (is_chunk(type, "IEND")) break;
    if (is_chunk(type, "IHDR")) {
      // Callers size their checks by the first header; a file with two has no one size.
      if (have_header) {
        status_.fail(u"PNG: a second IHDR chunk");
        return Walk::kRefused;
      }
      // The decoder reads a header wherever it stands, but a file whose first chunk is another
      // is no sound PNG: the picture it gives is not counted as whole.
      if (!first) status_.fail(u"PNG: IHDR is not the first chunk");
      have_header = true;
      if (!read_header(data, size)) return Walk::kNoImage;
    } else if (is_chunk(type, "PLTE")) {
      if (size % 3 != 0) {
        status_.fail(u"PNG: PLTE length is no multiple of 3");
        return Walk::kRefused;
      }
      palette_count_ = std::min<uint32_t>(size / 3, 256);
      std::memcpy(palette_, data, palette_count_ * 3);
    } else if (is_chunk(type, "IDAT")) {
      image.add(data, size, length - pos);
    } else if (is_chunk(type, "gAMA")) {
      if (size >= 4) gamma_ = read_be32(data);
    } else if (is_chunk(type, "tRNS")) {
      read_transparency(data, size);
    }
    first = false;
    if (length - pos < 4) {
      image.cut = u"PNG: file ends before a chunk's CRC";
      break;
    }
    pos += 4;
  }
  if (!have_header) status_.fail(u"PNG: no IHDR chunk");
  return Walk::kImage;
}

bool PngDecoder::read_header(const uint8_t* data, uint32_t size) {
  // A header too short to read leaves the picture without one; the walk goes on.
  if (size < 13) {
    status_.fail(u"PNG: IHDR shorter than 13 bytes");
    return true;
  }
  width_ = read_be32(data);
  height_ = read_be32(data + 4);
  bit_depth_ = data[8];
  colour_type_ = data[9];
  // Bytes 10 and 11, compression and filter method, have a single defined value each.
  interlace_ = data[12];
  // Refused before any image data is gathered, let alone the picture's memory taken.
  if (const char16_t* refusal = size_refusal(width_, height_)) return status_.fail(refusal);
  if ((max_size_.x > 0 && width_ > static_cast<uint32_t>(max_size_.x)) ||
      (max_size_.y > 0 && height_ > static_cast<uint32_t>(max_size_.y)))
    return status_.fail(u"PNG: larger than the picture may be");
  return true;
}

void PngDecoder::read_transparency(const uint8_t* data, uint32_t size) {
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
}

void PngDecoder::inflate_image(const ImageData& image) {
  // Whatever arrived is what the image holds: the inflater's verdict changes nothing, but
  // tells why rows are missing.
  Status inflated;
  inflate_stream(*this, image.size, image.bytes, inflated);
  if (raw_offered_ && raw_written_ > 0) put_bytes(raw_, raw_written_);
  const uint32_t partial = flush_partial_row();
  if (finished_) return;
  // A plain image's memory was not cleared beforehand: what no row reached is cleared now.
  if (interlace_ != 1) {
    const size_t reached = (size_t(row_index_) * width_ + partial) * 4;
    std::memset(output_.get() + reached, 0, output_bytes_ - reached);
  }
  if (interlace_ > 1) status_.fail(u"PNG: interlace method not defined");
  if (image.cut) status_.fail(image.cut);
  if (image.size == 0) status_.fail(u"PNG: no image data");
  status_.fail(inflated);
  status_.fail(u"PNG: image data ends before the last row");
}

bool PngDecoder::begin_image() {
  output_.reset();
  output_size_ = Point{};
  format_ = Format::kNone;
  rows_in_output_ = false;
  raw_ = nullptr;
  raw_offered_ = false;
  raw_written_ = 0;

  Format format = Format::kNone;
  switch ((colour_type_ << 8) | bit_depth_) {
    case 0x001:
      format = Format::kGrey1;
      break;
    case 0x008:
      format = Format::kGrey8;
      break;
    case 0x208:
      format = Format::kRgb8;
      break;
    case 0x210:
      format = Format::kRgb16;
      break;
    case 0x304:
      format = Format::kPalette4;
      break;
    case 0x308:
      format = Format::kPalette8;
      break;
    case 0x408:
      format = Format::kGreyAlpha8;
      break;
    case 0x608:
      format = Format::kRgba8;
      break;
    default:
      break;
  }
  if (format == Format::kNone) return status_.fail(u"PNG: colour type and bit depth not supported");
  if (const char16_t* refusal = size_refusal(width_, height_)) return status_.fail(refusal);
  const unsigned bits = bits_per_pixel(colour_type_, bit_depth_);
  output_bytes_ = size_t(width_) * height_ * 4;
  raw_size_ = 0;
  for (int pass = interlace_ == 1 ? 1 : 0; pass <= (interlace_ == 1 ? 7 : 0); ++pass) {
    const PassGeometry& g = kPasses[pass];
    const size_t columns = pass_extent(width_, g.x_start, g.x_step);
    const size_t rows = pass_extent(height_, g.y_start, g.y_step);
    if (columns != 0) raw_size_ += rows * (1 + (columns * bits + 7) / 8);
  }
  // A plain image's data is inflated into the end of the output's memory: row y is unfiltered
  // and converted before output row y is written, and output row y ends no later than where
  // data row y + 1 begins, since the data is placed to end where the larger of the two ends.
  // An interlaced image's passes write all over it, so its pixels start cleared.
  const size_t memory = (interlace_ == 1 ? output_bytes_ : std::max(output_bytes_, raw_size_)) + kRowSlack;
  if (memory > kSmallPicture && data_size_ * kMaxInflateRatio < raw_size_) {
    return status_.fail(u"PNG: image data too short to fill the rows");
  }
  // From operator new, as all else the decoder and the inflater take, so that one count sees it.
  uint8_t* pixels = static_cast<uint8_t*>(::operator new(memory, std::nothrow));
  if (pixels == nullptr) return status_.fail(u"PNG: no memory for the image");
  if (interlace_ == 1) std::memset(pixels, 0, memory);
  output_.reset(pixels);
  format_ = format;
  rows_in_output_ = format == Format::kRgba8 && interlace_ == 0;

  filter_bpp_ = std::max(1u, bits / 8);
  const size_t full_row = (size_t(width_) * bits + 7) / 8;
  rows_.assign(2 * (filter_bpp_ + full_row + kRowSlack), 0);
  current_ = rows_.data() + filter_bpp_;
  previous_ = current_ + full_row + kRowSlack + filter_bpp_;

  if (format == Format::kPalette4 || format == Format::kPalette8) {
    for (unsigned i = 0; i < 256; ++i) {
      const uint8_t* entry = palette_[i];
      const unsigned alpha = i < palette_alpha_count_ ? palette_alpha_[i] : 255;
      lookup_[i] = i < palette_count_ ? pixel_word(entry[0], entry[1], entry[2], alpha) : 0;
    }
  } else if (format == Format::kGrey8) {
    for (unsigned i = 0; i < 256; ++i) lookup_[i] = pixel_word(i, i, i, int32_t(i) == key_[0] ? 0 : 255);
  }
  if (format == Format::kPalette4) {
    for (unsigned i = 0; i < 256; ++i) {
      uint8_t pair[8];
      store32(pair, lookup_[i >> 4]);
      store32(pair + 4, lookup_[i & 15]);
      std::memcpy(&pair_lookup_[i], pair, 8);
    }
  }

  pass_ = interlace_ == 1 ? 1 : 0;
  row_index_ = 0;
  filled_ = 0;
  awaiting_filter_ = true;
  finished_ = false;
  start_pass();
  output_size_ = Point{int32_t(width_), int32_t(height_)};
  return true;
}

uint8_t* PngDecoder::direct_output(size_t& capacity) {
  // An interlaced image's passes are taken as the inflater hands them over, a window at a
  // time: the data of every pass, held beside the output, would take up to one and a half
  // times the output again. An undefined interlace method takes no rows; the streamed path
  // refuses its bytes.
  if (format_ == Format::kNone || finished_ || interlace_ != 0 || raw_size_ == 0) return nullptr;
  raw_ = output_.get() + std::max(output_bytes_, raw_size_) - raw_size_;
  raw_offered_ = true;
  raw_written_ = 0;
  capacity = raw_size_;
  return raw_;
}

void PngDecoder::direct_output_written(size_t count) { raw_written_ = std::min(count, raw_size_); }

// Passes without columns or rows have no bytes in the stream and are skipped.
void PngDecoder::start_pass() {
  const unsigned bits = bits_per_pixel(colour_type_, bit_depth_);
  for (;;) {
    const PassGeometry& g = kPasses[pass_];
    pass_columns_ = pass_extent(width_, g.x_start, g.x_step);
    pass_rows_ = pass_extent(height_, g.y_start, g.y_step);
    if (pass_columns_ != 0 && pass_rows_ != 0) break;
    if (pass_ == 0 || pass_ == 7) {
      finished_ = true;
      return;
    }
    ++pass_;
  }
  row_bytes_ = (size_t(pass_columns_) * bits + 7) / 8;
  std::memset(previous_, 0, row_bytes_);
}

bool PngDecoder::put_byte(uint8_t byte) { return put_bytes(&byte, 1); }

bool PngDecoder::put_bytes(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (finished_) return false;
    if (awaiting_filter_) {
      filter_type_ = *bytes++;
      --count;
      awaiting_filter_ = false;
      filled_ = 0;
      continue;
    }
    if (interlace_ > 1) return false;
    const size_t take = std::min(count, row_bytes_ - filled_);
    if (take == row_bytes_) {
      unfilter_row(filter_type_, bytes, unfiltered_row(), row_above(), row_bytes_, filter_bpp_);
    } else {
      std::memcpy(current_ + filled_, bytes, take);
      if (filled_ + take == row_bytes_) {
        unfilter_row(filter_type_, current_, unfiltered_row(), row_above(), row_bytes_, filter_bpp_);
      }
    }
    filled_ += take;
    bytes += take;
    count -= take;
    if (filled_ == row_bytes_) finish_row();
  }
  return true;
}

bool PngDecoder::end_image() { return true; }

// RGBA rows of a plain image are their own output: they are unfiltered into place, against the
// output row above (previous_, all zeros, above the first), and need no conversion.
uint8_t* PngDecoder::unfiltered_row() {
  return rows_in_output_ ? output_.get() + size_t(row_index_) * row_bytes_ : current_;
}

const uint8_t* PngDecoder::row_above() {
  return rows_in_output_ && row_index_ > 0 ? unfiltered_row() - row_bytes_ : previous_;
}

void PngDecoder::finish_row() {
  if (!rows_in_output_) {
    convert_row(current_, pass_columns_);
    std::swap(current_, previous_);
  }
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

// The pixels of a cut-off last row that did arrive whole still belong to the image; answers
// how many there are.
uint32_t PngDecoder::flush_partial_row() {
  if (finished_ || awaiting_filter_ || filled_ == 0) return 0;
  unfilter_row(filter_type_, current_, unfiltered_row(), row_above(), filled_, filter_bpp_);
  const unsigned bits = bits_per_pixel(colour_type_, bit_depth_);
  const uint32_t pixels = uint32_t(std::min<size_t>(pass_columns_, filled_ * 8 / bits));
  if (!rows_in_output_) convert_row(current_, pixels);
  return pixels;
}

void PngDecoder::convert_row(const uint8_t* row, uint32_t pixels) {
  const PassGeometry& g = kPasses[pass_];
  const size_t y = size_t(row_index_) * g.y_step + g.y_start;
  uint8_t* out = output_.get() + (y * width_ + g.x_start) * 4;
  if (g.x_step == 1) {
    convert_pixels<true>(row, out, 4, pixels);
  } else {
    convert_pixels<false>(row, out, size_t(g.x_step) * 4, pixels);
  }
}

// Packed: the pixels of the row are side by side (step 4), so whole runs are written at once.
template <bool Packed>
void PngDecoder::convert_pixels(const uint8_t* row, uint8_t* out, size_t step, uint32_t pixels) {
  switch (format_) {
    case Format::kGrey1: {
      const uint32_t black = pixel_word(0, 0, 0, key_[0] == 0 ? 0 : 255);
      const uint32_t white = pixel_word(255, 255, 255, key_[0] == 1 ? 0 : 255);
      uint32_t x = 0;
      if constexpr (Packed) {
        // Eight pixels per byte: each lane picks its bit and turns it into a mask.
        const U32x4 high_bits = {128, 64, 32, 16};
        const U32x4 low_bits = {8, 4, 2, 1};
        const U32x4 base = U32x4{} + black;
        const U32x4 flip = U32x4{} + (black ^ white);
        for (; x + 8 <= pixels; x += 8, out += 32) {
          const U32x4 byte = U32x4{} + uint32_t(row[x >> 3]);
          store_vector(out, base ^ (flip & U32x4((byte & high_bits) != 0)));
          store_vector(out + 16, base ^ (flip & U32x4((byte & low_bits) != 0)));
        }
      }
      for (; x < pixels; ++x, out += step) store32(out, (row[x >> 3] >> (7 - (x & 7))) & 1 ? white : black);
      break;
    }
    case Format::kGrey8:
    case Format::kPalette8:
      for (uint32_t x = 0; x < pixels; ++x, out += step) store32(out, lookup_[row[x]]);
      break;
    case Format::kPalette4: {
      uint32_t x = 0;
      if constexpr (Packed) {
        for (; x + 2 <= pixels; x += 2, out += 8) std::memcpy(out, &pair_lookup_[row[x >> 1]], 8);
      }
      for (; x < pixels; ++x, out += step) store32(out, lookup_[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
      break;
    }
    case Format::kRgb8: {
      // A pixel is read as 4 bytes (the row buffer has room past its end) and its fourth replaced.
      if (key_[0] > 255 || key_[1] > 255 || key_[2] > 255) {
        for (uint32_t x = 0; x < pixels; ++x, out += step, row += 3)
          store32(out, (load32(row) & kColourMask) | kAlphaMask);
        break;
      }
      const uint32_t key = pixel_word(uint32_t(key_[0]), uint32_t(key_[1]), uint32_t(key_[2]), 0);
      for (uint32_t x = 0; x < pixels; ++x, out += step, row += 3) {
        const uint32_t colour = load32(row) & kColourMask;
        store32(out, colour == key ? colour : colour | kAlphaMask);
      }
      break;
    }
    case Format::kRgb16:
      if (key_[0] > 0xFFFF || key_[1] > 0xFFFF || key_[2] > 0xFFFF) {
        for (uint32_t x = 0; x < pixels; ++x, out += step, row += 6) {
          store32(out, pixel_word(row[0], row[2], row[4], 255));
        }
        break;
      }
      for (uint32_t x = 0; x < pixels; ++x, out += step, row += 6) {
        const bool keyed = read_be16(row) == key_[0] && read_be16(row + 2) == key_[1] && read_be16(row + 4) == key_[2];
        store32(out, pixel_word(row[0], row[2], row[4], keyed ? 0 : 255));
      }
      break;
    case Format::kGreyAlpha8: {
      uint32_t x = 0;
      if constexpr (Packed && std::endian::native == std::endian::little) {
        // Eight pixels at a time: a pixel's grey and alpha read as one 16-bit lane g + 256 a
        // is the top half of its output word, and g + 256 g the bottom half.
        typedef uint16_t U16x8 __attribute__((vector_size(16)));
        for (; x + 8 <= pixels; x += 8, out += 32, row += 16) {
          const U16x8 pair = (U16x8)load_vector<U8x16>(row);
          const U16x8 grey = pair & 0xFF;
          const U16x8 low = grey | grey << 8;
          store_vector(out, __builtin_shufflevector(low, pair, 0, 8, 1, 9, 2, 10, 3, 11));
          store_vector(out + 16, __builtin_shufflevector(low, pair, 4, 12, 5, 13, 6, 14, 7, 15));
        }
      }
      for (; x < pixels; ++x, out += step, row += 2) {
        store32(out, row[0] * pixel_word(1, 1, 1, 0) + row[1] * pixel_word(0, 0, 0, 1));
      }
      break;
    }
    case Format::kRgba8:
      if constexpr (Packed) {
        std::memcpy(out, row, size_t(pixels) * 4);
      } else {
        for (uint32_t x = 0; x < pixels; ++x, out += step, row += 4) std::memcpy(out, row, 4);
      }
      break;
    case Format::kNone:
      break;
  }
}
