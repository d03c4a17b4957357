// The fast inflater against the plain one: every stream, good or bad, gives the same verdict and
// the same bytes, whether the output goes through the sink, into offered memory, or is cut short.
#include <base/codec/Inflate.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "InflateStreams.h"
#include "support/InflateReference.h"

namespace {

using inflate_test::BitWriter;
using inflate_test::Bytes;

struct Outcome {
  bool ok;
  Bytes out;
  bool operator==(const Outcome&) const = default;
};

// Takes the output in runs; accepts the byte that reaches stop_at, then refuses.
class RunSink : public InflateSink {
 public:
  explicit RunSink(size_t stop_at) : stop_at_(stop_at) {}
  bool put_byte(uint8_t byte) override { return put_bytes(&byte, 1); }
  bool put_bytes(const uint8_t* bytes, size_t count) override {
    const size_t n = std::min(count, stop_at_ - out.size());
    out.insert(out.end(), bytes, bytes + n);
    return n == count && out.size() < stop_at_;
  }
  Bytes out;

 private:
  size_t stop_at_;
};

// Offers memory for `capacity` bytes, followed by guard bytes that must stay as they are; a
// decode that took the memory reports once how much of it holds output.
class MemorySink : public InflateSink {
 public:
  static constexpr size_t kGuard = 64;
  explicit MemorySink(size_t capacity) : memory_(capacity + kGuard, 0xA5), capacity_(capacity) {}
  bool put_byte(uint8_t) override {
    ADD_FAILURE() << "put_byte with memory offered";
    return false;
  }
  bool put_bytes(const uint8_t*, size_t) override {
    ADD_FAILURE() << "put_bytes with memory offered";
    return false;
  }
  uint8_t* direct_output(size_t& capacity) override {
    ++offers_;
    capacity = capacity_;
    return memory_.data();
  }
  void direct_output_written(size_t count) override {
    ++reports_;
    written_ = count;
  }
  Bytes out() const { return Bytes(memory_.begin(), memory_.begin() + long(written_)); }
  bool guard_intact() const {
    return offers_ <= 1 && reports_ == offers_ && written_ <= capacity_ &&
           std::all_of(memory_.begin() + long(capacity_), memory_.end(), [](uint8_t b) { return b == 0xA5; });
  }

 private:
  Bytes memory_;
  size_t capacity_;
  size_t written_ = 0;
  int offers_ = 0;
  int reports_ = 0;
};

Outcome reference(const Bytes& stream, size_t stop_at = SIZE_MAX) {
  RunSink sink(stop_at);
  bool ok = inflate_reference::reference_inflate_stream(sink, stream.size(), stream.data());
  return {ok, sink.out};
}

Outcome through_sink(const Bytes& stream, size_t stop_at = SIZE_MAX) {
  RunSink sink(stop_at);
  Status status;
  bool ok = inflate_stream(sink, stream.size(), stream.data(), status);
  return {ok, sink.out};
}

Outcome into_memory(const Bytes& stream, size_t capacity) {
  MemorySink sink(capacity);
  Status status;
  bool ok = inflate_stream(sink, stream.size(), stream.data(), status);
  EXPECT_TRUE(sink.guard_intact()) << "capacity " << capacity;
  return {ok, sink.out()};
}

// Both inflaters on one stream, with the output through the sink, into memory of the exact size,
// larger, and smaller (stopping there), and with a sink refusing part way.
void expect_same(const Bytes& stream, const std::string& name) {
  SCOPED_TRACE(name);
  const Outcome expected = reference(stream);
  ASSERT_EQ(through_sink(stream), expected);
  const size_t size = expected.out.size();
  ASSERT_EQ(into_memory(stream, size), expected);
  ASSERT_EQ(into_memory(stream, size + 300), expected);
  for (size_t cut : {size / 2, size > 0 ? size - 1 : 0, size_t(0)}) {
    if (cut >= size) continue;
    ASSERT_EQ(into_memory(stream, cut), (Outcome{false, Bytes(expected.out.begin(), expected.out.begin() + long(cut))}))
        << "capacity " << cut;
    ASSERT_EQ(through_sink(stream, cut + 1), reference(stream, cut + 1)) << "stop " << cut + 1;
  }
}

struct Rng {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u; }
  uint32_t below(uint32_t n) { return uint32_t((uint64_t(next()) * n) >> 32); }
};

// Text, noise, short-period runs and far repeats, so that the compressors emit every kind of
// literal, length and distance.
Bytes mixed_data(size_t size, uint32_t seed) {
  Rng rng{seed};
  Bytes data;
  while (data.size() < size) {
    switch (rng.below(5)) {
      case 0:
        for (unsigned n = 1 + rng.below(40); n > 0; --n) data.push_back(uint8_t(rng.next() >> 24));
        break;
      case 1: {
        const size_t period = 1 + rng.below(20);
        for (size_t i = 0; i < period; ++i) data.push_back(uint8_t(rng.next() >> 24));
        for (size_t n = 3 + rng.below(600); n > 0; --n) data.push_back(data[data.size() - period]);
        break;
      }
      case 2:
        if (!data.empty()) {
          const size_t distance = 1 + rng.below(uint32_t(std::min<size_t>(data.size(), 32768)));
          for (size_t n = 3 + rng.below(300); n > 0; --n) data.push_back(data[data.size() - distance]);
        }
        break;
      default: {
        const std::string word = "launcher item " + std::to_string(rng.below(3000)) + " ";
        data.insert(data.end(), word.begin(), word.end());
      }
    }
  }
  data.resize(size);
  return data;
}

