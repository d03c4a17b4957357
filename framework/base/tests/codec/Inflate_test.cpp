/*
 * Checks the inflater's verdict, its output and the rule it reports, on streams built bit by bit
 * and on streams made by zlib. Each decode gets a new CollectingSink and a new Status, so nothing
 * carries over from one case to the next. The hand-made streams reach single rules of the format,
 * while the zlib ones cover long data, a sink that refuses and input cut at each byte. Failing
 * streams are checked for the output they gave before failing, too.
 */
#include <base/codec/Inflate.h>

#include "InflateStreams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using inflate_test::BitWriter;
using Bytes = inflate_test::Bytes;

// Collects the output through put_byte only, so the default bulk hand-over is exercised too.
class CollectingSink : public InflateSink {
 public:
  explicit CollectingSink(size_t stop_at = SIZE_MAX) : stop_at_(stop_at) {}
  // The byte that reaches the limit is kept and only then refused, so a sink made with 3 ends up
  // holding three bytes.
  bool put_byte(uint8_t byte) override {
    out.push_back(byte);
    return out.size() < stop_at_;
  }
  Bytes out;

 private:
  size_t stop_at_;
};

// The size goes in as the room available, compressBound's worst case, and comes back as the length
// written, to which the buffer is then cut.
Bytes zlib_compress(const Bytes& data, int level) {
  uLongf size = compressBound(uLong(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), level), Z_OK);
  out.resize(size);
  return out;
}

// Mixed content: runs, repeats at many distances and noise, so every code path is taken.
Bytes sample_data(size_t size, uint32_t seed) {
  Bytes data;
  uint32_t state = seed;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  while (data.size() < size) {
    // The top three bits give 0 to 7: below 3 is a noise byte, 3 and 4 a repeat, the rest text.
    // The first 300 bytes are noise whatever the kind, so a repeat has history to copy from and
    // the modulo below never divides by zero.
    uint32_t kind = next() >> 29;
    if (kind < 3 || data.size() < 300) {
      data.push_back(uint8_t(next() >> 24));
    } else if (kind < 5) {
      // The top byte is at most 255, so the length runs from 3 to 258, the range of a DEFLATE
      // match.
      size_t len = 3 + (next() >> 24) % 300;
      // Distances reach 40000, past DEFLATE's 32768 byte window, so some repeats cannot be coded
      // as one match to their source.
      size_t dist = 1 + (next() >> 8) % std::min<size_t>(data.size(), 40000);
      // The source moves along with the end of the data, so a distance shorter than the length
      // repeats bytes just written: distance 1 gives a run of one byte.
      for (size_t i = 0; i < len; ++i) data.push_back(data[data.size() - dist]);
    } else {
      std::string word = "the quick brown fox " + std::to_string(next() % 1000);
      data.insert(data.end(), word.begin(), word.end());
    }
  }
  // The last repeat or word may overshoot the size asked for.
  data.resize(size);
  return data;
}

Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

