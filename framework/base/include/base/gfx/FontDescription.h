// What a skin says about a font: the key of the font cache.
#pragma once

#include <cstdint>
#include <string>

struct FontDescription {
  int32_t size = 12;  // points, as the skin writes it
  int32_t scale = 1;  // the skin scale, 1 or 2
  // A further enlargement, magnify / reduce in lowest terms (1 / 1 for none): a font drawn with a
  // picture that is scaled between the skin's scales, as a gauge's label is at 131 dots per inch.
  int32_t magnify = 1;
  int32_t reduce = 1;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  std::u16string face = u"Tahoma";

  explicit FontDescription(int32_t scale);

  // Reads "size bold italic underline face" from the start of [first, last). A number that is
  // missing ends the parse with false; what was read before it stays. The face is the rest of
  // the text after the white space that follows the underline flag, blanks and all.
  bool parse(const char16_t* first, const char16_t* last);

  // Scale, enlargement, size, bold, italic, underline, then face by UTF-16 code units.
  bool less(const FontDescription& other) const;

  struct Less {
    bool operator()(const FontDescription& a, const FontDescription& b) const { return a.less(b); }
  };
};
