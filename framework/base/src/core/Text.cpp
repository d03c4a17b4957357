/*
 * Converts numbers, booleans and points to text, parses integers and booleans back, and moves
 * strings between UTF-16 and the system ANSI code page. Numbers are formatted as narrow text first
 * and widened where a wide result is wanted. The parsers take a first/last range and return where
 * they stopped, or null on failure; text_to_int and text_to_bool reduce that to a bool.
 */
#include <base/core/Text.h>

#include <platform/kernel.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

bool is_space(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool ansi_to_wide(const char* bytes, int count, std::u16string& target) {
  // MultiByteToWideChar reports a zero count as an error, so empty input is answered here.
  if (count == 0) {
    target.clear();
    return true;
  }
  // The API takes -1 to mean null-terminated input, so negative counts must not reach it.
  if (count < 0) return false;
  // Converting into a local buffer leaves target untouched when the call fails.
  std::u16string buffer(static_cast<size_t>(count), u'\0');
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, count, buffer.data(), count) == 0) return false;
  target = std::move(buffer);
  return true;
}

bool wide_to_ansi(const char16_t* chars, int count, std::string& target) {
  if (count == 0) {
    target.clear();
    return true;
  }
  if (count < 0) return false;
  std::string buffer(static_cast<size_t>(count), '\0');
  if (WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, chars, count, buffer.data(), count, nullptr, nullptr) == 0)
    return false;
  target = std::move(buffer);
  return true;
}

const char* narrow_to_wide(std::u16string& target, const char* first, const char* last) {
  return ansi_to_wide(first, static_cast<int>(last - first), target) ? last : nullptr;
}

const char16_t* wide_to_narrow(std::string& target, const char16_t* first, const char16_t* last) {
  return wide_to_ansi(first, static_cast<int>(last - first), target) ? last : nullptr;
}

bool narrow_string_to_wide(const std::string& text, std::u16string& target) {
  return ansi_to_wide(text.data(), static_cast<int>(text.size()), target);
}

bool wide_string_to_narrow(const std::u16string& text, std::string& target) {
  return wide_to_ansi(text.data(), static_cast<int>(text.size()), target);
}

const char* assign_narrow(std::string& target, const char* first, const char* last) {
  target.assign(first, last);
  return last;
}

const char16_t* parse_string(std::u16string& target, const char16_t* first, const char16_t* last) {
  target.assign(first, last);
  return last;
}