// Compressed with one strategy and level, or switching between several every few kilobytes so
// that stored, fixed and dynamic blocks follow each other in one stream.
Bytes compress(const Bytes& data, int level, int strategy, bool switching) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, level), Z_OK);
  deflateParams(&z, level, strategy);
  Bytes out(deflateBound(&z, uLong(data.size())) * 2 + 1024);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  static const int kLevels[] = {0, 1, 6, 9, 3};
  static const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
  const size_t piece = switching ? 3001 : data.size() + 1;
  for (size_t pos = 0, n = 0; pos < data.size(); pos += piece, ++n) {
    if (switching) deflateParams(&z, kLevels[n % 5], kStrategies[(n / 5) % 5]);
    z.next_in = const_cast<Bytef*>(data.data() + pos);
    z.avail_in = uInt(std::min(piece, data.size() - pos));
    while (z.avail_in > 0) EXPECT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
  }
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Every comparison runs with the loop this processor gets and with the portable one.
class InflateReference : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { inflate_use_portable_loop(GetParam()); }
  void TearDown() override { inflate_use_portable_loop(false); }
};

TEST_P(InflateReference, CompressedStreams) {
  const Bytes data = mixed_data(200000, 5);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED}) {
    for (int level : {0, 1, 4, 6, 9}) {
      expect_same(compress(data, level, strategy, false),
                  "level " + std::to_string(level) + " strategy " + std::to_string(strategy));
    }
  }
  expect_same(compress(data, 6, Z_DEFAULT_STRATEGY, true), "all block kinds");
  // Stored blocks and short streams at every size up to a few words.
  for (size_t size = 0; size < 70; ++size) {
    const Bytes small = mixed_data(size, uint32_t(size));
    for (int level : {0, 1, 9})
      expect_same(compress(small, level, Z_DEFAULT_STRATEGY, false), "size " + std::to_string(size));
  }
}

TEST_P(InflateReference, EveryDistanceAndLength) {
  // 32768 literals of history, then a match at every distance (lengths cycling through 3..258)
  // and every length at the short distances whose copies repeat a pattern.
  Rng rng{9};
  BitWriter w;
  w.bits(1, 1).bits(1, 2);
  for (unsigned i = 0; i < 32768; ++i) w.fixed(rng.below(256));
  for (unsigned distance = 1; distance <= 32768; ++distance) w.match(3 + distance % 256, distance);
  for (unsigned distance = 1; distance <= 40; ++distance) {
    for (unsigned length = 3; length <= 258; ++length) w.match(length, distance).fixed(rng.below(256));
  }
  w.fixed(256);
  const Bytes stream = w.done();
  expect_same(stream, "every distance");
  EXPECT_TRUE(reference(stream).ok);
}

TEST_P(InflateReference, CutStreams) {
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    const Bytes stream = compress(mixed_data(6000, 21), 9, strategy, false);
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
      const Bytes part(stream.begin(), stream.begin() + long(cut));
      expect_same(part, "cut " + std::to_string(cut));
    }
  }
  const Bytes mixed = compress(mixed_data(60000, 22), 6, Z_DEFAULT_STRATEGY, true);
  Rng rng{23};
  for (int i = 0; i < 300; ++i) {
    const size_t cut = rng.below(uint32_t(mixed.size()));
    expect_same(Bytes(mixed.begin(), mixed.begin() + long(cut)), "mixed cut " + std::to_string(cut));
  }
}

TEST_P(InflateReference, OfferedMemoryOfEverySize) {
  // Memory ending at every byte, so that matches near and far back run into its end part way.
  const Bytes stream = compress(mixed_data(6000, 25), 9, Z_DEFAULT_STRATEGY, false);
  const Outcome expected = reference(stream);
  ASSERT_TRUE(expected.ok);
  for (size_t capacity = 0; capacity < expected.out.size(); ++capacity) {
    ASSERT_EQ(into_memory(stream, capacity),
              (Outcome{false, Bytes(expected.out.begin(), expected.out.begin() + long(capacity))}))
        << "capacity " << capacity;
  }
}

TEST_P(InflateReference, DamagedStreams) {
  // Flipped bits reach every check: bad code lengths, codes, distances before the start, block
  // types, stored lengths; random bytes after a valid header are nonsense from the first bit.
  Rng rng{31};
  const Bytes streams[] = {compress(mixed_data(3000, 32), 9, Z_DEFAULT_STRATEGY, false),
                           compress(mixed_data(3000, 33), 6, Z_FIXED, false),
                           compress(mixed_data(40000, 34), 6, Z_DEFAULT_STRATEGY, true)};
  for (const Bytes& stream : streams) {
    for (int i = 0; i < 600; ++i) {
      Bytes damaged = stream;
      for (unsigned flips = 1 + rng.below(3); flips > 0; --flips) {
        const size_t at = 2 + rng.below(uint32_t(std::min<size_t>(damaged.size() - 2, i < 300 ? 200 : damaged.size())));
        damaged[at] ^= uint8_t(1u << rng.below(8));
      }
      expect_same(damaged, "damaged " + std::to_string(i));
    }
  }
  for (int i = 0; i < 2000; ++i) {
    Bytes noise{0x78, 0x01};
    for (unsigned n = rng.below(400); n > 0; --n) noise.push_back(uint8_t(rng.next() >> 24));
    expect_same(noise, "noise " + std::to_string(i));
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Loops, InflateReference, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Portable" : "Fastest";
                         });
