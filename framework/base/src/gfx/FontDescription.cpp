/*
 * Reads a font description from text and orders descriptions so that they can serve as keys of the
 * font cache.
 */
#include <base/gfx/FontDescription.h>

#include <base/core/Text.h>

#include <tuple>

FontDescription::FontDescription(int32_t scale) : scale(scale) {}

// Expects size, bold, italic, underline and face, in that order. Fields read before a failure keep
// their new values.
bool FontDescription::parse(const char16_t* first, const char16_t* last) {
  int value = size;
  const char16_t* p = parse_int(value, first, last);
  size = value;
  if (!p) return false;
  for (uint8_t* flag : {&bold, &italic, &underline}) {
    int read = 0;
    p = parse_int(read, p, last);
    if (!p) return false;
    *flag = read != 0;
  }
  p = skip_spaces(p, last);
  // Takes all that remains, so a face name may contain spaces.
  face.assign(p, last);
  return true;
}

bool FontDescription::less(const FontDescription& other) const {
  // A field left out here would let two different fonts share one cache entry.
  return std::tie(scale, magnify, reduce, size, bold, italic, underline, face) <
         std::tie(other.scale, other.magnify, other.reduce, other.size, other.bold, other.italic, other.underline,
                  other.face);
}
