// Character classes, code-page conversions, number formatting, parsing and appending.
#pragma once

#include <base/core/Point.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Character classes of our own: '0'-'9', and tab to carriage return plus the blank.
bool is_space(char16_t c);
bool is_digit(char16_t c);

// Conversions through the ANSI code page. Targets change only on success.
bool ansi_to_wide(const char* bytes, int count, std::u16string& target);
bool wide_to_ansi(const char16_t* chars, int count, std::string& target);
const char* narrow_to_wide(std::u16string& target, const char* first, const char* last);
const char16_t* wide_to_narrow(std::string& target, const char16_t* first, const char16_t* last);
bool narrow_string_to_wide(const std::string& text, std::u16string& target);
bool wide_string_to_narrow(const std::u16string& text, std::string& target);
const char* assign_narrow(std::string& target, const char* first, const char* last);
const char16_t* parse_string(std::u16string& target, const char16_t* first, const char16_t* last);

// Counted views of zero-terminated C strings.
std::u16string_view wide_range(const char16_t* text);
std::string_view narrow_range(const char* text);

// One row of the boolean text table; the table ends with a row whose narrow text is null.
struct BoolText {
  unsigned char value;
  const char* narrow;
  const char16_t* wide;  // used instead of `narrow` when present
};
extern const BoolText kBoolTexts[];

// Numbers as narrow text by the C formats "%d", "%ld" and "%f".
std::string format_int(int value);
std::string format_long(long value);
std::string format_double(double value);
bool int_to_text(int value, std::u16string& target);
// Any 64-bit number as wide decimal text, a '-' before a negative one.
std::u16string decimal_text(int64_t value);
bool bool_to_text(bool value, std::u16string& target);
// Appends "x y".
bool format_point(std::string& target, Point point);

// A parse position; a null current pointer means an earlier parse failed, and every
// later parse on the cursor then does nothing.
struct TextCursor {
  const char16_t* current = nullptr;
  const char16_t* end = nullptr;
};

// Parses an optionally signed decimal after leading white space. Returns the position after
// the last digit, or null. When no digit follows, or the number does not fit 32 bits, the
// target receives 0.
const char16_t* parse_int(int& target, const char16_t* first, const char16_t* last);
// The whole range must equal one of the boolean texts; the target changes only on a match.
const char16_t* parse_bool(bool& target, const char16_t* first, const char16_t* last);
TextCursor& cursor_parse_int(TextCursor& cursor, int& target);
TextCursor string_to_int(const std::u16string& text, int& target);
bool text_to_string(const std::u16string& text, std::u16string& target);
bool text_to_int(const std::u16string& text, int& target);
bool text_to_bool(const std::u16string& text, bool& target);

const char16_t* skip_spaces(const char16_t* first, const char16_t* last);
// Replaces the target with the characters up to the first white space; returns that position.
const char16_t* read_token(std::u16string& target, const char16_t* first, const char16_t* last);
// Pieces between separators, empty ones included, except an empty last piece.
std::vector<std::u16string> split_string(const std::u16string& text, char16_t separator);

// Appending operations return the string they appended to, so calls chain.
std::u16string& append_text(std::u16string& target, const char16_t* text);
std::u16string& append_string(std::u16string& target, std::u16string text);
std::u16string& append_int(std::u16string& target, int value);
std::u16string& append_narrow(std::u16string& target, const char* text);
std::u16string& append_point(std::u16string& target, Point point);
std::string& append_int(std::string& target, int value);
std::string& append_narrow(std::string& target, const char* text);
