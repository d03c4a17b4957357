#include "files/host_name.h"

#include <cstdint>
#include <vector>

#include "kernel/utf.h"

namespace device {
namespace {

bool is_high(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// The units that stand for single bytes.
bool is_byte_unit(uint32_t u) { return u >= 0xDC80 && u <= 0xDCFF; }
char16_t byte_unit(unsigned char b) { return static_cast<char16_t>(0xDC00 + b); }

// One piece of a host name: a character in UTF-8, a surrogate's three bytes, or a lone byte.
struct Piece {
  enum class Kind : uint8_t { character, surrogate, byte } kind;
  uint8_t length;
  uint32_t value;         // the code point, the surrogate or the byte
  bool as_bytes = false;  // a surrogate's three bytes read as bytes
};

Piece piece_at(const unsigned char* s, size_t count, size_t i) {
  const unsigned char b = s[i];
  const Piece lone{Piece::Kind::byte, 1, b};
  if (b < 0x80) return Piece{Piece::Kind::character, 1, b};
  size_t n;
  uint32_t c;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, c = b & 0x07;
  } else {
    return lone;
  }
  if (count - i < n) return lone;
  for (size_t k = 1; k < n; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return lone;
    c = c << 6 | (s[i + k] & 0x3F);
  }
  static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kShortest[n] || c > 0x10FFFF) return lone;
  if (c >= 0xD800 && c <= 0xDFFF) return is_byte_unit(c) ? lone : Piece{Piece::Kind::surrogate, 3, c};
  return Piece{Piece::Kind::character, static_cast<uint8_t>(n), c};
}

}  // namespace

std::u16string device_text(std::string_view host_name) {
  const auto* s = reinterpret_cast<const unsigned char*>(host_name.data());
  const size_t count = host_name.size();
  size_t ascii = 0;
  while (ascii < count && s[ascii] < 0x80) ++ascii;
  if (ascii == count) return std::u16string(host_name.begin(), host_name.end());
  std::vector<Piece> pieces;
  pieces.reserve(count);
  for (size_t i = 0; i < count; i += pieces.back().length) pieces.push_back(piece_at(s, count, i));
  // From the end, since a surrogate read as bytes starts with a low unit itself: a high
  // surrogate followed by a low unit would read as a pair, and is bytes instead.
  bool low_follows = false;
  for (size_t k = pieces.size(); k-- > 0;) {
    Piece& p = pieces[k];
    p.as_bytes = p.kind == Piece::Kind::surrogate && is_high(p.value) && low_follows;
    low_follows = p.kind == Piece::Kind::byte || p.as_bytes || (p.kind == Piece::Kind::surrogate && is_low(p.value));
  }
  std::u16string text;
  text.reserve(count);
  size_t at = 0;
  for (const Piece& p : pieces) {
    if (p.as_bytes) {
      for (size_t b = 0; b < p.length; ++b) text += byte_unit(s[at + b]);
    } else if (p.kind == Piece::Kind::byte) {
      text += byte_unit(static_cast<unsigned char>(p.value));
    } else {
      utf::append_code_point(text, p.value);
    }
    at += p.length;
  }
  return text;
}

std::optional<std::string> host_name(std::u16string_view text) {
  size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  if (ascii == text.size()) return std::string(text.begin(), text.end());
  std::string out;
  out.reserve(text.size() * 3);
  bool unpaired = false;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (is_high(c) && i + 1 < text.size() && is_low(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (is_byte_unit(c)) {
      out += static_cast<char>(c & 0xFF);
      unpaired = true;
      continue;
    } else if (is_high(c) || is_low(c)) {
      unpaired = true;  // its three bytes, as any other unit of the plane
    }
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  // UTF-8 of valid UTF-16 always reads back; with unpaired units, bytes may join up.
  if (unpaired && device_text(out) != text) return std::nullopt;
  return out;
}

}  // namespace device
