/*
 * Checks how key and value text is parsed, looked up and replaced. Sample files go onto a
 * temporary device in two encodings and must give the same entries. Other tests cover lookups that
 * fall back to a caller's default, and parses that fail. A failed parse changes the table's status
 * but leaves the entries and path of the last good one, so a table can be reused after an error.
 */
#include <base/io/KeyValueFile.h>
#include <base/io/MemoryInputStream.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

namespace {

using Map = std::map<std::u16string, std::u16string>;

// The text as a UTF-16 little-endian file with a byte-order mark and CR LF line ends.
std::string utf16_crlf(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) {
    // The length is given because the literal holds a zero byte, which would otherwise end it
    // after the CR. "a\n" becomes FF FE 61 00 0D 00 0A 00.
    if (c == '\n') bytes += std::string("\r\0", 2);
    // A zero high byte is right for ASCII and Latin-1 letters, so E9 becomes U+00E9.
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

TEST(KeyValueFile, FormatRules) {
  halvane_testing::TempDevice device;
  // A token ending in = is a key whose value keeps its leading blanks: "a= 1" gives " 1", while "a
  // 1" gives "1". An = inside a token belongs to the key, so "a=1" has no value on its own line
  // and takes the next line, "b=2", as its value.
  struct Case {
    const char* name;
    std::string text;
    Map entries;
  } cases[] = {
      {"comments and blanks", "// a comment\n\n   \n\t// another = x\n", {}},
      {"= keeps leading blanks", "a= 1\n", {{u"a", u" 1"}}},
      {"plain key skips blanks", "a 1\n", {{u"a", u"1"}}},
      {"= inside a token", "a=1\n", {{u"a=1", u""}}},
      {"= inside a token takes the next line", "a=1\nb=2\n", {{u"a=1", u"b=2"}}},
      {"later key wins", "a 1\na 2\n", {{u"a", u"2"}}},
      {"trailing blanks stay", "title  Hello world  \n", {{u"title", u"Hello world  "}}},
      {"empty value at the end", "x 1\nlast=", {{u"x", u"1"}, {u"last", u""}}},
      {"key alone at the end", "x 1\nlast", {{u"x", u"1"}, {u"last", u""}}},
      {"key with = and nothing after", "a=\nb 2\n", {{u"a", u""}, {u"b", u"2"}}},
      {"comment token after a key", "// x\nk //v\n", {{u"k", u"//v"}}},
      {"8-bit text", "caf\xE9 cr\xE8me\n", {{u"caf\u00E9", u"cr\u00E8me"}}},
  };
  for (const Case& c : cases) {
    device.write_file("\\temp\\lf.lng", c.text);
    device.write_file("\\temp\\crlf.lng", utf16_crlf(c.text));
    KeyValueFile ansi(u"\\temp\\lf.lng");
    KeyValueFile wide(u"\\temp\\crlf.lng");
    EXPECT_EQ(ansi.entries(), c.entries) << c.name;
    EXPECT_EQ(wide.entries(), c.entries) << c.name << " (UTF-16, CR LF)";
  }
}

TEST(KeyValueFile, LookupsAndMissingFiles) {
  halvane_testing::TempDevice device;
  device.write_file("\\Windows\\en.lng", "menuSoftButtonMenu Menu\nOK= Okay\n");
  KeyValueFile table(u"%windows%/en.lng");
  // The path is reported as the caller wrote it, with the macro and slash unexpanded.
  EXPECT_EQ(table.path(), u"%windows%/en.lng");
  EXPECT_TRUE(table.status().ok());
  EXPECT_EQ(table.get(u"menuSoftButtonMenu", u"x"), u"Menu");
  EXPECT_EQ(table.get(u"OK", u"x"), u" Okay");
  // Keys are case-sensitive, so "ok" misses "OK" and the default comes back.
  EXPECT_EQ(table.get(u"ok", u"x"), u"x");

  EXPECT_FALSE(table.parse(u"\\Windows\\missing.lng"));
  EXPECT_EQ(std::u16string(table.status().rule()), u"key=value file: cannot be opened");
  EXPECT_EQ(table.get(u"menuSoftButtonMenu", u"x"), u"Menu") << "a failed parse keeps the entries";
  EXPECT_EQ(table.path(), u"%windows%/en.lng");

  KeyValueFile missing(u"\\Windows\\missing.lng");
  EXPECT_TRUE(missing.entries().empty());
  EXPECT_EQ(missing.get(u"a", u"default"), u"default");
  KeyValueFile empty;
  EXPECT_EQ(empty.get(u"a", u"d"), u"d");
}

// A file that shrinks between the reading of its size and of its text: its size still counts
// the bytes it lost.
class ShrunkFile : public InputStream {
 public:
  ShrunkFile(std::string bytes, int32_t lost) : left_(std::move(bytes)), lost_(lost) {}
  int32_t read(void* buffer, int32_t count) override { return left_.read(buffer, count); }
  int32_t skip(int32_t count) override { return left_.skip(count); }
  // Promises more than read() can deliver: 8 bytes left with 2 lost report a size of 10.
  int32_t size() override { return left_.size() + lost_; }
  bool seek(int32_t position) override { return left_.seek(position); }
  int32_t position() override { return left_.position(); }

 private:
  MemoryInputStream left_;
  int32_t lost_;
};

TEST(KeyValueFile, AFileThatShrinksWhileReadIsNotRead) {
  const std::string text = "a 1\nb 2\n";
  // Both encodings must notice the loss. Two lost bytes are one whole UTF-16 unit, so an odd
  // length cannot be what gives the short file away.
  for (const std::string& bytes : {text, utf16_crlf(text)}) {
    KeyValueFile table;
    MemoryInputStream whole("old kept\n");
    // Fills the table first, so that the failed parse below has entries and a path to preserve.
    ASSERT_TRUE(table.parse(whole, u"\\temp\\old.lng"));
    ShrunkFile shrunk(bytes, 2);
    EXPECT_FALSE(table.parse(shrunk, u"\\temp\\new.lng"));
    EXPECT_EQ(std::u16string(table.status().rule()), u"key=value file: could not be read whole");
    EXPECT_EQ(table.entries(), (Map{{u"old", u"kept"}}));
    EXPECT_EQ(table.path(), u"\\temp\\old.lng");
    // Whole, the same bytes read as they should.
    ShrunkFile unchanged(bytes, 0);
    EXPECT_TRUE(table.parse(unchanged, u"\\temp\\new.lng"));
    EXPECT_EQ(table.get(u"b", u""), u"2");
  }
}

}  // namespace
