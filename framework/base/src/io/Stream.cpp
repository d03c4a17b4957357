/*
 * Reads text and little-endian integers from an InputStream, starting at its current position. A
 * leading FF FE mark decides the form of text: marked bytes become UTF-16 units, other bytes stay
 * narrow, and read_wide_text converts those so that its callers see one form.
 */
#include <base/io/Stream.h>

#include <base/core/Text.h>

#include <algorithm>

StreamBase::~StreamBase() = default;

// Returns 1 only when wide was filled. A 0 means narrow was filled or the read came up short, in
// which case both outputs keep their old contents.
int read_text(InputStream& stream, std::string& narrow, std::u16string& wide, int32_t limit) {
  int64_t available = int64_t(stream.size()) - stream.position();
  int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(limit, available)));

  // An odd count or fewer than two bytes cannot be a mark followed by whole units.
  if (n % 2 != 0 || n < 2) {
    std::string bytes(static_cast<size_t>(n), '\0');
    if (stream.read(bytes.data(), n) != n) return 0;
    narrow = std::move(bytes);
    return 0;
  }
  // One read for the mark and the rest: short files (shortcuts) are read by the hundred.
  std::string bytes(static_cast<size_t>(n), '\0');
  if (stream.read(bytes.data(), n) != n) return 0;
  if (static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // The mark takes one unit: FF FE 41 00 42 00 is 6 bytes, so 6 / 2 - 1 = 2 units.
    std::u16string text(bytes.size() / 2 - 1, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i + 2]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 3]) << 8));
    wide = std::move(text);
    return 1;
  }
  narrow = std::move(bytes);
  return 0;
}

std::u16string read_wide_text(InputStream& stream, int32_t limit) {
  std::string narrow;
  std::u16string wide;
  if (read_text(stream, narrow, wide, limit) == 1) return wide;
  std::u16string converted;
  if (!narrow_string_to_wide(narrow, converted)) return std::u16string();
  return converted;
}

// A short read gives 0, which the caller cannot tell from a stored zero.
uint32_t read_u32(InputStream& stream) {
  unsigned char bytes[4];
  if (stream.read(bytes, 4) != 4) return 0;
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

uint16_t read_u16(InputStream& stream) {
  unsigned char bytes[2];
  if (stream.read(bytes, 2) != 2) return 0;
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