// A string view cannot be built from a null pointer, so null becomes an empty view.
std::u16string_view wide_range(const char16_t* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

std::string_view narrow_range(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Order matters: bool_to_text takes the first row with the wanted value, giving "true" or "false",
// while parse_bool accepts any spelling listed. The row with null narrow text ends both loops and
// must stay last.
const BoolText kBoolTexts[] = {
    {1, "true", nullptr},  {0, "false", nullptr}, {1, "True", nullptr}, {0, "False", nullptr}, {1, "TRUE", nullptr},
    {0, "FALSE", nullptr}, {1, "1", nullptr},     {0, "0", nullptr},    {0, nullptr, nullptr},
};

namespace {

// Must not be given the closing row: it has neither text, and a std::string cannot be built from
// null.
std::u16string row_text(const BoolText& row) {
  if (row.wide) return std::u16string(row.wide);
  std::u16string wide;
  narrow_string_to_wide(row.narrow, wide);
  return wide;
}

template <typename T>
std::string format(const char* pattern, T value) {
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, pattern, value);
  if (n < 0) return std::string();
  // The returned length leaves out the terminator, so 511 characters still fit the buffer and 512
  // do not.
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  // Only "%f" of a huge double gets here.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), pattern, value);
  // Drops the extra character that made room for the terminator.
  big.resize(static_cast<size_t>(n));
  return big;
}

}  // namespace

std::string format_int(int value) { return format("%d", value); }

std::string format_long(long value) { return format("%ld", value); }

std::string format_double(double value) { return format("%f", value); }

bool int_to_text(int value, std::u16string& target) {
  std::string text = format_int(value);
  return narrow_to_wide(target, text.data(), text.data() + text.size()) != nullptr;
}

// Digits and the minus sign are ASCII, so each char can be widened directly without a code page.
std::u16string decimal_text(int64_t value) {
  const std::string text = format("%lld", static_cast<long long>(value));
  return std::u16string(text.begin(), text.end());
}

bool bool_to_text(bool value, std::u16string& target) {
  for (const BoolText* row = kBoolTexts; row->narrow; ++row) {
    if ((row->value != 0) == value) {
      target = row_text(*row);
      return true;
    }
  }
  return false;
}

// Appends rather than replaces: {3, -4} adds "3 -4" to what target already holds.
bool format_point(std::string& target, Point point) {
  append_int(target, point.x);
  append_narrow(target, " ");
  append_int(target, point.y);
  return true;
}

// Skips leading spaces, accepts one sign and stops at the first non-digit, so "12abc" gives 12 and
// a pointer to "a". Input that ends before a digit or other character is found leaves target
// alone; a wrong character or an overflow sets it to 0. All of these return null.
const char16_t* parse_int(int& target, const char16_t* first, const char16_t* last) {
  if (!first || first == last) return nullptr;
  const char16_t* p = skip_spaces(first, last);
  if (p == last) return nullptr;
  char16_t sign = *p;
  if (sign == u'-' || sign == u'+') {
    ++p;
    if (p == last) return nullptr;
  }
  if (!is_digit(*p)) {
    target = 0;
    return nullptr;
  }
  // Accumulate the magnitude; one beyond INT32_MAX is allowed only for a negative number.
  const int64_t limit = sign == u'-' ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
  int64_t value = 0;
  for (; p != last && is_digit(*p); ++p) {
    value = value * 10 + (*p - u'0');
    // Checking after each digit keeps the 64-bit value from overflowing. "-2147483648" just
    // reaches its limit and passes, while "2147483648" is one above the positive limit and fails.
    if (value > limit) {
      target = 0;
      return nullptr;
    }
  }
  target = static_cast<int>(sign == u'-' ? -value : value);
  return p;
}

// The whole range must equal a table entry, case included, so " true" and "tRUE" fail and leave
// target unchanged.
const char16_t* parse_bool(bool& target, const char16_t* first, const char16_t* last) {
  std::u16string_view text(first, static_cast<size_t>(last - first));
  for (const BoolText* row = kBoolTexts; row->narrow; ++row) {
    if (row_text(*row) == text) {
      target = row->value != 0;
      return last;
    }
  }
  return nullptr;
}

TextCursor& cursor_parse_int(TextCursor& cursor, int& target) {
  // A null current marks an earlier failure and is kept, so later calls in a chain do nothing.
  if (cursor.current) cursor.current = parse_int(target, cursor.current, cursor.end);
  return cursor;
}

// The returned cursor points into text, which must therefore outlive it and stay unmodified.
TextCursor string_to_int(const std::u16string& text, int& target) {
  TextCursor cursor{text.data(), text.data() + text.size()};
  cursor_parse_int(cursor, target);
  return cursor;
}

bool text_to_string(const std::u16string& text, std::u16string& target) {
  target = text;
  return true;
}

// Succeeds even if other characters follow the number; string_to_int shows where parsing stopped.
bool text_to_int(const std::u16string& text, int& target) {
  return parse_int(target, text.data(), text.data() + text.size()) != nullptr;
}

bool text_to_bool(const std::u16string& text, bool& target) {
  return parse_bool(target, text.data(), text.data() + text.size()) != nullptr;
}

const char16_t* skip_spaces(const char16_t* first, const char16_t* last) {
  while (first != last && is_space(*first)) ++first;
  return first;
}

// Leading spaces are not skipped, so starting on one yields an empty token; call skip_spaces
// first. The result points at the space that ended the token, or at last.
const char16_t* read_token(std::u16string& target, const char16_t* first, const char16_t* last) {
  target.clear();
  const char16_t* p = first;
  while (p != last && !is_space(*p)) ++p;
  target.append(first, p);
  return p;
}

// Empty pieces are kept between separators but not at the end: "a,,b," split at a comma gives "a",
// "" and "b", and empty text gives no pieces.
std::vector<std::u16string> split_string(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::u16string& append_text(std::u16string& target, const char16_t* text) {
  if (text) target += text;
  return target;
}

std::u16string& append_string(std::u16string& target, std::u16string text) {
  target += text;
  return target;
}

std::u16string& append_int(std::u16string& target, int value) {
  std::u16string text;
  if (int_to_text(value, text)) target += text;
  return target;
}

std::u16string& append_narrow(std::u16string& target, const char* text) {
  if (!text) return target;
  std::u16string wide;
  if (ansi_to_wide(text, static_cast<int>(std::strlen(text)), wide)) target += wide;
  return target;
}

std::u16string& append_point(std::u16string& target, Point point) {
  std::string text;
  format_point(text, point);
  return append_narrow(target, text.c_str());
}

std::string& append_int(std::string& target, int value) {
  target += format_int(value);
  return target;
}

std::string& append_narrow(std::string& target, const char* text) {
  if (text) target += text;
  return target;
}
