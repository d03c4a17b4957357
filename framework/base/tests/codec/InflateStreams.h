// Hand-made DEFLATE streams for the inflate tests.
#pragma once

#include <cstdint>
#include <vector>

namespace inflate_test {

using Bytes = std::vector<uint8_t>;

// Builds DEFLATE streams by hand: fields go least significant bit first, Huffman codes most
// significant bit first (RFC 1951 3.1.1).
class BitWriter {
 public:
  BitWriter() { bytes_ = {0x78, 0x01}; }
  BitWriter& bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
    return *this;
  }
  BitWriter& code(uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) put((value >> i) & 1);
    return *this;
  }
  // A symbol of the fixed literal/length code.
  BitWriter& fixed(unsigned symbol) {
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    return code(0xC0 + symbol - 280, 8);
  }
  // A match in a fixed-code block: length 3..258, distance 1..32768.
  BitWriter& match(unsigned length, unsigned distance) {
    static const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    unsigned l = 28;
    while (kLengthBase[l] > length) --l;
    fixed(257 + l);
    bits(length - kLengthBase[l], l < 8 || l == 28 ? 0 : (l - 4) / 4);
    unsigned d = 29;
    while (kDistBase[d] > distance) --d;
    code(d, 5);
    return bits(distance - kDistBase[d], d < 4 ? 0 : (d - 2) / 2);
  }
  BitWriter& align() {
    while (bit_ != 0) put(0);
    return *this;
  }
  BitWriter& raw(const Bytes& b) {
    align();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes done() const { return bytes_; }

 private:
  void put(unsigned bit) {
    if (bit_ == 0) bytes_.push_back(0);
    bytes_.back() |= uint8_t(bit << bit_);
    bit_ = (bit_ + 1) & 7;
  }
  Bytes bytes_;
  unsigned bit_ = 0;
};

}  // namespace inflate_test
