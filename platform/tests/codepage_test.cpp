/*
 * Checks the conversions between bytes and UTF-16 and the mapping between upper and lower case.
 * The two helpers call each conversion twice, once for the length and once to fill a buffer of
 * just that size, so a test that uses them also checks that both calls agree. They serve in turn
 * as the measure for the utf functions. Replacement characters, counts and error codes are tested
 * by calling the functions directly.
 */
#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kernel/utf.h"

namespace {

// The length is passed, so no terminator is needed or counted. Empty input is a count of zero, for
// which both calls return 0, and the result is empty.
std::u16string to_wide(UINT code_page, const std::string& bytes) {
  int n = MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(n, MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
  return out;
}

// The default character stays null because CP_UTF8 refuses one, as CountsAndErrors shows.
std::string to_narrow(UINT code_page, const std::u16string& text) {
  int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(n, WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                                   nullptr));
  return out;
}

TEST(CodePage, AnsiEveryByteRoundTrips) {
  std::string all;
  // Starts at 1, so the zero byte is left out and 255 bytes are converted.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::u16string wide = to_wide(CP_ACP, all);
  // Each byte must give exactly one UTF-16 unit.
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(to_narrow(CP_ACP, wide), all);
}

TEST(CodePage, AnsiMapsTheHighBlock) {
  // 0x80, 0x92 and 0x9F stand for characters with quite different numbers. 0x81, 0x8D, 0x8F, 0x90
  // and 0x9D have no character of their own in this code page and keep their value, as do 0x41 and
  // the cases from 0xA0 up.
  struct Case {
    unsigned char byte;
    char16_t wide;
  } cases[] = {
      {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
      {0x9D, 0x009D}, {0x92, 0x2019}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const Case& c : cases) {
    std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(to_wide(CP_ACP, byte), std::u16string(1, c.wide)) << int(c.byte);
    EXPECT_EQ(to_narrow(CP_ACP, std::u16string(1, c.wide)), byte) << int(c.byte);
  }
}

TEST(CodePage, AnsiUnmappableBecomesQuestionMark) {
  // U+0080 and U+009F have no byte: their bytes hold the euro sign and Y with diaeresis.
  std::u16string text = u"a\u0080\u009F\u0416\U0001F600b";
  BOOL used = FALSE;
  char out[16] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, 16, nullptr, &used);
  // Four question marks for five units: the last character is a surrogate pair and is replaced as
  // one.
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a????b");
  EXPECT_TRUE(used);
  // A default character given by the caller takes the place of the question mark.
  n = WideCharToMultiByte(CP_ACP, 0, u"x\u0416", 2, out, 16, "#", &used);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "x#");
}

