#include <base/codec/Inflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

bool InflateSink::put_bytes(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!put_byte(bytes[i])) {
      return false;
    }
  }
  return true;
}

uint8_t* InflateSink::direct_output(size_t& capacity) {
  capacity = 0;
  return nullptr;
}

void InflateSink::direct_output_written(size_t) {}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HALVANE_INFLATE_BMI2 1
#else
#define HALVANE_INFLATE_BMI2 0
#endif

namespace {

bool portable_only = false;

#if HALVANE_INFLATE_BMI2
bool use_bmi2() {
  static const bool kSupported = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return kSupported && !portable_only;
}
#endif

// Decode tables: one 32-bit entry per bit pattern of the table's width.
//   bits 0-4   bits consumed by the entry: the code, plus the extra bits of a length or distance,
//              for a subtable link, the root table's width
//   bit 5      always clear, so that a shift by the entry's low six bits needs no mask
//   bit 6      literal
//   bits 8-11  bits of the code itself; for a subtable link, the subtable's width
//   bits 12-15 rarer kinds (subtable link, end of block or skip, length, invalid)
//   bits 16-31 literal, length or distance base, code-length
//              symbol, or subtable offset
constexpr uint32_t kLiteral = 1u << 6;
constexpr uint32_t kPair = 1u << 7;
constexpr uint32_t kSubtable = 1u << 12;
constexpr uint32_t kEndOfBlock = 1u << 13;
// Literal/length symbols 286 and 287 produce nothing: an end-of-block entry with a value.
constexpr uint32_t kSkipValue = 1u << 16;
constexpr uint32_t kSkip = kEndOfBlock | kSkipValue;
constexpr uint32_t kLength = 1u << 14;
constexpr uint32_t kInvalid = 1u << 15;

inline unsigned entry_bits(uint32_t entry) { return entry & 63; }
inline unsigned code_bits(uint32_t entry) { return (entry >> 8) & 15; }

constexpr unsigned kLitlenBits = 11;
constexpr unsigned kDistBits = 8;
constexpr unsigned kCodeLengthBits = 7;
// Root table plus room for the subtables a complete code can need. A subtable of 2^k entries
// serves a root slot whose codes reach k more bits, which takes at least k + 1 codes, so no
// code holds more than 2^k / (k + 1) subtable entries, the most with k = 15 - root bits.
constexpr size_t subtable_room(unsigned symbols, unsigned root_bits) {
  const unsigned k = 15 - root_bits;
  return (size_t(symbols) * (1u << k) + k) / (k + 1) + (1u << k);
}
constexpr size_t kLitlenTableSize = (1u << kLitlenBits) + subtable_room(288, kLitlenBits);
constexpr size_t kDistTableSize = (1u << kDistBits) + subtable_room(32, kDistBits);

constexpr size_t kHistory = 32768;
constexpr size_t kChunk = 1u << 17;
constexpr size_t kFirstCapacity = 1u << 14;
constexpr size_t kMaxMatch = 258;
// Match copies may write this far past the match's end.
constexpr size_t kOverrun = 32;
// The fast loop loads 8 input bytes at a time, at most twice a round.
constexpr size_t kFastInput = 16;
// A round writes at most three literal entries (two bytes each, with pairs), or two and a match.
constexpr size_t kLiteralRoom = 6;
constexpr size_t kFastOutput = 4 + kMaxMatch + kOverrun;
// Input left after a dynamic block's header from which its literal table may get pairs.
constexpr size_t kPairingInput = 4096;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Alphabet { kLitlen, kDist, kCodeLength };

// An entry without its code length; the extra bits count goes in the consumed-bits field, to
// which the builder adds the code length.
constexpr uint32_t symbol_entry(Alphabet alphabet, unsigned symbol) {
  switch (alphabet) {
    case Alphabet::kLitlen:
      if (symbol < 256) return kLiteral | (symbol << 16);
      if (symbol == 256) return kEndOfBlock;
      if (symbol < 286) return kLength | (uint32_t(kLengthBase[symbol - 257]) << 16) | kLengthExtra[symbol - 257];
      return kSkip;
    case Alphabet::kDist:
      if (symbol < 30) return (uint32_t(kDistBase[symbol]) << 16) | kDistExtra[symbol];
      return kInvalid;
    case Alphabet::kCodeLength:
      return symbol << 16;
  }
  return kInvalid;
}

template <Alphabet A, unsigned N>
constexpr std::array<uint32_t, N> symbol_entries() {
  std::array<uint32_t, N> entries{};
  for (unsigned i = 0; i < N; ++i) entries[i] = symbol_entry(A, i);
  return entries;
}
constexpr auto kLitlenEntries = symbol_entries<Alphabet::kLitlen, 288>();
constexpr auto kDistEntries = symbol_entries<Alphabet::kDist, 32>();
constexpr auto kCodeLengthEntries = symbol_entries<Alphabet::kCodeLength, 19>();

constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> r{};
  for (unsigned i = 0; i < 256; ++i) {
    for (unsigned b = 0; b < 8; ++b) r[i] |= uint8_t(((i >> b) & 1) << (7 - b));
  }
  return r;
}();