TEST(Inflate, HandMadeStreams) {
  struct Case {
    const char* name;
    // The dynamic blocks begin with counts of 0, 0 and 4 bits of 0, which stand for 257
    // literal/length codes, 1 distance code and 4 code-length codes. The 3-bit fields after them
    // are the lengths for symbols 16, 17, 18 and 0, in that order. Three codes of length 1
    // overfill the code, as only two one-bit codes exist; lengths 1 and 2 fill three quarters of
    // it and leave it incomplete.
    Bytes stream;
    bool ok;
    // For a failing stream, the bytes delivered before the broken rule was met.
    Bytes output;
    const char16_t* rule = u"";  // the rule a failing stream broke
  };
  // Each block starts with a final-block bit and a 2-bit type: 0 stored, 1 fixed, 2 dynamic. In
  // "distance before the start", symbol 257 is length 3 and distance code 1 is distance 2, but
  // only one byte has been written. A stored length of 5 needs the complement 0xFFFA, sent as FA
  // FF; the wrong case sends FD FE for 2, where FD FF would match. In the zlib header, 0x79 has
  // method 9 in its low four bits, 0x88 asks for a window of 64 KB, and 0x20 in the second byte is
  // the dictionary flag.
  const Case cases[] = {
      {"fixed literals", BitWriter().bits(1, 1).bits(1, 2).fixed('a').fixed('b').fixed('c').fixed(256).done(), true,
       text("abc")},
      // Length 10 is symbol 264, distance 1 is distance code 0.
      {"overlapping copy", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(264).code(0, 5).fixed(256).done(), true,
       text("xxxxxxxxxxx")},
      {"symbols 286 and 287 give nothing",
       BitWriter().bits(1, 1).bits(1, 2).fixed('a').fixed(286).fixed(287).fixed('b').fixed(256).done(), true,
       text("ab")},
      {"two blocks",
       BitWriter().bits(0, 1).bits(1, 2).fixed('a').fixed(256).bits(1, 1).bits(1, 2).fixed('b').fixed(256).done(), true,
       text("ab")},
      {"empty stored block", BitWriter().bits(1, 1).bits(0, 2).raw({0, 0, 0xFF, 0xFF}).done(), true, {}},
      {"block type 3",
       BitWriter().bits(1, 1).bits(3, 2).bits(0, 16).done(),
       false,
       {},
       u"inflate: reserved block type"},
      {"distance before the start",
       BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(257).code(1, 5).fixed(256).done(), false, text("x"),
       u"inflate: distance too far back"},
      {"distance code 30", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(257).code(30, 5).fixed(256).done(), false,
       text("x"), u"inflate: invalid distance code"},
      {"stored length complement wrong",
       BitWriter().bits(1, 1).bits(0, 2).raw({2, 0, 0xFD, 0xFE, 'a', 'b'}).done(),
       false,
       {},
       u"inflate: stored block length does not match its complement"},
      {"stored block past the input", BitWriter().bits(1, 1).bits(0, 2).raw({5, 0, 0xFA, 0xFF, 'a', 'b'}).done(), false,
       text("ab"), u"inflate: input ends before the final block does"},
      {"no final block", BitWriter().bits(0, 1).bits(1, 2).fixed('a').fixed(256).done(), false, text("a"),
       u"inflate: input ends before the final block does"},
      // Dynamic block whose code-length code is over-subscribed: three codes of length 1.
      {"over-subscribed code",
       BitWriter()
           .bits(1, 1)
           .bits(2, 2)
           .bits(0, 5)
           .bits(0, 5)
           .bits(0, 4)
           .bits(1, 3)
           .bits(1, 3)
           .bits(1, 3)
           .bits(0, 3)
           .bits(0, 32)
           .done(),
       false,
       {},
       u"inflate: over-subscribed Huffman code"},
      // Code-length code with codes of lengths 1 and 2 only: incomplete.
      {"incomplete code",
       BitWriter()
           .bits(1, 1)
           .bits(2, 2)
           .bits(0, 5)
           .bits(0, 5)
           .bits(0, 4)
           .bits(1, 3)
           .bits(2, 3)
           .bits(0, 3)
           .bits(0, 3)
           .bits(0, 32)
           .done(),
       false,
       {},
       u"inflate: incomplete Huffman code"},
      // Code-length symbols 16, 17 complete (length 1 each); the first one read repeats nothing.
      {"repeat with no previous length",
       BitWriter()
           .bits(1, 1)
           .bits(2, 2)
           .bits(0, 5)
           .bits(0, 5)
           .bits(0, 4)
           .bits(1, 3)
           .bits(1, 3)
           .bits(0, 3)
           .bits(0, 3)
           .code(0, 1)
           .bits(0, 2)
           .bits(0, 32)
           .done(),
       false,
       {},
       u"inflate: a code length repeats with none before it"},
      // 18 writes 138 zeros, twice: more than the 258 lengths announced.
      {"lengths past the announced count",
       BitWriter()
           .bits(1, 1)
           .bits(2, 2)
           .bits(0, 5)
           .bits(0, 5)
           .bits(0, 4)
           .bits(0, 3)
           .bits(1, 3)
           .bits(1, 3)
           .bits(0, 3)
           .code(1, 1)
           .bits(127, 7)
           .code(1, 1)
           .bits(127, 7)
           .bits(0, 32)
           .done(),
       false,
       {},
       u"inflate: code lengths run past their count"},
      {"method 9", Bytes{0x79, 0x01, 0x03, 0x00}, false, {}, u"inflate: compression method is not deflate"},
      {"window over 32K", Bytes{0x88, 0x01, 0x03, 0x00}, false, {}, u"inflate: window larger than 32 KB"},
      {"preset dictionary", Bytes{0x78, 0x20, 0x03, 0x00}, false, {}, u"inflate: preset dictionary"},
      {"one byte", Bytes{0x78}, false, {}, u"inflate: shorter than the zlib header"},
      {"header only", Bytes{0x78, 0x01}, false, {}, u"inflate: input ends before the final block does"},
  };
  for (const Case& c : cases) {
    CollectingSink sink;
    Status status;
    EXPECT_EQ(inflate_stream(sink, c.stream.size(), c.stream.data(), status), c.ok) << c.name;
    EXPECT_EQ(sink.out, c.output) << c.name;
    EXPECT_EQ(std::u16string(status.rule()), c.rule) << c.name;
  }
}

