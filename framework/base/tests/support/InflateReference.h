// The simpler inflater the fast one grew from, kept as its measure: single-symbol table entries,
// byte by byte copies at short distances, the output always through the sink. Tests decode the
// same streams with both and expect the same verdict and the same bytes.
#pragma once

#include <base/codec/Inflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace inflate_reference {
namespace {

// Decode tables: one 32-bit entry per bit pattern of the table's width.
//   bits 0-3   bits of the code consumed at this level
//   bits 4-7   extra bits after the code (for a subtable link: the subtable's width)
//   bits 8-15  kind
//   bits 16-31 literal, length or distance base, code-length symbol, or subtable offset
constexpr uint32_t kLiteral = 1u << 8;
constexpr uint32_t kLength = 1u << 9;
constexpr uint32_t kEndOfBlock = 1u << 10;
constexpr uint32_t kSubtable = 1u << 11;
constexpr uint32_t kSkip = 1u << 12;  // literal/length symbols 286 and 287 produce nothing
constexpr uint32_t kInvalid = 1u << 13;
constexpr uint32_t kSymbol = 1u << 14;  // code-length alphabet

constexpr unsigned kLitlenBits = 10;
constexpr unsigned kDistBits = 8;
constexpr unsigned kCodeLengthBits = 7;
// Root table plus the largest set of subtables a complete code can need. A subtable of 2^k
// entries serves a root slot whose codes reach 15 bits, which takes at least k + 1 codes; the
// most entries per code come with k = 15 - root bits.
constexpr size_t kLitlenTableSize = (1u << kLitlenBits) + 288 / (15 - kLitlenBits + 1) * (1u << (15 - kLitlenBits));
constexpr size_t kDistTableSize = (1u << kDistBits) + 32 / (15 - kDistBits + 1) * (1u << (15 - kDistBits));

constexpr size_t kHistory = 32768;
constexpr size_t kChunk = 1u << 17;
constexpr size_t kFirstCapacity = 1u << 14;
constexpr size_t kMaxMatch = 258;
// Word-sized match copies may write this far past the match's end.
constexpr size_t kOverrun = 16;
// The fast loop loads 8 input bytes at a time and reads at most 48 bits per symbol.
constexpr ptrdiff_t kFastInput = 16;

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

constexpr uint32_t symbol_entry(Alphabet alphabet, unsigned symbol) {
  switch (alphabet) {
    case Alphabet::kLitlen:
      if (symbol < 256) return kLiteral | (symbol << 16);
      if (symbol == 256) return kEndOfBlock;
      if (symbol < 286) {
        return kLength | (uint32_t(kLengthBase[symbol - 257]) << 16) | (uint32_t(kLengthExtra[symbol - 257]) << 4);
      }
      return kSkip;
    case Alphabet::kDist:
      if (symbol < 30) return (uint32_t(kDistBase[symbol]) << 16) | (uint32_t(kDistExtra[symbol]) << 4);
      return kInvalid;
    case Alphabet::kCodeLength:
      return kSymbol | (symbol << 16);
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

// Canonical Huffman codes (RFC 1951 3.2.2) laid out for lookup with the stream's bits taken
// least significant first. Over-subscribed sets are refused, and so are incomplete ones except
// a single one-bit code and an empty distance code, which encoders legitimately write.
bool build_table(const uint8_t* lengths, unsigned count, Alphabet alphabet, uint32_t* table, unsigned table_bits,
                 size_t capacity) {
  unsigned per_length[16] = {};
  for (unsigned i = 0; i < count; ++i) {
    ++per_length[lengths[i]];
  }
  per_length[0] = 0;
  int left = 1;
  unsigned total = 0;
  for (unsigned len = 1; len <= 15; ++len) {
    left = left * 2 - int(per_length[len]);
    if (left < 0) {
      return false;
    }
    total += per_length[len];
  }
  if (left > 0) {
    bool single = total == 1 && per_length[1] == 1;
    bool empty = total == 0;
    if (alphabet == Alphabet::kCodeLength || (!single && !(empty && alphabet == Alphabet::kDist))) {
      return false;
    }
  }
  const uint32_t* entries = alphabet == Alphabet::kLitlen ? kLitlenEntries.data()
                            : alphabet == Alphabet::kDist ? kDistEntries.data()
                                                          : kCodeLengthEntries.data();

  unsigned offsets[16];
  offsets[1] = 0;
  for (unsigned len = 1; len < 15; ++len) {
    offsets[len + 1] = offsets[len] + per_length[len];
  }
  uint16_t sorted[288];
  for (unsigned symbol = 0; symbol < count; ++symbol) {
    if (lengths[symbol] != 0) {
      sorted[offsets[lengths[symbol]]++] = uint16_t(symbol);
    }
  }

  const unsigned root_size = 1u << table_bits;
  // A complete code writes every entry; only the tolerated incomplete ones leave holes.
  if (left > 0) std::fill(table, table + root_size, kInvalid);
  unsigned code = 0;
  unsigned k = 0;
  unsigned len = 1;
  for (; len <= table_bits && len <= 15; ++len, code <<= 1) {
    for (unsigned n = per_length[len]; n > 0; --n, ++k, ++code) {
      const uint32_t entry = entries[sorted[k]] | len;
      for (unsigned i = reverse_bits(code, len); i < root_size; i += 1u << len) {
        table[i] = entry;
      }
    }
  }
  if (k == total) return true;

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
    if (next_subtable + sub_size > capacity) return false;
    uint32_t* sub = table + next_subtable;
    table[reverse_bits(prefix, table_bits)] = kSubtable | (next_subtable << 16) | (sub_bits << 4) | table_bits;
    next_subtable += sub_size;
    for (; j < end; ++j) {
      const unsigned sub_len = long_lengths[j] - table_bits;
      const uint32_t entry = entries[sorted[first_long + j]] | sub_len;
      for (unsigned i = reverse_bits(codes[j] & ((1u << sub_len) - 1), sub_len); i < sub_size; i += 1u << sub_len) {
        sub[i] = entry;
      }
    }
  }
  return true;
}

struct FixedTables {
  uint32_t litlen[kLitlenTableSize];
  uint32_t dist[kDistTableSize];

  FixedTables() {
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    build_table(lengths, 288, Alphabet::kLitlen, litlen, kLitlenBits, kLitlenTableSize);
    std::fill(lengths, lengths + 32, 5);
    build_table(lengths, 32, Alphabet::kDist, dist, kDistBits, kDistTableSize);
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

// Copies a match that may overlap its own output, writing up to kOverrun bytes past its end.
// With distance >= 8 each 8-byte move reads only bytes that are already final.
inline void copy_match(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* src = out - distance;
  uint8_t* end = out + length;
  if (distance >= 8) {
    do {
      std::memcpy(out, src, 8);
      std::memcpy(out + 8, src + 8, 8);
      out += 16;
      src += 16;
    } while (out < end);
  } else if (distance == 1) {
    std::memset(out, *src, length);
  } else {
    while (out < end) {
      *out++ = *src++;
    }
  }
}

class Inflater {
 public:
  Inflater(InflateSink& sink, const uint8_t* bytes, size_t length) : sink_(sink), in_(bytes), end_(bytes + length) {}

  bool run();
  bool finish(bool ok);

 private:
  // Bits are kept least significant first. Bits above count_ are either zero or the stream's
  // own next bits, so a later refill may OR the same bytes in again.
  void refill_checked() {
    if (end_ - in_ >= 8) {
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
  // The whole input has been consumed, to the last bit.
  bool at_end() const { return in_ == end_ && count_ == 0; }
  bool decode_checked(const uint32_t* table, unsigned table_bits, uint32_t& entry);

  bool flush();
  bool make_room();
  bool stored_block();
  bool dynamic_tables();
  bool huffman_block(const uint32_t* litlen, const uint32_t* dist);

  InflateSink& sink_;
  const uint8_t* in_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;

  uint32_t litlen_[kLitlenTableSize];
  uint32_t dist_[kDistTableSize];

  // Output not yet handed over, behind up to kHistory bytes that matches may reach back into.
  // It starts small, as most streams are, and grows to kHistory + kChunk before it slides.
  // No byte before the first output is ever read: distances are checked against it.
  size_t capacity_ = kFirstCapacity;
  std::unique_ptr<uint8_t[]> buffer_{new uint8_t[kFirstCapacity + kMaxMatch + kOverrun]};
  uint8_t* base_ = buffer_.get();
  uint8_t* out_ = base_;
  uint8_t* flushed_ = base_;
  uint8_t* limit_ = base_ + capacity_;
  bool stopped_ = false;
};

bool Inflater::decode_checked(const uint32_t* table, unsigned table_bits, uint32_t& entry) {
  if (count_ < 15) refill_checked();
  entry = table[low_bits(bits_, table_bits)];
  if (entry & kSubtable) {
    if ((entry & 15) > count_) return false;
    take(entry & 15);
    entry = table[(entry >> 16) + low_bits(bits_, (entry >> 4) & 15)];
  }
  if ((entry & kInvalid) || (entry & 15) > count_) return false;
  take(entry & 15);
  return true;
}

bool Inflater::flush() {
  if (out_ > flushed_) {
    if (!sink_.put_bytes(flushed_, size_t(out_ - flushed_))) {
      stopped_ = true;
      return false;
    }
    flushed_ = out_;
  }
  return true;
}

// Hands the pending output to the sink and keeps the last kHistory bytes for matches.
bool Inflater::make_room() {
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

bool Inflater::finish(bool ok) {
  if (stopped_) return false;
  return flush() && ok;
}

bool Inflater::stored_block() {
  take(count_ & 7);
  in_ -= count_ / 8;
  bits_ = 0;
  count_ = 0;
  if (end_ - in_ < 4) return false;
  unsigned len = in_[0] | (in_[1] << 8);
  unsigned nlen = in_[2] | (in_[3] << 8);
  in_ += 4;
  if (nlen != (~len & 0xFFFF)) return false;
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
  return complete;
}

bool Inflater::dynamic_tables() {
  if (!need(14)) return false;
  unsigned hlit = take(5) + 257;
  unsigned hdist = take(5) + 1;
  unsigned hclen = take(4) + 4;
  uint8_t code_length_lengths[19] = {};
  for (unsigned i = 0; i < hclen; ++i) {
    if (!need(3)) return false;
    code_length_lengths[kCodeLengthOrder[i]] = uint8_t(take(3));
  }
  uint32_t code_length_table[1u << kCodeLengthBits];
  if (!build_table(code_length_lengths, 19, Alphabet::kCodeLength, code_length_table, kCodeLengthBits,
                   1u << kCodeLengthBits)) {
    return false;
  }
  uint8_t lengths[288 + 32];
  const unsigned total = hlit + hdist;
  unsigned i = 0;
  while (i < total) {
    uint32_t entry;
    if (!decode_checked(code_length_table, kCodeLengthBits, entry)) return false;
    unsigned symbol = entry >> 16;
    if (symbol < 16) {
      lengths[i++] = uint8_t(symbol);
      continue;
    }
    uint8_t value = 0;
    unsigned repeat;
    if (symbol == 16) {
      if (i == 0 || !need(2)) return false;
      value = lengths[i - 1];
      repeat = 3 + take(2);
    } else if (symbol == 17) {
      if (!need(3)) return false;
      repeat = 3 + take(3);
    } else {
      if (!need(7)) return false;
      repeat = 11 + take(7);
    }
    if (repeat > total - i) return false;
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }
  return build_table(lengths, hlit, Alphabet::kLitlen, litlen_, kLitlenBits, kLitlenTableSize) &&
         build_table(lengths + hlit, hdist, Alphabet::kDist, dist_, kDistBits, kDistTableSize);
}

bool Inflater::huffman_block(const uint32_t* litlen, const uint32_t* dist) {
  // Fast loop: plenty of input and output room, so no bounds checks per symbol.
  {
    const uint8_t* in = in_;
    uint64_t bits = bits_;
    unsigned count = count_;
    uint8_t* out = out_;
    const uint8_t* const fast_end = end_ - kFastInput;
    uint8_t* out_fast_limit = limit_ - kMaxMatch;
    bool ok = true;
    bool done = false;
    while (in <= fast_end) {
      if (out > out_fast_limit) {
        out_ = out;
        if (!make_room()) {
          ok = false;
          break;
        }
        out = out_;
        out_fast_limit = limit_ - kMaxMatch;
      }
      bits |= load_le64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;

      uint32_t entry = litlen[bits & ((1u << kLitlenBits) - 1)];
      if (entry & kSubtable) {
        bits >>= kLitlenBits;
        count -= kLitlenBits;
        entry = litlen[(entry >> 16) + low_bits(bits, (entry >> 4) & 15)];
      }
      bits >>= entry & 15;
      count -= entry & 15;
      if (entry & kLiteral) {
        *out++ = uint8_t(entry >> 16);
        // A second literal fits in the bits left over (at least 41).
        entry = litlen[bits & ((1u << kLitlenBits) - 1)];
        if (entry & kLiteral) {
          bits >>= entry & 15;
          count -= entry & 15;
          *out++ = uint8_t(entry >> 16);
        }
        continue;
      }
      if (!(entry & kLength)) {
        if (entry & kEndOfBlock) {
          done = true;
        } else if (entry & kSkip) {
          continue;
        } else {
          ok = false;
        }
        break;
      }
      unsigned extra = (entry >> 4) & 15;
      size_t length = (entry >> 16) + low_bits(bits, extra);
      bits >>= extra;
      count -= extra;

      entry = dist[bits & ((1u << kDistBits) - 1)];
      if (entry & kSubtable) {
        bits >>= kDistBits;
        count -= kDistBits;
        entry = dist[(entry >> 16) + low_bits(bits, (entry >> 4) & 15)];
      }
      if (entry & kInvalid) {
        ok = false;
        break;
      }
      bits >>= entry & 15;
      count -= entry & 15;
      extra = (entry >> 4) & 15;
      size_t distance = (entry >> 16) + low_bits(bits, extra);
      bits >>= extra;
      count -= extra;
      if (distance > size_t(out - base_)) {
        ok = false;
        break;
      }
      copy_match(out, distance, length);
      out += length;
    }
    in_ = in;
    bits_ = bits;
    count_ = count;
    out_ = out;
    if (!ok) return false;
    if (done) return true;
  }

  // Near the end of the input: every read is checked.
  for (;;) {
    if (size_t(limit_ - out_) < kMaxMatch && !make_room()) return false;
    uint32_t entry;
    if (!decode_checked(litlen, kLitlenBits, entry)) return false;
    if (entry & kLiteral) {
      *out_++ = uint8_t(entry >> 16);
      if (at_end()) return false;
      continue;
    }
    if (entry & kEndOfBlock) return true;
    if (entry & kSkip) continue;
    unsigned extra = (entry >> 4) & 15;
    if (!need(extra)) return false;
    size_t length = (entry >> 16) + take(extra);
    if (!decode_checked(dist, kDistBits, entry)) return false;
    extra = (entry >> 4) & 15;
    if (!need(extra)) return false;
    size_t distance = (entry >> 16) + take(extra);
    if (distance > size_t(out_ - base_)) return false;
    copy_match(out_, distance, length);
    out_ += length;
    if (at_end()) return false;
  }
}

bool Inflater::run() {
  for (;;) {
    if (!need(3)) return false;
    unsigned header = take(3);
    if (at_end()) return false;
    bool ok;
    switch (header >> 1) {
      case 0:
        ok = stored_block();
        break;
      case 1:
        ok = huffman_block(fixed_tables().litlen, fixed_tables().dist);
        break;
      case 2:
        ok = dynamic_tables() && huffman_block(litlen_, dist_);
        break;
      default:
        ok = false;
        break;
    }
    if (!ok) return false;
    if (header & 1) return true;
  }
}

}  // namespace

inline bool reference_inflate_stream(InflateSink& sink, size_t length, const uint8_t* bytes) {
  if (length < 2) return false;
  const unsigned method = bytes[0] & 15;
  const unsigned window_bits = bytes[0] >> 4;
  const bool preset_dictionary = (bytes[1] & 0x20) != 0;
  if (method != 8 || window_bits > 7 || preset_dictionary) return false;
  Inflater inflater(sink, bytes + 2, length - 2);
  bool ok = inflater.run();
  return inflater.finish(ok);
}

}  // namespace inflate_reference
