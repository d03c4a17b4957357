/*
 * Pins down the text helpers: character classes, number and bool parsing, formatting, conversion
 * between narrow and wide text, and splitting. Parsers report failure through a null pointer or
 * false, and the tests also fix what the target holds afterwards, as that differs between kinds of
 * failure. Appending helpers return their target so that calls can be nested.
 */
#include <base/core/Text.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>

namespace {

TEST(Text, CharacterClasses) {
  for (char16_t c : std::u16string(u"\t\n\v\f\r ")) EXPECT_TRUE(is_space(c)) << int(c);
  // Only the six ASCII characters above count as space; the no-break, em and ideographic spaces
  // don't.
  for (char16_t c : std::u16string(u"a0_\u00A0\u2003\u3000")) EXPECT_FALSE(is_space(c)) << int(c);
  for (char16_t c = u'0'; c <= u'9'; ++c) EXPECT_TRUE(is_digit(c));
  // '/' and ':' sit just outside '0' to '9' and catch a range that is off by one. Digits of other
  // scripts are refused as well.
  for (char16_t c : std::u16string(u"/:a\u0660\uFF10\u00B2")) EXPECT_FALSE(is_digit(c)) << int(c);
}

// Failure comes in two forms. Text that runs out before a digit, such as "+" or blanks, leaves the
// target at 77; a wrong character or a number out of range sets it to 0. In "  -42abc" two spaces,
// the sign and two digits are consumed, so the parse stops at 5.
TEST(Text, ParseInt) {
  struct Case {
    std::u16string text;
    bool parsed;
    int value;    // the target afterwards (it starts at 77)
    size_t stop;  // where the parse stopped, when it parsed
  } cases[] = {
      {u"  -42abc", true, -42, 5},
      {u"+7", true, 7, 2},
      {u"\t\r\n12 34", true, 12, 5},
      {u"2147483647", true, INT_MAX, 10},
      {u"-2147483648", true, INT_MIN, 11},
      {u"007", true, 7, 3},
      {u"", false, 77, 0},
      {u"+", false, 77, 0},
      {u"   ", false, 77, 0},
      {u"-x", false, 0, 0},
      {u"x12", false, 0, 0},
      {u"- 1", false, 0, 0},
      {u"2147483648", false, 0, 0},
      {u"-2147483649", false, 0, 0},
      {u"99999999999999999999", false, 0, 0},
  };
  for (const Case& c : cases) {
    int value = 77;
    const char16_t* end = parse_int(value, c.text.data(), c.text.data() + c.text.size());
    EXPECT_EQ(end != nullptr, c.parsed) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
    // Also keeps a null end out of the subtraction.
    if (end && c.parsed) {
      EXPECT_EQ(static_cast<size_t>(end - c.text.data()), c.stop);
    }
  }
}

TEST(Text, ParseIntThroughCursorAndText) {
  int value = 0;
  EXPECT_TRUE(text_to_int(u"12 34", value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(text_to_int(u"x12", value));

  std::u16string text = u"10 -20 x 30";
  TextCursor cursor{text.data(), text.data() + text.size()};
  int a = 0, b = 0, c = 5, d = 5;
  // The inner call reads 10 and moves the cursor on; the outer call continues from there and reads
  // -20.
  cursor_parse_int(cursor_parse_int(cursor, a), b);
  ASSERT_NE(cursor.current, nullptr);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, -20);
  // The inner call meets 'x', sets c to 0 and makes the cursor null, so the outer call leaves d at
  // 5.
  cursor_parse_int(cursor_parse_int(cursor, c), d);
  EXPECT_EQ(cursor.current, nullptr);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 5) << "a failed cursor parses nothing more";

  std::u16string number = u"56px";
  EXPECT_EQ(string_to_int(number, value).current, number.data() + 2);
  EXPECT_EQ(value, 56);
}

TEST(Text, Bool) {
  struct Case {
    std::u16string text;
    bool parsed;
    bool value;
  } cases[] = {
      {u"true", true, true},    {u"false", true, false},  {u"True", true, true},  {u"False", true, false},
      {u"TRUE", true, true},    {u"FALSE", true, false},  {u"1", true, true},     {u"0", true, false},
      {u" true", false, false}, {u"true ", false, false}, {u"yes", false, false}, {u"tRue", false, false},
      {u"", false, false},      {u"10", false, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a parse that succeeds without writing is
    // caught, and a refused one must leave it as it was.
    bool value = !c.value;
    bool before = value;
    EXPECT_EQ(text_to_bool(c.text, value), c.parsed) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(value, c.parsed ? c.value : before);
  }
  std::u16string text;
  EXPECT_TRUE(bool_to_text(true, text));
  EXPECT_EQ(text, u"true");
  EXPECT_TRUE(bool_to_text(false, text));
  EXPECT_EQ(text, u"false");
}

TEST(Text, Formatting) {
  EXPECT_EQ(format_int(-12), "-12");
  EXPECT_EQ(format_long(1234567890L), "1234567890");
  EXPECT_EQ(format_double(0.5), "0.500000");
  // 1e300 has 301 digits before the point; the point and six decimals make 308, so a short fixed
  // buffer won't do.
  EXPECT_EQ(format_double(1e300).size(), 308u);
  std::u16string text = u"x=";
  // INT_MIN has no positive counterpart in an int, so negating it before printing would overflow.
  EXPECT_EQ(&append_int(text, INT_MIN), &text);
  EXPECT_EQ(text, u"x=-2147483648");
  for (const auto& [value, expected] : {std::pair<int64_t, std::u16string>{0, u"0"},
                                        {-7, u"-7"},
                                        {int64_t{1} << 44, u"17592186044416"},
                                        {INT64_MIN, u"-9223372036854775808"},
                                        {INT64_MAX, u"9223372036854775807"}})
    EXPECT_EQ(decimal_text(value), expected);

  std::u16string line;
  // The calls run from the inside out on the same string. append_point writes just the two numbers
  // with a space between them; the brackets come from the calls around it.
  append_point(append_text(append_narrow(line, "at \xE9 "), u"("), Point{12, -3});
  append_string(line, u")");
  EXPECT_EQ(line, u"at \u00E9 (12 -3)");

  std::string narrow = "p ";
  // The point is added after the existing text, not written over it.
  EXPECT_TRUE(format_point(narrow, Point{0, 7}));
  EXPECT_EQ(narrow, "p 0 7");
}

TEST(Text, Conversions) {
  std::u16string wide = u"keep";
  // Empty input is a success that clears the target; the old "keep" must not survive.
  EXPECT_TRUE(ansi_to_wide("", 0, wide));
  EXPECT_TRUE(wide.empty());
  std::string narrow = "keep";
  EXPECT_TRUE(wide_to_ansi(u"", 0, narrow));
  EXPECT_TRUE(narrow.empty());

  // Byte 0x80 is the euro sign in Windows-1252, whereas in Latin-1 it would be a control
  // character.
  EXPECT_TRUE(narrow_string_to_wide("caf\xE9 \x80", wide));
  EXPECT_EQ(wide, u"caf\u00E9 \u20AC");
  // The Cyrillic letter has no byte in that code page: it becomes '?', and the call still reports
  // success.
  EXPECT_TRUE(wide_string_to_narrow(u"\u20AC\u0416", narrow));
  EXPECT_EQ(narrow, "\x80?");

  const char* source = "abc";
  // Returns where reading stopped and replaces the earlier content of the target.
  EXPECT_EQ(narrow_to_wide(wide, source, source + 2), source + 2);
  EXPECT_EQ(wide, u"ab");
  EXPECT_EQ(wide_range(u"abc").size(), 3u);
  EXPECT_EQ(narrow_range("abcd").size(), 4u);
}

TEST(Text, TokensAndSplitting) {
  std::u16string text = u"key value";
  std::u16string token = u"old";
  // The token ends before the space, which is left unread; skip_spaces then moves from 3 to 4, the
  // start of the next word.
  const char16_t* end = read_token(token, text.data(), text.data() + text.size());
  EXPECT_EQ(token, u"key");
  EXPECT_EQ(end, text.data() + 3);
  EXPECT_EQ(skip_spaces(end, text.data() + text.size()), text.data() + 4);
  std::u16string whole = u"alone";
  // With no space to stop at, the token runs to the end of the text.
  EXPECT_EQ(read_token(token, whole.data(), whole.data() + whole.size()), whole.data() + whole.size());
  EXPECT_EQ(token, u"alone");

  using Pieces = std::vector<std::u16string>;
  // Empty pieces are kept at the front and in the middle, but a separator at the very end opens no
  // further piece: "a," gives one piece, "," gives one empty piece and empty text gives none.
  struct Case {
    std::u16string text;
    Pieces pieces;
  } cases[] = {
      {u"cplmain.cpl,4,0", {u"cplmain.cpl", u"4", u"0"}},
      {u"cplmain.cpl,3", {u"cplmain.cpl", u"3"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a"}},
      {u",a", {u"", u"a"}},
      {u"", {}},
      {u",", {u""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(split_string(c.text, u','), c.pieces) << std::string(c.text.begin(), c.text.end());
}

}  // namespace
