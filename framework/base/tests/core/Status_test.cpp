/*
 * Checks the object that carries the reason for a refusal. The first test covers its own rules:
 * the first failure wins, and the text is owned by the object. The second feeds bad input to each
 * listed reader and compares the exact rule text, so rewording a rule in a reader means changing
 * the table here too.
 */
#include <base/core/Status.h>

#include "support/PictureTestFiles.h"

#include <base/codec/Inflate.h>
#include <base/codec/PngDecoder.h>
#include <base/gfx/PictureLoading.h>
#include <base/gfx/PictureRep.h>
#include <base/io/FileStream.h>
#include <base/io/KeyValueFile.h>
#include <base/io/ZipReader.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(Status, KeepsTheFirstRuleAndItsOwnCopyOfARuleMadeAtRunTime) {
  Status status;
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(std::u16string(status.rule()), u"");
  // fail() returns false even for an ok cause, so its result doesn't tell whether a rule was
  // recorded.
  EXPECT_FALSE(status.fail(Status()));
  EXPECT_TRUE(status.ok()) << "an ok cause is no rule";

  Status kept;
  {
    // The text that made the rule is gone before the rule is read.
    const std::u16string path = u"\\temp\\" + std::u16string(64, u'x');
    // The rule is joined at run time from a 64-character name, so no literal stands behind it once
    // this block ends.
    Status opened(u"can't open file '" + path + u"'");
    EXPECT_FALSE(status.fail(opened));
    // A second rule is ignored; the copy taken next must still carry the first.
    EXPECT_FALSE(status.fail(u"ZIP: too short for an archive"));
    kept = status;
  }
  const std::u16string expected = u"can't open file '\\temp\\" + std::u16string(64, u'x') + u"'";
  EXPECT_FALSE(kept.ok());
  EXPECT_EQ(std::u16string(kept.rule()), expected);
  EXPECT_FALSE(kept.fail(u"PNG: wrong signature"));
  EXPECT_EQ(std::u16string(kept.rule()), expected);
}

// Accepts and discards each byte, so the sink gives inflate_stream no cause to stop and a refusal
// has to come from the input.
class DroppingSink : public InflateSink {
 public:
  bool put_byte(uint8_t) override { return true; }
};

// Each reader of outside input tells why it refused through a Status: objects through status(),
// functions through the Status& they take.
TEST(Status, EveryReaderNamesTheRuleItsInputBroke) {
  halvane_testing::TempDevice device("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n");
  const std::string text = "neither an archive nor a picture nor a zlib stream";
  device.write_file("\\in\\text.txt", text);
  // A sound picture but for a chunk ahead of its header.
  const std::string whole = picture_test::png(picture_test::solid(2, 2, 0xFF0000));
  // The extra chunk goes in after the 8-byte signature: a zero length, the type and four zero
  // bytes for the checksum. The explicit count of 12 is needed because the literal contains zeros,
  // which would otherwise end the string at once.
  device.write_file("\\in\\late.png", whole.substr(0, 8) + std::string("\0\0\0\0tEXt\0\0\0\0", 12) + whole.substr(8));

  struct Case {
    const char* reader;
    // The readers run later, in the loop, so whatever they capture by reference must outlive the
    // table.
    std::function<Status()> read;
    std::u16string rule;
  } cases[] = {
      {"FileStream", [] { return FileStream(u"\\in\\missing.txt", 0).status(); },
       u"can't open file '\\in\\missing.txt'"},
      {"ZipReader", [] { return ZipReader(u"\\in\\text.txt").status(); }, u"ZIP: end of central directory not found"},
      {"KeyValueFile",
       [] {
         KeyValueFile table;
         table.parse(u"\\in\\missing.lng");
         return table.status();
       },
       u"key=value file: cannot be opened"},
      {"PngDecoder",
       [&] {
         PngDecoder decoder;
         decoder.decode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
         return decoder.status();
       },
       u"PNG: wrong signature"},
      {"inflate_stream",
       [&] {
         DroppingSink sink;
         Status why;
         // The low four bits of the first zlib byte name the method, and 8 is deflate. The text
         // starts with 'n', 0x6E, which gives 14.
         inflate_stream(sink, text.size(), reinterpret_cast<const uint8_t*>(text.data()), why);
         return why;
       },
       u"inflate: compression method is not deflate"},
      {"load_png",
       [] {
         HBITMAP bitmap = nullptr;
         Status why;
         load_png(u"late.png", u"\\in\\", bitmap, why);
         // A refused picture must leave the caller's handle null.
         EXPECT_EQ(bitmap, nullptr);
         return why;
       },
       u"PNG: IHDR is not the first chunk"},
      {"decode_image_file",
       [] {
         Status why;
         // The file exists, so the refusal comes from decoding and not from opening.
         EXPECT_EQ(decode_image_file(u"\\in\\text.txt", 0, why), nullptr);
         return why;
       },
       u"picture: the image decoder refused the file"},
      {"PictureRep",
       [] {
         // Neither the archive nor a file of that name was written to the device, so both places
         // fail.
         return PictureRep(PictureKey{u"\\in\\a.skin", u"nowhere", 1, u"", {}}).status();
       },
       u"picture: found neither in the archive nor beside it"},
  };
  for (const Case& c : cases) {
    const Status why = c.read();
    EXPECT_FALSE(why.ok()) << c.reader;
    EXPECT_EQ(std::u16string(why.rule()), c.rule) << c.reader;
  }
}

}  // namespace