// The code's bits in the order the stream delivers them: first bit lowest.
inline unsigned reverse_bits(unsigned code, unsigned length) {
  return ((unsigned(kReversedBytes[code & 0xFF]) << 8) | kReversedBytes[code >> 8]) >> (16 - length);
}

inline uint32_t with_length(uint32_t entry, unsigned length) { return entry + length + (length << 8); }

// Where a root slot decodes a literal short enough to leave room for a second one in the same
// slot's bits, the slot decodes both. Slots are visited downwards, so the slot read for the
// second literal (a lower one) still holds its single entry.
void pair_literals(uint32_t* table, unsigned root_bits) {
  for (unsigned i = (1u << root_bits); i-- > 0;) {
    const uint32_t first = table[i];
    if (!(first & kLiteral)) continue;
    const unsigned first_bits = entry_bits(first);
    const uint32_t second = table[i >> first_bits];
    if (!(second & kLiteral) || (second & kPair) || entry_bits(second) > root_bits - first_bits) continue;
    table[i] = kLiteral | kPair | (first & 0x00FF0000u) | ((second & 0x00FF0000u) << 8) | (first & 0xF00u) |
               (first_bits + entry_bits(second));
  }
}

// Pairing costs a pass over the root table; it pays where the block is long and many of its
// literals come in pairs: that is, where a literal is likely followed by another whose code fits
// in the same root slot. With each code of length n taken to occur 2^-n of the time, it pays
// when at least an eighth of the literals would start a pair.
bool pairs_pay(const uint8_t* literal_lengths, unsigned root_bits) {
  uint64_t per_length[16] = {};
  for (unsigned i = 0; i < 256; ++i) per_length[literal_lengths[i]] += 1u << (15 - literal_lengths[i]);
  per_length[0] = 0;
  // up_to[k]: how often a literal with a code of k bits or fewer comes, in 2^-15.
  uint64_t up_to[16] = {};
  for (unsigned k = 1; k < 16; ++k) up_to[k] = up_to[k - 1] + per_length[k];
  uint64_t paired = 0;
  for (unsigned k = 1; k < root_bits; ++k) paired += per_length[k] * up_to[root_bits - k];
  return 8 * paired >= up_to[15] << 15;
}

