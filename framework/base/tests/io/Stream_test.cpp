/*
 * Checks file streams, the text and integer readers built on the stream interface, and the shared
 * byte buffer. File tests run on a temporary device and look at what ends up on disk. Reader tests
 * mostly use an in-memory stream, which can be placed at odd positions or made to deliver too
 * little. Failures show up as zero counts, false, empty text or an unchanged output, so the tests
 * preset their outputs with a marker wherever "unchanged" has to be told from "empty".
 */
#include <base/core/ByteBuffer.h>
#include <base/io/FileStream.h>
#include <base/io/Stream.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using halvane_testing::TempDevice;

// An input stream over bytes in memory that can be told to deliver fewer bytes than asked.
class MemoryStream : public InputStream {
 public:
  explicit MemoryStream(std::string bytes, int32_t short_by = 0) : bytes_(std::move(bytes)), short_by_(short_by) {}
  int32_t read(void* buffer, int32_t count) override {
    // Negative once the position lies beyond the end; the check below turns that into a read of
    // nothing.
    int32_t n = std::min<int32_t>(count, static_cast<int32_t>(bytes_.size()) - position_);
    // Shortens reads that have more than one byte to give: with short_by_ 1, asking for 5 bytes of
    // "abcde" delivers 4. A single byte still comes through.
    if (n > 1 && short_by_ > 0) n -= short_by_;
    if (n <= 0) return 0;
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int32_t skip(int32_t count) override {
    // Not clipped at the end, just as FileStream lets a skip go past it.
    position_ += count;
    return count;
  }
  int32_t size() override { return static_cast<int32_t>(bytes_.size()); }
  bool seek(int32_t position) override {
    position_ = position;
    return true;
  }
  int32_t position() override { return position_; }

 private:
  std::string bytes_;
  int32_t position_ = 0;
  int32_t short_by_;
};

TEST(FileStream, MissingFileFailsQuietly) {
  TempDevice device;
  FileStream stream(u"%windows%/missing.txt", 0);
  ASSERT_FALSE(stream.status().ok());
  // The message quotes the path as the caller gave it, before macro expansion.
  EXPECT_EQ(std::u16string(stream.status().rule()), u"can't open file '%windows%/missing.txt'");
  char buffer[4];
  EXPECT_EQ(stream.size(), 0);
  EXPECT_EQ(stream.read(buffer, 4), 0);
  EXPECT_EQ(stream.write("abcd", 4), 0);
  EXPECT_EQ(stream.skip(2), 0);
  EXPECT_FALSE(stream.seek(0));
  EXPECT_FALSE(stream.flush());
  // Seen through the output interface the stream is just as broken.
  OutputStream& output = stream;
  // Both base interfaces must reach the same status object, not a copy each.
  EXPECT_EQ(&output.status(), &stream.status());
  EXPECT_FALSE(output.status().ok());
  // Mode 0 must not create the file it failed to find.
  EXPECT_FALSE(device.exists("\\Windows\\missing.txt"));
}

TEST(FileStream, Modes) {
  TempDevice device;
  struct Case {
    int mode;
    bool existing;
    std::string after;
  } cases[] = {
      {1, true, "xy"},       // truncates
      {1, false, "xy"},      // creates
      {2, true, "12345xy"},  // appends
      {2, false, "xy"},      // creates
      {3, true, "xy345"},    // reads and writes from the start
      {7, false, "xy"},      // any other mode creates as well
  };
  // Gives each case a file of its own, so no case sees what another one wrote.
  int index = 0;
  for (const Case& c : cases) {
    std::string name = "\\temp\\f" + std::to_string(index++) + ".bin";
    if (c.existing) device.write_file(name, "12345");
    {
      // Lives in an inner block so that the file is closed before its content is compared.
      FileStream stream(std::u16string(name.begin(), name.end()), c.mode);
      ASSERT_TRUE(stream.status().ok()) << c.mode;
      EXPECT_EQ(stream.write("xy", 2), 2) << c.mode;
      EXPECT_TRUE(stream.flush());
    }
    EXPECT_EQ(device.read_file(name), c.after) << "mode " << c.mode;
  }
  // Opens the file left by the first case, to show that a successful open for reading still
  // refuses writes.
  FileStream reader(u"\\temp\\f0.bin", 0);
  EXPECT_EQ(reader.write("z", 1), 0) << "mode 0 only reads";
}

TEST(FileStream, PositionedAccess) {
  TempDevice device;
  device.write_file("\\temp\\data.bin", "0123456789");
  // The name differs from the stored one in slashes and letter case and must still be found.
  FileStream stream(u"/temp/Data.bin", 3);
  ASSERT_TRUE(stream.status().ok());
  // Reading and writing share one position. Three bytes read and two skipped make 5, the write
  // moves it to 7, and the skip of -7 returns to the start, where the next read sees "ab" in place
  // of "56".
  InputStream& input = stream;
  OutputStream& output = stream;
  char buffer[8] = {};
  EXPECT_EQ(input.size(), 10);
  EXPECT_EQ(input.read(buffer, 0), 0);
  EXPECT_EQ(input.read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(input.skip(2), 2);
  EXPECT_EQ(output.position(), 5);
  EXPECT_EQ(output.write("ab", 2), 2);
  EXPECT_EQ(input.position(), 7);
  EXPECT_EQ(input.skip(-7), -7);
  EXPECT_EQ(input.read(buffer, 8), 8);
  EXPECT_EQ(std::string(buffer, 8), "01234ab7");
  EXPECT_EQ(input.read(buffer, 8), 2);
  EXPECT_EQ(input.read(buffer, 8), 0);
  EXPECT_EQ(input.skip(5), 5) << "skipping beyond the end is allowed";
  // The position was 15 in a file of 10 bytes; a seek must bring the stream back into use.
  EXPECT_TRUE(output.seek(1));
  EXPECT_EQ(input.read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], '1');
}

TEST(ReadText, EncodingsAndShortFiles) {
  // The result says which output was filled: 1 for UTF-16 text in wide, with the mark removed, and
  // 0 for raw bytes in narrow. The other keeps its "-". An odd number of bytes cannot be UTF-16,
  // so such a file comes back as raw bytes with its mark still in place.
  struct Case {
    const char* name;
    std::string bytes;
    int result;
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {"UTF-16",
       std::string("\xFF\xFE"
                   "A\0B\0",
                   6),
       1, "-", u"AB"},
      {"mark only", "\xFF\xFE", 1, "-", u""},
      {"8-bit", "AB", 0, "AB", u"-"},
      {"odd UTF-16",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       0,
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       u"-"},
      {"one byte", "A", 0, "A", u"-"},
      {"empty", "", 0, "", u"-"},
      {"big-endian mark", std::string("\xFE\xFF\0A", 4), 0, std::string("\xFE\xFF\0A", 4), u"-"},
  };
  for (const Case& c : cases) {
    MemoryStream stream(c.bytes);
    std::string narrow = "-";
    std::u16string wide = u"-";
    // The largest int32_t serves as no limit.
    EXPECT_EQ(read_text(stream, narrow, wide, 0x7FFFFFFF), c.result) << c.name;
    EXPECT_EQ(narrow, c.narrow) << c.name;
    EXPECT_EQ(wide, c.wide) << c.name;
  }
}

TEST(ReadText, LimitsPositionAndShortReads) {
  MemoryStream limited(
      std::string("\xFF\xFE"
                  "A\0B\0C\0",
                  8));
  std::string narrow;
  std::u16string wide;
  // The limit counts bytes and includes the mark: 6 leaves room for 2 bytes of mark and two
  // characters, so "C" is cut off.
  EXPECT_EQ(read_text(limited, narrow, wide, 6), 1);
  EXPECT_EQ(wide, u"AB");

  // From the middle: what remains has no mark.
  MemoryStream middle("xxhello");
  middle.seek(2);
  EXPECT_EQ(read_wide_text(middle, 0x7FFFFFFF), u"hello");

  // A position beyond the end reads nothing instead of a negative count.
  MemoryStream beyond("abc");
  // Three bytes minus position 10 would be a count of -7.
  beyond.seek(10);
  narrow = "-";
  EXPECT_EQ(read_text(beyond, narrow, wide, 0x7FFFFFFF), 0);
  EXPECT_EQ(narrow, "");

  // An odd length, a marked text and an even length without a mark, each delivered one byte short.
  for (std::string bytes : {std::string("abcde"),
                            std::string("\xFF\xFE"
                                        "A\0",
                                        4),
                            std::string("abcd")}) {
    MemoryStream partial(bytes, 1);
    narrow = "-";
    wide = u"-";
    EXPECT_EQ(read_text(partial, narrow, wide, 0x7FFFFFFF), 0);
    EXPECT_EQ(narrow, "-") << "a partial read stores nothing";
    EXPECT_EQ(wide, u"-");
  }
}

TEST(ReadText, WideTextOfFiles) {
  TempDevice device;
  // Byte 80 becomes the euro sign, so 8-bit text is read as Windows-1252 and not as Latin-1. Line
  // ends are left as they are.
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {std::string("\xFF\xFE"
                   "A\0B\0",
                   6),
       u"AB"},
      {"AB", u"AB"},
      {"", u""},
      {"\x80", u"\u20AC"},
      {"caf\xE9\r\n", u"caf\u00E9\r\n"},
  };
  for (const Case& c : cases) {
    device.write_file("\\temp\\t.txt", c.bytes);
    FileStream stream(u"\\temp\\t.txt", 0);
    EXPECT_EQ(read_wide_text(stream, 0x7FFFFFFF), c.text);
  }
  FileStream missing(u"\\temp\\none.txt", 0);
  // A stream that failed to open reads as empty text; only its status tells it from an empty file.
  EXPECT_EQ(read_wide_text(missing, 0x7FFFFFFF), u"");
}