TEST(Inflate, StoredBlockAtEveryAlignment) {
  // Literals of 9 bits ahead of the stored block shift its header through all eight bit offsets.
  for (unsigned shift = 0; shift < 8; ++shift) {
    BitWriter w;
    w.bits(0, 1).bits(1, 2);
    Bytes expected;
    for (unsigned i = 0; i < shift; ++i) {
      // Literals from 144 to 255 take 9 bits in the fixed code, so each one moves what follows by
      // one bit within its byte.
      w.fixed(0xA0 + i);
      expected.push_back(uint8_t(0xA0 + i));
    }
    // Up to the stored lengths there are 3 + 9 * shift + 7 + 3 bits. A shift of 3 gives 40, a
    // whole number of bytes with no padding; the other shifts leave bits for raw to fill and the
    // decoder to skip.
    w.fixed(256).bits(1, 1).bits(0, 2).raw({5, 0, 0xFA, 0xFF, 1, 2, 3, 4, 5});
    expected.insert(expected.end(), {1, 2, 3, 4, 5});
    Bytes stream = w.done();
    CollectingSink sink;
    Status status;
    EXPECT_TRUE(inflate_stream(sink, stream.size(), stream.data(), status)) << shift;
    EXPECT_EQ(sink.out, expected) << shift;
  }
}

TEST(Inflate, MatchesZlibAtEveryLevel) {
  // Larger than the decoder's output chunk, so its window slides several times.
  const Bytes data = sample_data(700000, 7);
  // Level 0 makes zlib store the data uncompressed, so this loop covers long stored blocks as well
  // as compressed ones.
  for (int level = 0; level <= 9; ++level) {
    Bytes stream = zlib_compress(data, level);
    CollectingSink sink;
    Status status;
    EXPECT_TRUE(inflate_stream(sink, stream.size(), stream.data(), status)) << level;
    EXPECT_TRUE(sink.out == data) << level;
  }
}

TEST(Inflate, SinkStopsDecoding) {
  Bytes data = sample_data(5000, 3);
  Bytes stream = zlib_compress(data, 6);
  CollectingSink sink(3);
  Status status;
  // The stream itself is whole, so the refusal by the sink is what must make the decode fail.
  EXPECT_FALSE(inflate_stream(sink, stream.size(), stream.data(), status));
  EXPECT_EQ(sink.out, Bytes(data.begin(), data.begin() + 3));
  EXPECT_EQ(std::u16string(status.rule()), u"inflate: the output was refused");
}

TEST(Inflate, EveryCutFailsCleanlyWithAPrefix) {
  for (int level : {0, 1, 9}) {
    const Bytes data = sample_data(3000, 11);
    const Bytes stream = zlib_compress(data, level);
    // The Adler-32 trailer is not checked: the stream is whole once the DEFLATE data is.
    const size_t deflate_end = stream.size() - 4;
    // Runs from no input at all to the whole stream, both ends included.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
      CollectingSink sink;
      Status status;
      // Only the length is cut; the buffer still holds the rest of the stream. A decoder reading
      // past its length would find valid data and succeed too early, which the next check would
      // show.
      bool ok = inflate_stream(sink, cut, stream.data(), status);
      ASSERT_EQ(ok, cut >= deflate_end) << level << " " << cut;
      // Whatever the bits before the cut, the end of the input is the rule the stream broke.
      const char16_t* rule = cut < 2 ? u"inflate: shorter than the zlib header"
                             : ok    ? u""
                                     : u"inflate: input ends before the final block does";
      ASSERT_EQ(std::u16string(status.rule()), rule) << level << " " << cut;
      // Must come before the comparison, which walks data for as many bytes as the sink holds; the
      // assertion leaves the test before that could run past the end of data.
      ASSERT_LE(sink.out.size(), data.size());
      ASSERT_TRUE(std::equal(sink.out.begin(), sink.out.end(), data.begin())) << level << " " << cut;
    }
  }
}

}  // namespace
