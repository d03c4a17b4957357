#include "kernel/utf.h"

namespace utf {

std::string to_utf8(std::u16string_view text) {
  std::string out;
  to_utf8(text, out);
  // A long text that was not ASCII leaves the room it did not need.
  if (text.size() > 256 && out.capacity() > 2 * out.size()) out.shrink_to_fit();
  return out;
}

void to_utf8(std::u16string_view text, std::string& out) {
  // ASCII, the usual text, is one byte per unit: copied as it is, without room for more.
  size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  if (ascii == text.size()) {
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
    return;
  }
  // At most three bytes per unit (a surrogate pair gives four for two); written in place, since
  // host names and saved files are converted a great many times.
  out.resize(text.size() * 3);
  char* o = out.data();
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

// Decodes one UTF-8 sequence at text[i]; returns the code point (U+FFFD when invalid)
// and advances i past what it consumed.
uint32_t decode_utf8(const unsigned char* text, size_t count, size_t& i, bool& invalid) {
  unsigned char b = text[i];
  uint32_t c;
  size_t n;
  if (b < 0x80) {
    ++i;
    return b;
  } else if ((b & 0xE0) == 0xC0) {
    c = b & 0x1F, n = 2;
  } else if ((b & 0xF0) == 0xE0) {
    c = b & 0x0F, n = 3;
  } else if ((b & 0xF8) == 0xF0) {
    c = b & 0x07, n = 4;
  } else {
    ++i;
    invalid = true;
    return 0xFFFD;
  }
  size_t k = 1;
  for (; k < n && i + k < count && (text[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (text[i + k] & 0x3F);
  static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (k < n || c < kMinimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    // Skip the lead byte and the continuation bytes that belonged to it.
    i += k;
    invalid = true;
    return 0xFFFD;
  }
  i += n;
  return c;
}

std::u16string from_utf8(std::string_view text) {
  // Never more units than bytes; written in place, ASCII a byte at a time.
  std::u16string out(text.size(), u'\0');
  char16_t* o = out.data();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  bool invalid = false;
  while (i < text.size()) {
    if (bytes[i] < 0x80) {
      *o++ = bytes[i++];
      continue;
    }
    uint32_t c = decode_utf8(bytes, text.size(), i, invalid);
    if (c >= 0x10000) {
      c -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(c);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

void append_code_point(std::u16string& out, uint32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

size_t length(const char16_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace utf