// Canonical Huffman codes (RFC 1951 3.2.2) laid out for lookup with the stream's bits taken
// least significant first. Over-subscribed sets are refused, and so are incomplete ones except
// a single one-bit code and an empty distance code, which encoders legitimately write.
// The root table is table_bits wide, or as wide as the longest code of a complete set where that
// is shorter: small blocks have short codes, and fewer entries to fill. Distance tables keep
// their full width, so that the fast loop masks them with a constant and keeps a register free.
// `root_bits` tells the width; `pairs`, asked for and worth it, whether literal pairs went into
// a litlen table.
bool build_table(const uint8_t* lengths, unsigned count, Alphabet alphabet, uint32_t* table, unsigned table_bits,
                 size_t capacity, unsigned& root_bits, Status& status, bool* pairs = nullptr) {
  // Symbols are counted and sorted in four quarters at once: one running counter per length
  // would make every symbol wait for the previous one of its length.
  constexpr unsigned kParts = 4;
  const unsigned part = count / kParts;
  unsigned part_counts[kParts][16] = {};
  for (unsigned i = 0; i < part; ++i) {
    for (unsigned p = 0; p < kParts; ++p) ++part_counts[p][lengths[p * part + i]];
  }
  for (unsigned i = kParts * part; i < count; ++i) ++part_counts[kParts - 1][lengths[i]];
  unsigned per_length[16];
  for (unsigned len = 0; len < 16; ++len) {
    per_length[len] = part_counts[0][len] + part_counts[1][len] + part_counts[2][len] + part_counts[3][len];
  }
  int left = 1;
  unsigned total = 0;
  for (unsigned len = 1; len <= 15; ++len) {
    left = left * 2 - int(per_length[len]);
    if (left < 0) return status.fail(u"inflate: over-subscribed Huffman code");
    total += per_length[len];
  }
  if (left == 0 && alphabet != Alphabet::kDist) {
    unsigned longest = 15;
    while (per_length[longest] == 0) --longest;
    table_bits = std::min(table_bits, longest);
  }
  root_bits = table_bits;
  if (left > 0) {
    bool single = total == 1 && per_length[1] == 1;
    bool empty = total == 0;
    if (alphabet == Alphabet::kCodeLength || (!single && !(empty && alphabet == Alphabet::kDist))) {
      return status.fail(u"inflate: incomplete Huffman code");
    }
  }
  const uint32_t* entries = alphabet == Alphabet::kLitlen ? kLitlenEntries.data()
                            : alphabet == Alphabet::kDist ? kDistEntries.data()
                                                          : kCodeLengthEntries.data();

  // Sorted by length, then by symbol; unused symbols go after the others, out of the way.
  unsigned offsets[kParts][16];
  offsets[0][1] = 0;
  for (unsigned len = 1; len < 15; ++len) offsets[0][len + 1] = offsets[0][len] + per_length[len];
  offsets[0][0] = total;
  for (unsigned p = 1; p < kParts; ++p) {
    for (unsigned len = 0; len < 16; ++len) offsets[p][len] = offsets[p - 1][len] + part_counts[p - 1][len];
  }
  uint16_t sorted[288];
  for (unsigned i = 0; i < part; ++i) {
    for (unsigned p = 0; p < kParts; ++p) {
      const unsigned symbol = p * part + i;
      sorted[offsets[p][lengths[symbol]]++] = uint16_t(symbol);
    }
  }
  for (unsigned symbol = kParts * part; symbol < count; ++symbol) {
    sorted[offsets[kParts - 1][lengths[symbol]]++] = uint16_t(symbol);
  }

  const unsigned root_size = 1u << table_bits;
  // Codes no longer than the root are written once into a table as wide as their length, which
  // then doubles: a code of length n fills every 2^n-th entry. A complete code writes every
  // entry; only the tolerated incomplete ones leave holes.
  table[0] = table[1] = kInvalid;
  if (left > 0) std::fill(table, table + root_size, kInvalid);
  unsigned code = 0;
  unsigned k = 0;
  unsigned len = 1;
  unsigned filled = 2;
  if (left > 0) filled = root_size;
  for (; len <= table_bits; ++len, code <<= 1) {
    if (len > 1 && filled < root_size) {
      std::memcpy(table + filled, table, filled * sizeof(uint32_t));
      filled *= 2;
    }
    const unsigned stride = 1u << len;
    if (filled == stride) {
      for (unsigned n = per_length[len]; n > 0; --n, ++k, ++code) {
        table[reverse_bits(code, len)] = with_length(entries[sorted[k]], len);
      }
    } else {
      for (unsigned n = per_length[len]; n > 0; --n, ++k, ++code) {
        const uint32_t entry = with_length(entries[sorted[k]], len);
        for (unsigned i = reverse_bits(code, len); i < filled; i += stride) table[i] = entry;
      }
    }
  }
  if (k < total) {
    // Longer codes: those sharing their first table_bits bits go to one subtable, as wide as the
    // longest of them needs. Canonical order keeps each such group together.
    uint16_t codes[288];
    unsigned long_lengths[288];
    const unsigned first_long = k;
    for (; len <= 15; ++len, code <<= 1) {
      for (unsigned n = per_length[len]; n > 0; --n, ++k, ++code) {
        codes[k - first_long] = uint16_t(code);
        long_lengths[k - first_long] = len;
      }
    }
    const unsigned long_count = total - first_long;
    unsigned next_subtable = root_size;
    for (unsigned j = 0; j < long_count;) {
      const unsigned prefix = codes[j] >> (long_lengths[j] - table_bits);
      unsigned end = j;
      while (end < long_count && unsigned(codes[end] >> (long_lengths[end] - table_bits)) == prefix) ++end;
      const unsigned sub_bits = long_lengths[end - 1] - table_bits;
      const unsigned sub_size = 1u << sub_bits;
      if (next_subtable + sub_size > capacity) return status.fail(u"inflate: Huffman code too large for its table");
      uint32_t* sub = table + next_subtable;
      table[reverse_bits(prefix, table_bits)] = kSubtable | (next_subtable << 16) | (sub_bits << 8) | table_bits;
      next_subtable += sub_size;
      for (; j < end; ++j) {
        const unsigned sub_len = long_lengths[j] - table_bits;
        const uint32_t entry = with_length(entries[sorted[first_long + j]], sub_len);
        for (unsigned i = reverse_bits(codes[j] & ((1u << sub_len) - 1), sub_len); i < sub_size; i += 1u << sub_len) {
          sub[i] = entry;
        }
      }
    }
  }
  if (pairs != nullptr) {
    *pairs = *pairs && pairs_pay(lengths, table_bits);
    if (*pairs) pair_literals(table, table_bits);
  }
  return true;
}

// A block's tables: where they are, how wide the literal/length root is (a distance root is
// always kDistBits wide) and whether it pairs literals.
struct Code {
  const uint32_t* litlen;
  const uint32_t* dist;
  unsigned litlen_bits;
  bool pairs;
};

struct FixedTables {
  uint32_t litlen[kLitlenTableSize];
  uint32_t dist[kDistTableSize];
  Code code{litlen, dist, 0, false};

  FixedTables() {
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    Status status;
    build_table(lengths, 288, Alphabet::kLitlen, litlen, kLitlenBits, kLitlenTableSize, code.litlen_bits, status);
    std::fill(lengths, lengths + 32, 5);
    unsigned dist_bits;
    build_table(lengths, 32, Alphabet::kDist, dist, kDistBits, kDistTableSize, dist_bits, status);
  }
};

const FixedTables& fixed_tables() {
  static const FixedTables kTables;
  return kTables;
}

inline uint64_t load_le64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) {
    v = __builtin_bswap64(v);
  }
  return v;
}

inline uint64_t low_bits(uint64_t v, unsigned n) { return v & ((uint64_t(1) << n) - 1); }

// The extra bits of a length or distance entry, which follow its code. Such entries have bits
// 5-7 and 12-13 clear, so their low byte is their bit count and the low six bits of entry >> 8
// are the code's bits: written so, the masks are the shift instructions' own.
inline uint32_t extra_value(uint64_t bits, uint32_t entry) {
  return uint32_t(low_bits(bits, entry & 0xFF) >> ((entry >> 8) & 63));
}