TEST(Stream, LittleEndianReaders) {
  // Seven bytes serve one read of four, one of two, and a last one that finds a single byte. A
  // value that cannot be read whole comes back as 0, which looks the same as a stored 0.
  MemoryStream stream(std::string("\x50\x4B\x03\x04\x14\x00\xFF", 7));
  EXPECT_EQ(read_u32(stream), 0x04034B50u);
  EXPECT_EQ(read_u16(stream), 0x0014u);
  EXPECT_EQ(read_u16(stream), 0u) << "one byte left";
  MemoryStream three("abc");
  EXPECT_EQ(read_u32(three), 0u);
}

TEST(ByteBuffer, CopyOnWrite) {
  ByteBuffer original(4, "abcd");
  ByteBuffer copy = original;
  EXPECT_TRUE(original.shared());
  EXPECT_EQ(copy.bytes(), original.bytes());

  // Asking for data() on a shared block gives copy a block of its own before the write, while
  // bytes() above only reads and keeps the sharing.
  copy.data()[0] = 'X';
  EXPECT_FALSE(original.shared());
  EXPECT_FALSE(copy.shared());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(original.bytes()), 4), "abcd");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.bytes()), 4), "Xbcd");

  // A block of its own is written in place.
  uint8_t* own = original.data();
  EXPECT_EQ(own, original.bytes());

  ByteBuffer third;
  third = copy;
  // Until here third and copy share a block. Releasing copy leaves third as the only owner, with
  // the content intact.
  copy.release();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.data(), nullptr);
  EXPECT_FALSE(third.shared());
  EXPECT_EQ(third.size(), 4);
  // Assigning a buffer to itself must not free the block it is about to keep.
  third = third;
  EXPECT_EQ(third.bytes()[0], 'X');

  ByteBuffer fresh(16);
  EXPECT_EQ(fresh.size(), 16);
  EXPECT_NE(fresh.data(), nullptr);
}

}  // namespace
