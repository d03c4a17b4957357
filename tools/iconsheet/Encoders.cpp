// GIF (LZW) and PNG (deflate with the fixed codes) writers for the icon sheets.
#include "IconSheet.h"

#include <array>
#include <map>
#include <unordered_map>

namespace iconsheet {
namespace {

// GIF stores its 16-bit numbers low byte first; bits above the sixteenth are dropped.
void put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
}

// High byte first, as PNG wants its lengths, sizes and CRCs and zlib its checksum.
void put32be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift & 0xFF));
}

// Bits packed from the lowest up, as both GIF's LZW and deflate want them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // The value must have no bits set above `bits`, or they would be mixed into whatever is put
  // next. Fewer than 8 bits wait between calls, so even a 32-bit value fits the accumulator.
  // Putting 1 in one bit and then 1 in two bits leaves binary 011.
  void put(uint32_t value, int bits) {
    acc_ |= static_cast<uint64_t>(value) << used_;
    used_ += bits;
    while (used_ >= 8) {
      out_.push_back(static_cast<uint8_t>(acc_ & 0xFF));
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  // A Huffman code goes out from its first bit, so it is reversed into the low-first stream.
  void put_code(uint32_t code, int bits) {
    // The 7-bit code 0000001 becomes 1000000, so its first bit leaves first.
    uint32_t reversed = 0;
    for (int i = 0; i < bits; ++i) reversed |= (code >> i & 1) << (bits - 1 - i);
    put(reversed, bits);
  }
  void flush() {
    // The unfilled high bits of the last byte go out as zeros; on a byte boundary nothing is
    // added.
    if (used_ > 0) out_.push_back(static_cast<uint8_t>(acc_ & 0xFF));
    acc_ = 0;
    used_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int used_ = 0;
};

// Keeps in prefix the code of the longest string seen so far and writes it when the next index
// would make an unknown string. That new string then becomes a table entry. For a min_code_size of
// 2, clear is 4, end is 5, the first entry is 6 and codes start 3 bits wide.
void lzw(const std::vector<uint8_t>& indexes, int min_code_size, std::vector<uint8_t>& data) {
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;
  // 4095 is left unused: some decoders stop a code early.
  constexpr uint32_t kLastCode = 4094;
  BitWriter bits(data);
  std::unordered_map<uint32_t, uint32_t> table;
  uint32_t next = end + 1;
  int size = min_code_size + 1;
  bits.put(clear, size);
  if (indexes.empty()) {
    bits.put(end, size);
    bits.flush();
    return;
  }
  uint32_t prefix = indexes[0];
  for (size_t i = 1; i < indexes.size(); ++i) {
    // An index is one byte, so shifting the prefix by 8 gives each pair of prefix and index its
    // own key.
    uint32_t key = prefix << 8 | indexes[i];
    auto found = table.find(key);
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    bits.put(prefix, size);
    if (next <= kLastCode) {
      // Starting at 3 bits, entries 6 and 7 leave the width alone; making entry 8 gives 8 == 1 <<
      // 3 and the width becomes 4.
      table.emplace(key, next++);
      // The decoder builds the same entry one code later, so the width grows once the entry
      // just made no longer fits.
      if (next - 1 == (1u << size) && size < 12) ++size;
    } else {
      // The clear code must go out at the old width, because the decoder narrows its codes only
      // after reading it.
      bits.put(clear, size);
      table.clear();
      next = end + 1;
      size = min_code_size + 1;
    }
    // The index that broke the match was not written yet; it starts the next string.
    prefix = indexes[i];
  }
  bits.put(prefix, size);
  bits.put(end, size);
  bits.flush();
}

// Each entry is the result of running one byte through eight steps of the bit-reversed CRC-32
// polynomial, so crc32 can work a byte at a time.
std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

uint32_t crc32(const uint8_t* data, size_t size) {
  // Built on the first call and kept for later ones.
  static const std::array<uint32_t, 256> kTable = crc_table();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    // Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half of the
    // result. A single byte 1 gives a = 2 and b = 2, thus 0x00020002.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Deflate's fixed table has four ranges with code lengths 8, 9, 7 and 8. The byte 65 becomes 0x71
// in 8 bits, and the end mark 256 becomes seven zero bits.
void fixed_literal(BitWriter& bits, unsigned symbol) {
  if (symbol < 144)
    bits.put_code(0x30 + symbol, 8);
  else if (symbol < 256)
    bits.put_code(0x190 + symbol - 144, 9);
  else if (symbol < 280)
    bits.put_code(symbol - 256, 7);
  else
    bits.put_code(0xC0 + symbol - 280, 8);
}

// Shortest match length for each symbol from 257 on; kLengthExtra holds how many plain bits after
// the symbol add to it. Both tables must stay in step.
constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances: the last entry, 24577 with 13 extra bits, reaches 32768, the
// window size.
constexpr unsigned kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One block with the fixed codes; matches found through a table of the last place of each
// three-byte sequence, which is all the sheets' flat areas and repeated rows need.
void deflate_fixed(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  BitWriter bits(out);
  bits.put(1, 1);  // the last block
  bits.put(1, 2);  // fixed codes
  constexpr size_t kWindow = 32768;
  std::unordered_map<uint32_t, size_t> last;
  size_t i = 0;
  auto remember = [&](size_t at) {
    // The last two positions start no full triple and are skipped. A newer place replaces the
    // older one, which keeps distances short.
    if (at + 3 <= in.size()) last[uint32_t(in[at]) << 16 | uint32_t(in[at + 1]) << 8 | in[at + 2]] = at;
  };
  while (i < in.size()) {
    size_t length = 0, distance = 0;
    if (i + 3 <= in.size()) {
      auto found = last.find(uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2]);
      // Old places are never removed from the table, so one beyond the window must be turned down
      // here.
      if (found != last.end() && i - found->second <= kWindow) {
        // The match may run past i into the bytes it is producing, which deflate allows. Ten equal
        // bytes become one literal and a match of length 9 at distance 1.
        size_t from = found->second;
        while (length < 258 && i + length < in.size() && in[from + length] == in[i + length]) ++length;
        distance = i - from;
      }
    }
    if (length >= 3) {
      // Searching from the top picks the largest base that fits. Length 20 takes base 19 at index
      // 12, so symbol 269 is written with 1 in two extra bits. Length 258 gets the last symbol,
      // which has no extra bits.
      int l = 28;
      while (kLengthBase[l] > length) --l;
      fixed_literal(bits, 257 + static_cast<unsigned>(l));
      bits.put(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
      // Distance 100 takes base 97 at index 13, followed by 3 in five extra bits. The index itself
      // is a Huffman code and goes out reversed; the extra bits do not.
      int d = 29;
      while (kDistanceBase[d] > distance) --d;
      bits.put_code(static_cast<uint32_t>(d), 5);
      bits.put(static_cast<uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
      // Places inside the match are remembered too, so a later match can begin at one of them.
      for (size_t k = 0; k < length; ++k) remember(i + k);
      i += length;
    } else {
      fixed_literal(bits, in[i]);
      remember(i);
      ++i;
    }
  }
  // The end mark is needed even for empty input, where it is the block's only symbol.
  fixed_literal(bits, 256);
  bits.flush();
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so the start is taken after the
  // length is written.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

// Gives false at the 257th distinct colour, before `out` is touched, so the caller's buffer is
// unchanged then.
bool encode_gif(const Image& image, std::vector<uint8_t>& out) {
  std::map<uint32_t, uint8_t> palette;
  std::vector<uint32_t> colours;
  std::vector<uint8_t> indexes;
  indexes.reserve(image.pixels.size());
  for (uint32_t p : image.pixels) {
    // Opacity is dropped: pixels that differ only in alpha share one palette entry.
    uint32_t rgb = p & 0xFFFFFF;
    auto found = palette.find(rgb);
    if (found == palette.end()) {
      if (colours.size() == 256) return false;
      found = palette.emplace(rgb, static_cast<uint8_t>(colours.size())).first;
      colours.push_back(rgb);
    }
    indexes.push_back(found->second);
  }
  // GIF colour tables hold a power of two of entries: 5 colours need 3 bits and 8 entries, while
  // one colour still gets 1 bit and 2 entries.
  int table_bits = 1;
  while ((1u << table_bits) < colours.size()) ++table_bits;
  const char* header = "GIF89a";
  out.assign(header, header + 6);
  put16(out, static_cast<unsigned>(image.width));
  put16(out, static_cast<unsigned>(image.height));
  out.push_back(static_cast<uint8_t>(0x80 | 0x70 | (table_bits - 1)));  // global table, 8-bit source
  out.push_back(0);                                                     // background index
  out.push_back(0);                                                     // no aspect ratio
  for (uint32_t i = 0; i < (1u << table_bits); ++i) {
    // Entries past the last colour are filled with black, as the table must have its full
    // announced size.
    uint32_t c = i < colours.size() ? colours[i] : 0;
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
  out.push_back(0x2C);  // image descriptor
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<unsigned>(image.width));
  put16(out, static_cast<unsigned>(image.height));
  out.push_back(0);  // no local table, not interlaced
  // GIF's LZW starts at 2 bits at the least, even for a two-colour table.
  const int min_code_size = table_bits < 2 ? 2 : table_bits;
  out.push_back(static_cast<uint8_t>(min_code_size));
  std::vector<uint8_t> data;
  lzw(indexes, min_code_size, data);
  // The data goes out in sub-blocks led by a length byte: 600 bytes make blocks of 255, 255 and
  // 90. The zero length written after the loop ends the list.
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);     // end of the image data
  out.push_back(0x3B);  // trailer
  return true;
}

void encode_png(const Image& image, std::vector<uint8_t>& out) {
  // With opacity when a pixel is not opaque; else grey when every pixel is, so that a mask stays
  // small; RGB otherwise.
  bool opaque = true, grey = true;
  for (uint32_t p : image.pixels) {
    uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    opaque = opaque && p >> 24 == 0xFF;
    grey = grey && r == g && g == b;
  }
  // The one-channel form carries no alpha, so a grey picture with any transparency must be stored
  // with four channels.
  grey = grey && opaque;
  const size_t channels = !opaque ? 4 : grey ? 1 : 3;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(image.height) * (1 + static_cast<size_t>(image.width) * channels));
  for (int y = 0; y < image.height; ++y) {
    // Each row begins with its filter type, which the reserve above counts as the extra 1 per row.
    raw.push_back(0);  // no filter
    for (int x = 0; x < image.width; ++x) {
      uint32_t p = image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
      if (grey) {
        raw.push_back(static_cast<uint8_t>(p & 0xFF));
      } else {
        raw.push_back(static_cast<uint8_t>(p >> 16));
        raw.push_back(static_cast<uint8_t>(p >> 8));
        raw.push_back(static_cast<uint8_t>(p));
        if (!opaque) raw.push_back(static_cast<uint8_t>(p >> 24));
      }
    }
  }
  // The zlib header: deflate with a 32 KiB window, and a second byte that makes 0x7801 divisible
  // by 31, as zlib requires.
  std::vector<uint8_t> zlib = {0x78, 0x01};
  deflate_fixed(raw, zlib);
  // The checksum is taken over the unpacked rows, not over the deflate output.
  put32be(zlib, adler32(raw));

  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  out.assign(signature, signature + 8);
  std::vector<uint8_t> ihdr;
  put32be(ihdr, static_cast<uint32_t>(image.width));
  put32be(ihdr, static_cast<uint32_t>(image.height));
  ihdr.push_back(8);                           // bits per channel
  ihdr.push_back(!opaque ? 6 : grey ? 0 : 2);  // colour type
  ihdr.push_back(0);                           // deflate
  ihdr.push_back(0);                           // adaptive filtering
  ihdr.push_back(0);                           // not interlaced
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", zlib);
  chunk(out, "IEND", {});
}

}  // namespace iconsheet