// 32 bytes in moves of kWord, written out: at -O2 a loop of four moves stays a loop.
template <size_t kWord>
[[gnu::always_inline]] inline void copy32(uint8_t* out, const uint8_t* src) {
  std::memcpy(out, src, kWord);
  std::memcpy(out + kWord, src + kWord, kWord);
  if constexpr (kWord == 8) {
    std::memcpy(out + 16, src + 16, 8);
    std::memcpy(out + 24, src + 24, 8);
  }
}

// A match copied in moves of kWord bytes, where the distance is at least kWord. Most matches are
// short: the first 32 bytes are written without a loop, so that their varying lengths cost no
// mispredicted branch.
template <size_t kWord>
[[gnu::always_inline]] inline void copy_words(uint8_t* out, const uint8_t* src, size_t length) {
  copy32<kWord>(out, src);
  if (length > 32) {
    uint8_t* const end = out + length;
    out += 32;
    src += 32;
    do {
      copy32<kWord>(out, src);
      out += 32;
      src += 32;
    } while (out < end);
  }
}

// For a distance d below 8: the multiplier that repeats d bytes across a word, and the bytes of
// the whole periods that 8 or 16 bytes hold.
constexpr std::array<uint64_t, 8> kRepeat = [] {
  std::array<uint64_t, 8> r{};
  for (unsigned d = 1; d < 8; ++d) {
    for (unsigned i = 0; i < 8; i += d) r[d] |= uint64_t(1) << (8 * i);
  }
  return r;
}();
template <unsigned kBytes>
constexpr std::array<uint8_t, 8> kPeriods = [] {
  std::array<uint8_t, 8> r{};
  for (unsigned d = 1; d < 8; ++d) r[d] = uint8_t(kBytes / d * d);
  return r;
}();
// Where in its period the byte after a word's eighth falls.
constexpr std::array<uint8_t, 8> kSecondWordPhase = [] {
  std::array<uint8_t, 8> r{};
  for (unsigned d = 1; d < 8; ++d) r[d] = uint8_t(8 % d);
  return r;
}();

// Copies a match that may overlap its own output, writing up to kOverrun bytes past its end.
// Every word read holds only bytes that are final when it is read: at distances of 16 and more
// a 16-byte move cannot reach its own output, from 8 an 8-byte move cannot. Shorter distances
// repeat a word holding the distance's bytes over and over, stepping by a whole number of
// periods; the word is built by one multiplication.
// Always inlined: as a call, at -O2, it cost the fast loop a call and its registers per match.
[[gnu::always_inline]] inline void copy_match(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* src = out - distance;
  if (distance >= 16) [[likely]] {
    copy_words<16>(out, src, length);
  } else if (distance >= 8) {
    copy_words<8>(out, src, length);
  } else {
    // The load reaches past the distance's bytes into this match's own output; the mask drops
    // those bytes.
    const uint64_t period_mask = (uint64_t(1) << (8 * distance)) - 1;
    uint64_t period;
    std::memcpy(&period, src, 8);
    period &= period_mask;
    const uint64_t word = period * kRepeat[distance];
    const size_t step = kPeriods<8>[distance];
    std::memcpy(out, &word, 8);
    std::memcpy(out + step, &word, 8);
    std::memcpy(out + 2 * step, &word, 8);
    std::memcpy(out + 3 * step, &word, 8);
    if (length > 4 * step) [[unlikely]] {
      // Long runs go on in 16-byte moves. The second word starts its period `phase` bytes in:
      // the period turned by that much, repeated. Held as one vector, the pattern is stored
      // whole; as bytes it went out in 8-byte pieces.
      const unsigned phase = kSecondWordPhase[distance];
      const uint64_t turned = ((period >> (8 * phase)) | (period << (8 * (distance - phase)))) & period_mask;
      typedef uint64_t Pattern __attribute__((vector_size(16)));
      const Pattern pattern = {word, turned * kRepeat[distance]};
      const size_t step16 = kPeriods<16>[distance];
      uint8_t* const end = out + length;
      out += 4 * step;
      do {
        std::memcpy(out, &pattern, 16);
        std::memcpy(out + step16, &pattern, 16);
        out += 2 * step16;
      } while (out < end);
    }
  }
}

// Copies n bytes to memory they do not overlap, without a library call: most are a few bytes.
// Moves of 8, 4 or 1 bytes, the last of them overlapping the one before.
inline void copy_small(uint8_t* out, const uint8_t* src, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i < n - 8; i += 8) std::memcpy(out + i, src + i, 8);
    std::memcpy(out + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, src, 4);
    std::memcpy(&last, src + n - 4, 4);
    std::memcpy(out, &first, 4);
    std::memcpy(out + n - 4, &last, 4);
  } else if (n > 0) {
    out[0] = src[0];
    out[n / 2] = src[n / 2];
    out[n - 1] = src[n - 1];
  }
}

// The first `count` bytes of a match, writing nothing past them. Each piece copies from the
// match's start only bytes already final, doubling as the output grows a whole number of
// periods past it.
inline void copy_match_exact(uint8_t* out, size_t distance, size_t count) {
  const uint8_t* const src = out - distance;
  uint8_t* const end = out + count;
  while (out < end) {
    const size_t piece = std::min(size_t(end - out), size_t(out - src));
    copy_small(out, src, piece);
    out += piece;
  }
}

