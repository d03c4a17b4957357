// Code pages: the ANSI code page (Windows-1252) and UTF-8, and case mapping of wide text.
#include <platform/kernel.h>

#include "kernel/utf.h"

#include <cstring>

namespace {

// Windows-1252 bytes 0x80-0x9F; every other byte is its own code point. The five bytes
// that the code page leaves undefined map to the C1 control of the same value, as the
// device does, so they survive a round trip.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

struct AnsiTables {
  char16_t to_wide[256];
  // Byte for code points below 0x100; 0 marks "not in the code page" (byte 0 is U+0000 itself).
  unsigned char from_low[256];
};

constexpr AnsiTables make_tables() {
  AnsiTables t{};
  for (int b = 0; b < 256; ++b)
    t.to_wide[b] = (b >= 0x80 && b < 0xA0) ? kHighBlock[b - 0x80] : static_cast<char16_t>(b);
  for (int b = 0; b < 256; ++b)
    if (t.to_wide[b] < 0x100) t.from_low[t.to_wide[b]] = static_cast<unsigned char>(b);
  return t;
}

constexpr AnsiTables kAnsi = make_tables();

// The byte of a code point, or -1 when Windows-1252 has none.
int ansi_byte(char16_t c) {
  if (c < 0x100) {
    if (c == 0) return 0;
    return kAnsi.from_low[c] != 0 ? kAnsi.from_low[c] : -1;
  }
  for (int i = 0; i < 32; ++i)
    if (kHighBlock[i] == c) return 0x80 + i;
  return -1;
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_count, LPWSTR target, int target_count) {
  if (code_page != CP_ACP && code_page != CP_UTF8) return fail(ERROR_INVALID_PARAMETER);
  if (!source || source_count == 0 || source_count < -1 || target_count < 0 || (!target && target_count != 0) ||
      (target && static_cast<const void*>(target) == static_cast<const void*>(source)))
    return fail(ERROR_INVALID_PARAMETER);
  size_t count = source_count == -1 ? std::strlen(source) + 1 : static_cast<size_t>(source_count);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(source);

  size_t written = 0;
  auto put = [&](char16_t c) -> bool {
    if (target_count != 0) {
      if (written >= static_cast<size_t>(target_count)) return false;
      target[written] = c;
    }
    ++written;
    return true;
  };

  if (code_page == CP_ACP) {
    for (size_t i = 0; i < count; ++i)
      if (!put(kAnsi.to_wide[bytes[i]])) return fail(ERROR_INSUFFICIENT_BUFFER);
  } else {
    size_t i = 0;
    while (i < count) {
      bool invalid = false;
      uint32_t c = utf::decode_utf8(bytes, count, i, invalid);
      if (invalid && (flags & MB_ERR_INVALID_CHARS)) return fail(ERROR_NO_UNICODE_TRANSLATION);
      bool ok;
      if (c >= 0x10000) {
        c -= 0x10000;
        ok = put(static_cast<char16_t>(0xD800 + (c >> 10))) && put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      } else {
        ok = put(static_cast<char16_t>(c));
      }
      if (!ok) return fail(ERROR_INSUFFICIENT_BUFFER);
    }
  }
  if (written > 0x7FFFFFFF) return fail(ERROR_INVALID_PARAMETER);
  return static_cast<int>(written);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_count, LPSTR target, int target_count,
                        LPCSTR default_char, BOOL* used_default) {
  (void)flags;
  if (code_page != CP_ACP && code_page != CP_UTF8) return fail(ERROR_INVALID_PARAMETER);
  if (!source || source_count == 0 || source_count < -1 || target_count < 0 || (!target && target_count != 0) ||
      (target && static_cast<const void*>(target) == static_cast<const void*>(source)))
    return fail(ERROR_INVALID_PARAMETER);
  // UTF-8 can represent everything, so a default character makes no sense there.
  if (code_page == CP_UTF8 && (default_char || used_default)) return fail(ERROR_INVALID_PARAMETER);
  size_t count = 0;
  if (source_count == -1) {
    while (source[count]) ++count;
    ++count;
  } else {
    count = static_cast<size_t>(source_count);
  }

  size_t written = 0;
  auto put = [&](char c) -> bool {
    if (target_count != 0) {
      if (written >= static_cast<size_t>(target_count)) return false;
      target[written] = c;
    }
    ++written;
    return true;
  };

  if (used_default) *used_default = FALSE;
  if (code_page == CP_ACP) {
    char fallback = default_char ? default_char[0] : '?';
    for (size_t i = 0; i < count; ++i) {
      int b = ansi_byte(source[i]);
      if (b < 0) {
        if (used_default) *used_default = TRUE;
        // A surrogate pair is one character and becomes one default character.
        if (is_high_surrogate(source[i]) && i + 1 < count && is_low_surrogate(source[i + 1])) ++i;
      }
      if (!put(b < 0 ? fallback : static_cast<char>(b))) return fail(ERROR_INSUFFICIENT_BUFFER);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      uint32_t c = source[i];
      if (is_high_surrogate(source[i]) && i + 1 < count && is_low_surrogate(source[i + 1])) {
        c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      bool ok;
      if (c < 0x80) {
        ok = put(static_cast<char>(c));
      } else if (c < 0x800) {
        ok = put(static_cast<char>(0xC0 | (c >> 6))) && put(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        ok = put(static_cast<char>(0xE0 | (c >> 12))) && put(static_cast<char>(0x80 | ((c >> 6) & 0x3F))) &&
             put(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        ok = put(static_cast<char>(0xF0 | (c >> 18))) && put(static_cast<char>(0x80 | ((c >> 12) & 0x3F))) &&
             put(static_cast<char>(0x80 | ((c >> 6) & 0x3F))) && put(static_cast<char>(0x80 | (c & 0x3F)));
      }
      if (!ok) return fail(ERROR_INSUFFICIENT_BUFFER);
    }
  }
  if (written > 0x7FFFFFFF) return fail(ERROR_INVALID_PARAMETER);
  return static_cast<int>(written);
}

namespace {

// Case pairs as ranges: upper..upper+length-1 maps to lower..; `step` 2 means the pairs
// alternate (upper at even offsets, lower right after it).
struct CaseRange {
  char16_t upper;
  char16_t lower;
  uint16_t length;
  uint8_t step;
};

constexpr CaseRange kCaseRanges[] = {
    {0x0041, 0x0061, 26, 1},  // Basic Latin
    {0x00C0, 0x00E0, 23, 1},  // Latin-1 up to before the multiplication sign
    {0x00D8, 0x00F8, 7, 1},   // Latin-1 after it, up to before sharp s
    {0x0100, 0x0101, 48, 2},  // Latin Extended-A, 0100-012F
    {0x0132, 0x0133, 6, 2},   // 0132-0137
    {0x0139, 0x013A, 16, 2},  // 0139-0148
    {0x014A, 0x014B, 46, 2},  // 014A-0177
    {0x0179, 0x017A, 6, 2},   // 0179-017E
    {0x0386, 0x03AC, 1, 1},   // Greek with tonos
    {0x0388, 0x03AD, 3, 1},   {0x038C, 0x03CC, 1, 1},  {0x038E, 0x03CD, 2, 1},
    {0x0391, 0x03B1, 17, 1},                            // Greek, before the gap at 03A2
    {0x03A3, 0x03C3, 9, 1},   {0x0400, 0x0450, 16, 1},  // Cyrillic
    {0x0410, 0x0430, 32, 1},  {0x0460, 0x0461, 34, 2}, {0x048A, 0x048B, 54, 2},
    {0x04D0, 0x04D1, 48, 2},  {0x0531, 0x0561, 38, 1},  // Armenian
    {0x1E00, 0x1E01, 150, 2},                           // Latin Extended Additional
    {0x1EA0, 0x1EA1, 96, 2},  {0xFF21, 0xFF41, 26, 1},  // Fullwidth Latin
};

char16_t to_lower_char(char16_t c) {
  // Basic Latin is the first range and the only one below 0x80.
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  if (c == 0x0178) return 0x00FF;
  for (const CaseRange& r : kCaseRanges) {
    if (c < r.upper || c >= r.upper + r.length) continue;
    unsigned offset = c - r.upper;
    if (r.step == 1) return static_cast<char16_t>(r.lower + offset);
    if (offset % 2 == 0) return static_cast<char16_t>(c + 1);
  }
  return c;
}

char16_t to_upper_char(char16_t c) {
  if (c == 0x00FF) return 0x0178;
  if (c == 0x03C2) return 0x03A3;  // final sigma
  for (const CaseRange& r : kCaseRanges) {
    if (r.step == 1) {
      if (c >= r.lower && c < r.lower + r.length) return static_cast<char16_t>(r.upper + (c - r.lower));
    } else if (c >= r.upper && c < r.upper + r.length && (c - r.upper) % 2 == 1) {
      return static_cast<char16_t>(c - 1);
    }
  }
  return c;
}

}  // namespace

DWORD CharLowerBuffW(LPWSTR text, DWORD count) {
  if (!text) return 0;
  for (DWORD i = 0; i < count; ++i) text[i] = to_lower_char(text[i]);
  return count;
}

DWORD CharUpperBuffW(LPWSTR text, DWORD count) {
  if (!text) return 0;
  for (DWORD i = 0; i < count; ++i) text[i] = to_upper_char(text[i]);
  return count;
}