TEST(CodePage, Utf8RoundTripAndInvalidInput) {
  // One character each of one, two, three and four bytes in UTF-8; the last is a surrogate pair in
  // UTF-16.
  std::u16string text = u"A\u00E9\u20AC\U0001F600";
  std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(to_narrow(CP_UTF8, text), utf8);
  EXPECT_EQ(to_wide(CP_UTF8, utf8), text);
  // A truncated sequence, an overlong form and a lone continuation byte.
  EXPECT_EQ(to_wide(CP_UTF8,
                    "a\xE2\x82"
                    "b\xC0\xAF\x80"),
            u"a\uFFFDb\uFFFD\uFFFD");
  char16_t out[8];
  // Cleared first, so that the error read below must come from this call.
  SetLastError(0);
  // With this flag a broken byte fails the whole call instead of turning into U+FFFD.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2, out, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // A lone surrogate has no UTF-8 form, so it becomes U+FFFD, whose bytes are EF BF BD.
  EXPECT_EQ(to_narrow(CP_UTF8, std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// The host-name conversions write in place; they must give what the code page conversions
// give, for every mix of ASCII, wider characters, pairs, lone surrogates and broken bytes,
// short texts and long ones, and a reused target must hold only the new text.
TEST(CodePage, HostNameConversionsAgreeWithTheCodePage) {
  // The fixed seed makes each run test the same texts, so a failure can be repeated.
  std::mt19937 random(36);
  // 0x7F, 0x80, 0x7FF and 0x800 lie on either side of the steps from one to two and from two to
  // three bytes. The high and low surrogates meet as pairs or stand alone by chance.
  const char16_t units[] = {u'a',  u'Z',   u'.',   0x7F,   0x80,   0xE9,   0x7FF,
                            0x800, 0x20AC, 0xFFFD, 0xD83D, 0xDE00, 0xDBFF, 0xDC00};
  // ASCII, lead and continuation bytes, and 0xC0 and 0xF8, which no valid UTF-8 contains. Their
  // random order yields whole, cut and overlong sequences.
  const char bytes[] = {'a',    '.',    '\x7F', '\x80', '\xBF', '\xC0', '\xC3',
                        '\xA9', '\xE2', '\x82', '\xAC', '\xF0', '\x9F', '\xF8'};
  std::string reused = "left over from before";
  for (int round = 0; round < 400; ++round) {
    // Rounds 0, 50 and so on up to 350 use 600 units, the others 0 to 23, so the empty text can
    // occur as well.
    const size_t length = round % 50 == 0 ? size_t{600} : size_t{random() % 24};
    std::u16string text;
    std::string narrow;
    for (size_t i = 0; i < length; ++i) {
      text += units[random() % std::size(units)];
      narrow += bytes[random() % std::size(bytes)];
    }
    const std::string expected = to_narrow(CP_UTF8, text);
    EXPECT_EQ(utf::to_utf8(text), expected);
    utf::to_utf8(text, reused);
    EXPECT_EQ(reused, expected);
    EXPECT_EQ(utf::from_utf8(narrow), to_wide(CP_UTF8, narrow));
    // Unlike narrow, expected is well-formed, because to_narrow has replaced the lone surrogates.
    EXPECT_EQ(utf::from_utf8(expected), to_wide(CP_UTF8, expected));
  }
}

TEST(CodePage, CountsAndErrors) {
  char16_t wide[8];
  char narrow[8];
  // -1 takes the text up to and including its terminator.
  EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "abc", -1, nullptr, 0));
  EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "abc", -1, wide, 8));
  EXPECT_EQ(std::u16string(wide), u"abc");
  EXPECT_EQ(4, WideCharToMultiByte(CP_ACP, 0, u"abc", -1, narrow, 8, nullptr, nullptr));
  EXPECT_EQ(std::string(narrow), "abc");
  // A null target of size 0 asks only for the size needed: the euro sign takes three bytes.
  EXPECT_EQ(3, WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, nullptr, 0, nullptr, nullptr));

  // The short buffers lack just one place: two for the three characters of "abc", and two bytes
  // for the three of the euro sign.
  struct Case {
    const char* name;
    int result;
    DWORD error;
  } cases[] = {
      {"short buffer", MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 2), ERROR_INSUFFICIENT_BUFFER},
      {"short narrow buffer", WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, narrow, 2, nullptr, nullptr),
       ERROR_INSUFFICIENT_BUFFER},
      {"zero count", MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 8), ERROR_INVALID_PARAMETER},
      {"null source", MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 8), ERROR_INVALID_PARAMETER},
      {"null target", MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 8), ERROR_INVALID_PARAMETER},
      {"bad count", WideCharToMultiByte(CP_ACP, 0, u"abc", -2, narrow, 8, nullptr, nullptr), ERROR_INVALID_PARAMETER},
      {"unknown code page", MultiByteToWideChar(437, 0, "abc", 3, wide, 8), ERROR_INVALID_PARAMETER},
      {"default char in UTF-8", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, "?", nullptr),
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.name;
  // The error code is read straight after its call, before another call can replace it.
  SetLastError(0);
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, u"abc", 0, narrow, 8, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, CaseMapping) {
  // The third row pairs letters whose distance varies, such as U+0178 with U+00FF. The last row
  // must stay as it is: U+00D7 and U+00F7 are 0x20 apart like the letter pairs around them but are
  // signs, and U+00DF has no single capital here.
  struct Case {
    std::u16string upper;
    std::u16string lower;
  } cases[] = {
      {u"HALVANE.EXE", u"halvane.exe"},
      {u"\u00C0\u00C9\u00D6\u00D8\u00DE", u"\u00E0\u00E9\u00F6\u00F8\u00FE"},
      {u"\u0178\u0160\u0152\u017D\u0100\u0139", u"\u00FF\u0161\u0153\u017E\u0101\u013A"},
      {u"\u0391\u03A3\u03A9\u0386", u"\u03B1\u03C3\u03C9\u03AC"},
      {u"\u0410\u042F\u0401", u"\u0430\u044F\u0451"},
      {u"1 + 2 = \u00D7\u00F7\u00DF", u"1 + 2 = \u00D7\u00F7\u00DF"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.upper;
    // The call changes the text in place and returns the number of characters it handled.
    EXPECT_EQ(CharLowerBuffW(text.data(), static_cast<DWORD>(text.size())), text.size());
    EXPECT_EQ(text, c.lower);
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    EXPECT_EQ(text, c.upper);
  }
  // The count limits the change: with 2, the C stays a capital.
  std::u16string partial = u"ABC";
  CharLowerBuffW(partial.data(), 2);
  EXPECT_EQ(partial, u"abC");
}

}  // namespace