class Inflater {
 public:
  Inflater(InflateSink& sink, const uint8_t* bytes, size_t length) : sink_(sink), in_(bytes), end_(bytes + length) {
    size_t capacity = 0;
    uint8_t* memory = sink_.direct_output(capacity);
    if (memory != nullptr) {
      direct_ = true;
      base_ = memory;
    } else {
      capacity = kFirstCapacity;
      buffer_.reset(new uint8_t[kFirstCapacity + kMaxMatch + kOverrun]);
      base_ = buffer_.get();
    }
    capacity_ = capacity;
    out_ = flushed_ = base_;
    limit_ = base_ + capacity;
  }

  bool run();
  bool finish(bool ok);
  const Status& status() const { return status_; }

 private:
  // Bits are kept least significant first. Bits above count_ are either zero or the stream's
  // own next bits, so a later refill may OR the same bytes in again.
  void refill_checked() {
    if (size_t(end_ - in_) >= 8) {
      bits_ |= load_le64(in_) << count_;
      in_ += (63 - count_) >> 3;
      count_ |= 56;
    } else {
      while (count_ < 56 && in_ < end_) {
        bits_ |= uint64_t(*in_++) << count_;
        count_ += 8;
      }
    }
  }
  bool need(unsigned n) {
    if (count_ < n) refill_checked();
    return count_ >= n;
  }
  uint32_t take(unsigned n) {
    uint32_t v = uint32_t(low_bits(bits_, n));
    bits_ >>= n;
    count_ -= n;
    return v;
  }
  void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  // The whole input has been consumed, to the last bit.
  bool at_end() const { return in_ == end_ && count_ == 0; }
  bool decode_checked(const uint32_t* table, unsigned table_bits, uint32_t& entry);

  bool flush();
  bool make_room();
  bool put_checked(uint8_t byte);
  bool copy_checked(size_t distance, size_t length);
  bool stored_block();
  bool dynamic_tables();
  bool huffman_block(const Code& code);
  template <bool kPairs, bool kRoomChecked>
  bool fast_loop(const Code& code, bool& done);
  template <bool kPairs, bool kRoomChecked>
  bool fast_loop_portable(const Code& code, bool& done);
#if HALVANE_INFLATE_BMI2
  template <bool kPairs, bool kRoomChecked>
  __attribute__((target("bmi,bmi2"))) bool fast_loop_bmi2(const Code& code, bool& done);
#endif
  template <bool kRoomChecked>
  bool run_fast_loop(const Code& code, bool& done);
  bool tail_loop(const Code& code);

  InflateSink& sink_;
  const uint8_t* in_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;

  uint32_t litlen_[kLitlenTableSize];
  uint32_t dist_[kDistTableSize];
  Code code_{litlen_, dist_, 0, false};

  // Output not yet handed over, behind up to kHistory bytes that matches may reach back into.
  // It starts small, as most streams are, and grows to kHistory + kChunk before it slides.
  // Memory the sink offers is used whole instead, as output and window at once.
  // No byte before the first output is ever read: distances are checked against it.
  bool direct_ = false;
  size_t capacity_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint8_t* base_ = nullptr;
  uint8_t* out_ = nullptr;
  uint8_t* flushed_ = nullptr;
  uint8_t* limit_ = nullptr;
  bool stopped_ = false;
  Status status_;
};

// The rules a stream breaks most often, named once.
constexpr const char16_t* kInputEnds = u"inflate: input ends before the final block does";
constexpr const char16_t* kBadLitlen = u"inflate: invalid literal/length code";
constexpr const char16_t* kBadDistance = u"inflate: invalid distance code";
constexpr const char16_t* kTooFarBack = u"inflate: distance too far back";

// Why a checked lookup failed: an entry no code of the alphabet leads to, or else input that
// ended inside the code.
inline const char16_t* code_reason(uint32_t entry, const char16_t* invalid) {
  return (entry & kInvalid) ? invalid : kInputEnds;
}

[[gnu::always_inline]] inline bool Inflater::decode_checked(const uint32_t* table, unsigned table_bits,
                                                            uint32_t& entry) {
  if (count_ < 32) refill_checked();
  entry = table[low_bits(bits_, table_bits)];
  if (entry & kSubtable) {
    if (entry_bits(entry) > count_) return false;
    drop(entry_bits(entry));
    entry = table[(entry >> 16) + low_bits(bits_, code_bits(entry))];
  }
  if ((entry & kInvalid) || entry_bits(entry) > count_) return false;
  return true;
}

bool Inflater::flush() {
  if (!direct_ && out_ > flushed_) {
    if (!sink_.put_bytes(flushed_, size_t(out_ - flushed_))) {
      stopped_ = true;
      return false;
    }
    flushed_ = out_;
  }
  return true;
}

// Hands the pending output to the sink and keeps the last kHistory bytes for matches. Offered
// memory cannot grow: output past it stops the decoder.
bool Inflater::make_room() {
  if (direct_) {
    stopped_ = true;
    return false;
  }
  if (!flush()) return false;
  const size_t keep = std::min(size_t(out_ - base_), kHistory);
  if (capacity_ < kHistory + kChunk) {
    capacity_ = std::min(capacity_ * 4, kHistory + kChunk);
    std::unique_ptr<uint8_t[]> larger(new uint8_t[capacity_ + kMaxMatch + kOverrun]);
    std::memcpy(larger.get(), out_ - keep, keep);
    buffer_ = std::move(larger);
    base_ = buffer_.get();
    limit_ = base_ + capacity_;
  } else {
    std::memmove(base_, out_ - keep, keep);
  }
  out_ = base_ + keep;
  flushed_ = out_;
  return true;
}

