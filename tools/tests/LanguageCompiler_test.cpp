// The language converter: what it writes reads back through the device's key/value reader as
// the source meant it, and a source the device would misread is refused with its line.
#include "LanguageCompiler.h"

#include <base/io/KeyValueFile.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using Entries = std::map<std::u16string, std::u16string>;

// What the device reads from the converted source.
Entries read_on_device(const std::string& source) {
  // The device stays in scope until the entries are returned, since the file written to it is the
  // one that parse opens.
  halvane_testing::TempDevice device;
  device.write_file("\\lang.lng", lngc::write_language(lngc::parse_source(source)));
  KeyValueFile file;
  EXPECT_TRUE(file.parse(u"\\lang.lng"));
  return file.entries();
}

TEST(LanguageCompiler, TheDeviceReadsWhatTheSourceSays) {
  // A byte-order mark, CRLF and LF lines, comments, blanks around the '=' and the value, a
  // value holding '=' and "//", two- three- and four-byte UTF-8, a key that ends in '.'.
  const std::string source =
      "\xEF\xBB\xBF// the greeting\r\n"
      "\r\n"
      "hello = Bonjour \xC3\xA0 tous   \r\n"
      "  // indented comment\n"
      "equation=a = b // not a comment\n"
      "euro\t=\t\xE2\x82\xAC 5\n"
      "smile = \xF0\x9F\x98\x80\n"
      "dots. = ...\n"
      "last = no line end";
  // The blanks after "tous" are gone, and the first '=' alone splits a line, so the equation keeps
  // its second one. A "//" makes a comment at the head of a line, blanks before it allowed, but
  // not inside a value. Nine lines give six entries: two are comments and one is blank.
  const Entries expected = {{u"hello", u"Bonjour \u00E0 tous"},
                            {u"equation", u"a = b // not a comment"},
                            {u"euro", u"\u20AC 5"},
                            {u"smile", u"\U0001F600"},
                            {u"dots.", u"..."},
                            {u"last", u"no line end"}};
  EXPECT_EQ(read_on_device(source), expected);

  // The exact bytes: an FF FE mark, then UTF-16 with the low byte first, one space in place of " =
  // ", and CRLF whatever the source used. Each line is 5 units or 10 bytes, so the whole is 2 + 2
  // * 10 = 22. The length is passed because the literal holds zero bytes, at the first of which a
  // plain conversion would stop.
  const std::string bytes = lngc::write_language(lngc::parse_source("a = b\nc = d\n"));
  EXPECT_EQ(bytes, std::string("\xFF\xFE"
                               "a\0 \0b\0\r\0\n\0"
                               "c\0 \0d\0\r\0\n\0",
                               22));
}

// One source that must be refused; `line` counts from 1.
struct Refused {
  const char* what;
  const char* source;
  int line;
  const char* message;  // the start of the message
};

const Refused kRefused[] = {
    {"overlong form", "a = b\nc = \xC0\xAF\n", 2, "invalid UTF-8"},
    {"cut sequence", "a = \xE2\x82", 1, "invalid UTF-8"},
    {"surrogate code point", "a = \xED\xA0\x80", 1, "invalid UTF-8"},
    {"above U+10FFFF", "a = \xF4\x90\x80\x80", 1, "invalid UTF-8"},
    {"stray continuation byte", "// x\n\x80 = b", 2, "invalid UTF-8"},
    {"Latin-1 instead of UTF-8", "a = caf\xE9", 1, "invalid UTF-8"},
    {"duplicate key", "a = b\r\n\r\nc = d\r\na = e\r\n", 4, "duplicate key a (first on line 1)"},
    {"keys compare with case", "a = b\nA = c\na = d", 3, "duplicate key a"},
    {"key with a space", "menu item = Open", 1, "the key \"menu item\" holds a space"},
    {"key with a tab", "menu\titem = Open", 1, "the key \"menu\titem\" holds a space"},
    {"no value: the device would take the next line's", "a =\nb = c", 1, "the key a has no value"},
    {"only blanks as value", "a =   \t", 1, "the key a has no value"},
    {"device format instead of the source's", "a b", 1, "expected key = value"},
    {"no key", " = b", 1, "the line has no key"},
    {"control character in a value", "a = b\x01", 1, "the value of a holds a control character"},
    {"carriage return inside a line", "a = b\rc = d", 1, "the value of a holds a control character"},
};

TEST(LanguageCompiler, RefusesWhatTheDeviceWouldMisread) {
  for (const Refused& r : kRefused) {
    try {
      lngc::parse_source(r.source);
      ADD_FAILURE() << r.what << ": accepted";
    } catch (const tools::SourceError& error) {
      EXPECT_EQ(error.line, r.line) << r.what;
      // rfind from position 0 can match at the start alone, so a result of 0 means "begins with";
      // anything else gives npos.
      EXPECT_EQ(error.message.rfind(r.message, 0), 0u) << r.what << ": " << error.message;
    }
  }
}

TEST(LanguageCompiler, RefusesAFileTheDeviceWouldNotRead) {
  // The value alone takes kMaxOutputBytes at two bytes a unit, so the mark, the key and the line
  // end push the file over the limit.
  EXPECT_THROW(lngc::write_language({{u"k", std::u16string(lngc::kMaxOutputBytes / 2, u'x')}}), tools::SourceError);
  EXPECT_THROW(lngc::parse_source(std::string(lngc::kMaxOutputBytes + 1, ' ')), tools::SourceError);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_host(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(LanguageCompiler, ToolNamesTheFileAndLineAndWritesNothingWhenItRefuses) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("lngc_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // These streams are temporaries, closed at the end of their statement, so the files are complete
  // before the tool runs.
  std::ofstream(dir / "good.txt", std::ios::binary) << "// ok\nyes = Oui\n";
  std::ofstream(dir / "bad.txt", std::ios::binary) << "yes = Oui\n\nyes = Si\n";
  const std::string tool = LNGC_TOOL;
  ASSERT_EQ(std::system((tool + " " + (dir / "good.txt").string() + " " + (dir / "good.lng").string()).c_str()), 0);
  EXPECT_EQ(read_host(dir / "good.lng"), lngc::write_language({{u"yes", u"Oui"}}));
  const std::string bad = tool + " " + (dir / "bad.txt").string() + " " + (dir / "bad.lng").string() + " 2> " +
                          (dir / "errors.txt").string();
  EXPECT_NE(std::system(bad.c_str()), 0);
  // The report has the form FILE:LINE: message, and the empty second line is counted.
  EXPECT_EQ(read_host(dir / "errors.txt").rfind((dir / "bad.txt").string() + ":3: duplicate key yes", 0), 0u)
      << read_host(dir / "errors.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.lng"));
  std::filesystem::remove_all(dir);
}

}  // namespace