bool Inflater::put_checked(uint8_t byte) {
  if (out_ == limit_ && !make_room()) return false;
  *out_++ = byte;
  return true;
}

// A match near the output's end, byte by byte: offered memory takes what fits.
bool Inflater::copy_checked(size_t distance, size_t length) {
  if (length + kOverrun <= size_t(limit_ - out_)) {
    copy_match(out_, distance, length);
    out_ += length;
    return true;
  }
  while (length > 0) {
    if (out_ == limit_ && !make_room()) return false;
    const size_t n = std::min(length, size_t(limit_ - out_));
    copy_match_exact(out_, distance, n);
    out_ += n;
    length -= n;
  }
  return true;
}

bool Inflater::finish(bool ok) {
  if (direct_) {
    sink_.direct_output_written(size_t(out_ - base_));
  } else if (!stopped_ && flush()) {
    return ok;
  }
  if (stopped_) return status_.fail(u"inflate: the output was refused");
  return ok;
}

bool Inflater::stored_block() {
  take(count_ & 7);
  in_ -= count_ / 8;
  bits_ = 0;
  count_ = 0;
  if (end_ - in_ < 4) return status_.fail(kInputEnds);
  unsigned len = in_[0] | (in_[1] << 8);
  unsigned nlen = in_[2] | (in_[3] << 8);
  in_ += 4;
  if (nlen != (~len & 0xFFFF)) return status_.fail(u"inflate: stored block length does not match its complement");
  // A block running past the input still hands over what is there, like a cut Huffman block.
  const bool complete = len <= size_t(end_ - in_);
  size_t available = complete ? len : size_t(end_ - in_);
  while (available > 0) {
    if (out_ == limit_ && !make_room()) return false;
    size_t n = std::min(available, size_t(limit_ - out_));
    std::memcpy(out_, in_, n);
    out_ += n;
    in_ += n;
    available -= n;
  }
  return complete || status_.fail(kInputEnds);
}

bool Inflater::dynamic_tables() {
  if (!need(14)) return status_.fail(kInputEnds);
  unsigned hlit = take(5) + 257;
  unsigned hdist = take(5) + 1;
  unsigned hclen = take(4) + 4;
  uint8_t code_length_lengths[19] = {};
  for (unsigned i = 0; i < hclen; ++i) {
    if (!need(3)) return status_.fail(kInputEnds);
    code_length_lengths[kCodeLengthOrder[i]] = uint8_t(take(3));
  }
  uint32_t code_length_table[1u << kCodeLengthBits];
  unsigned code_length_bits;
  if (!build_table(code_length_lengths, 19, Alphabet::kCodeLength, code_length_table, kCodeLengthBits,
                   1u << kCodeLengthBits, code_length_bits, status_)) {
    return false;
  }
  // Room for a run written in whole 16-byte pieces.
  uint8_t lengths[288 + 32 + 16];
  const unsigned total = hlit + hdist;
  unsigned i = 0;
  while (i < total) {
    // A code of at most 7 bits and at most 7 extra bits: one refill serves both. The code is
    // complete, so every slot holds a symbol.
    if (count_ < 14) refill_checked();
    const uint32_t entry = code_length_table[low_bits(bits_, code_length_bits)];
    if (entry_bits(entry) > count_) return status_.fail(kInputEnds);
    drop(entry_bits(entry));
    unsigned symbol = entry >> 16;
    if (symbol < 16) {
      lengths[i++] = uint8_t(symbol);
      continue;
    }
    uint8_t value = 0;
    unsigned repeat;
    if (symbol == 16) {
      if (i == 0) return status_.fail(u"inflate: a code length repeats with none before it");
      if (!need(2)) return status_.fail(kInputEnds);
      value = lengths[i - 1];
      repeat = 3 + take(2);
    } else if (symbol == 17) {
      if (!need(3)) return status_.fail(kInputEnds);
      repeat = 3 + take(3);
    } else {
      if (!need(7)) return status_.fail(kInputEnds);
      repeat = 11 + take(7);
    }
    if (repeat > total - i) return status_.fail(u"inflate: code lengths run past their count");
    for (unsigned j = 0; j < repeat; j += 16) std::memset(lengths + i + j, value, 16);
    i += repeat;
  }
  code_.pairs = size_t(end_ - in_) >= kPairingInput;
  unsigned dist_bits;
  return build_table(lengths, hlit, Alphabet::kLitlen, litlen_, kLitlenBits, kLitlenTableSize, code_.litlen_bits,
                     status_, &code_.pairs) &&
         build_table(lengths + hlit, hdist, Alphabet::kDist, dist_, kDistBits, kDistTableSize, dist_bits, status_);
}

// Decodes while at least kFastInput bytes of input remain and the output keeps its margin, with
// no bounds checks per symbol: the margin holds a whole round, or with kRoomChecked (the last
// bytes of offered memory) a round's literals, each match checking its own room. Each load
// leaves at least 56 bits: enough
// for three literal lookups of at most kLitlenBits each and a length with its extra bits
// (11 + 11 + 16), or for a distance with its extra bits and the next lookup (15 + 13 + 11).
// An entry's bits are taken before its kind is looked at; extra bits are read from the bits as
// they were before. Only the low six bits of the count are kept exact: a whole entry is
// subtracted, and its low six bits are its bits. Each round ends with the next entry looked up
// and then a load, so that the load is off the path from one lookup to the next. Returns false
// on bad data or a stop; leaves with done set at the block's end, or with done clear when the
// margins run out.
template <bool kPairs, bool kRoomChecked>
[[gnu::always_inline]] inline bool Inflater::fast_loop(const Code& code, bool& done) {
  const uint32_t* const litlen = code.litlen;
  const uint32_t* const dist = code.dist;
  const uint64_t litlen_mask = (uint64_t(1) << code.litlen_bits) - 1;
  constexpr uint64_t dist_mask = (uint64_t(1) << kDistBits) - 1;
  const uint8_t* in = in_;
  uint64_t bits = bits_;
  uint64_t count = count_;
  uint8_t* out = out_;
  const uint8_t* const base = base_;
  bool ok = true;
  done = false;
  const size_t output_margin = kRoomChecked ? kLiteralRoom : kFastOutput;
  uint8_t* const limit = limit_;
  if (size_t(end_ - in) < kFastInput || size_t(limit - out) < output_margin) return true;
  const uint8_t* const in_fast_end = end_ - kFastInput;
  uint8_t* const out_fast_end = limit - output_margin;

  auto refill = [&]() __attribute__((always_inline)) {
    bits |= load_le64(in) << (count & 63);
    in += 7 - ((count >> 3) & 7);
    count |= 56;
  };
  auto consume = [&](uint32_t e) __attribute__((always_inline)) {
    bits >>= (e & 63);
    count -= e;
  };
  // One literal, or where the table has pairs one or two, written as two bytes either way.
  auto put_literals = [&](uint32_t e) __attribute__((always_inline)) {
    if constexpr (kPairs) {
      const uint16_t two = uint16_t(e >> 16);
      std::memcpy(out, &two, 2);
      out += 1 + ((e >> 7) & 1);
    } else {
      *out++ = uint8_t(e >> 16);
    }
  };
  // Every round starts with a full load and the next entry looked up; each load comes after the
  // lookup that ends a round, off the path from one entry to the next.
  refill();
  uint32_t entry = litlen[bits & litlen_mask];
  do {
    uint64_t saved = bits;
    consume(entry);
    uint32_t dentry;
    if (entry & kLiteral) {
      uint32_t lit = entry;
      entry = litlen[bits & litlen_mask];
      saved = bits;
      consume(entry);
      put_literals(lit);
      if (entry & kLiteral) {
        lit = entry;
        entry = litlen[bits & litlen_mask];
        saved = bits;
        consume(entry);
        put_literals(lit);
        if (entry & kLiteral) {
          lit = entry;
          entry = litlen[bits & litlen_mask];
          refill();
          put_literals(lit);
          continue;
        }
      }
      if (!(entry & kLength)) [[unlikely]]
        goto rare;
      // The literals took up to 22 of the last load's 64 bits: the distance needs a new load.
      dentry = dist[bits & dist_mask];
      refill();
    } else if (entry & kLength) [[likely]] {
      // A match opening the round: the last load's 64 bits hold its length (16 bits at most),
      // its distance (28) and the next lookup (11).
      dentry = dist[bits & dist_mask];
    } else {
    rare:
      if (entry & kSubtable) {
        entry = litlen[(entry >> 16) + low_bits(bits, code_bits(entry))];
        saved = bits;
        consume(entry);
        if (entry & kLiteral) {
          *out++ = uint8_t(entry >> 16);
          entry = litlen[bits & litlen_mask];
          refill();
          continue;
        }
        if (!(entry & kLength)) goto special;
      } else {
      special:
        if (entry & kEndOfBlock) {
          if (!(entry & kSkipValue)) {
            done = true;
            break;
          }
          entry = litlen[bits & litlen_mask];
          refill();
          continue;
        }
        status_.fail(kBadLitlen);
        ok = false;
        break;
      }
      dentry = dist[bits & dist_mask];
      refill();
    }
    {
      // The distance entry is looked up before the length is worked out, and the next literal
      // or length entry before the copy.
      const size_t length = (entry >> 16) + extra_value(saved, entry);
      if (dentry & kSubtable) [[unlikely]] {
        consume(dentry);
        dentry = dist[(dentry >> 16) + low_bits(bits, code_bits(dentry))];
      }
      saved = bits;
      consume(dentry);
      if (dentry & kInvalid) [[unlikely]] {
        status_.fail(kBadDistance);
        ok = false;
        break;
      }
      const size_t distance = (dentry >> 16) + extra_value(saved, dentry);
      if (distance > size_t(out - base)) [[unlikely]] {
        status_.fail(kTooFarBack);
        ok = false;
        break;
      }
      entry = litlen[bits & litlen_mask];
      refill();
      if (!kRoomChecked || length + kOverrun <= size_t(limit - out)) [[likely]] {
        copy_match(out, distance, length);
        out += length;
      } else {
        // Near the end of offered memory: as far as it reaches.
        const size_t n = std::min(length, size_t(limit - out));
        copy_match_exact(out, distance, n);
        out += n;
        if (n < length) {
          stopped_ = true;
          ok = false;
          break;
        }
      }
    }
  } while (in <= in_fast_end && out <= out_fast_end);
  in_ = in;
  bits_ = bits;
  count_ = unsigned(count & 63);
  out_ = out;
  return ok;
}

// Near the end of the input or of offered memory: every read and write is checked.
bool Inflater::tail_loop(const Code& code) {
  for (;;) {
    uint32_t entry;
    if (!decode_checked(code.litlen, code.litlen_bits, entry)) {
      if ((entry & kPair) && code_bits(entry) <= count_) put_checked(uint8_t(entry >> 16));
      return status_.fail(code_reason(entry, kBadLitlen));
    }
    if (entry & kLiteral) {
      if (entry & kPair) {
        drop(code_bits(entry));
        if (!put_checked(uint8_t(entry >> 16))) return false;
        if (at_end()) return status_.fail(kInputEnds);
        drop(entry_bits(entry) - code_bits(entry));
        if (!put_checked(uint8_t(entry >> 24))) return false;
      } else {
        drop(entry_bits(entry));
        if (!put_checked(uint8_t(entry >> 16))) return false;
      }
      if (at_end()) return status_.fail(kInputEnds);
      continue;
    }
    if (entry & kEndOfBlock) {
      drop(entry_bits(entry));
      if (entry & kSkipValue) continue;
      return true;
    }
    const size_t length = (entry >> 16) + extra_value(bits_, entry);
    drop(entry_bits(entry));
    if (!decode_checked(code.dist, kDistBits, entry)) return status_.fail(code_reason(entry, kBadDistance));
    const size_t distance = (entry >> 16) + extra_value(bits_, entry);
    drop(entry_bits(entry));
    if (distance > size_t(out_ - base_)) return status_.fail(kTooFarBack);
    if (!copy_checked(distance, length)) return false;
    if (at_end()) return status_.fail(kInputEnds);
  }
}

template <bool kPairs, bool kRoomChecked>
bool Inflater::fast_loop_portable(const Code& code, bool& done) {
  return fast_loop<kPairs, kRoomChecked>(code, done);
}

#if HALVANE_INFLATE_BMI2
// The same loop where the processor has the bit manipulation instructions (BMI1 and BMI2:
// variable shifts that leave the flags alone, bit field extraction): fewer instructions per
// symbol.
template <bool kPairs, bool kRoomChecked>
bool Inflater::fast_loop_bmi2(const Code& code, bool& done) {
  return fast_loop<kPairs, kRoomChecked>(code, done);
}
#endif

template <bool kRoomChecked>
bool Inflater::run_fast_loop(const Code& code, bool& done) {
#if HALVANE_INFLATE_BMI2
  if (use_bmi2()) {
    return code.pairs ? fast_loop_bmi2<true, kRoomChecked>(code, done)
                      : fast_loop_bmi2<false, kRoomChecked>(code, done);
  }
#endif
  return code.pairs ? fast_loop_portable<true, kRoomChecked>(code, done)
                    : fast_loop_portable<false, kRoomChecked>(code, done);
}

bool Inflater::huffman_block(const Code& code) {
  for (;;) {
    bool done;
    if (!run_fast_loop<false>(code, done)) return false;
    if (done) return true;
    if (size_t(end_ - in_) >= kFastInput) {
      // Out of output room with input to spare. The own buffer makes room and goes on;
      // offered memory cannot grow, and its last bytes are decoded with each match checked.
      if (!direct_) {
        if (!make_room()) return false;
        continue;
      }
      if (!run_fast_loop<true>(code, done)) return false;
      if (done) return true;
    }
    return tail_loop(code);
  }
}

bool Inflater::run() {
  for (;;) {
    if (!need(3)) return status_.fail(kInputEnds);
    unsigned header = take(3);
    if (at_end()) return status_.fail(kInputEnds);
    bool ok;
    switch (header >> 1) {
      case 0:
        ok = stored_block();
        break;
      case 1:
        ok = huffman_block(fixed_tables().code);
        break;
      case 2:
        ok = dynamic_tables() && huffman_block(code_);
        break;
      default:
        ok = status_.fail(u"inflate: reserved block type");
        break;
    }
    if (!ok) return false;
    if (header & 1) return true;
  }
}

}  // namespace

void inflate_use_portable_loop(bool portable) { portable_only = portable; }

bool inflate_stream(InflateSink& sink, size_t length, const uint8_t* bytes, Status& status) {
  if (length < 2) return status.fail(u"inflate: shorter than the zlib header");
  const unsigned method = bytes[0] & 15;
  const unsigned window_bits = bytes[0] >> 4;
  const bool preset_dictionary = (bytes[1] & 0x20) != 0;
  if (method != 8) return status.fail(u"inflate: compression method is not deflate");
  if (window_bits > 7) return status.fail(u"inflate: window larger than 32 KB");
  if (preset_dictionary) return status.fail(u"inflate: preset dictionary");
  Inflater inflater(sink, bytes + 2, length - 2);
  const bool ok = inflater.finish(inflater.run());
  status.fail(inflater.status());
  return ok;
}
