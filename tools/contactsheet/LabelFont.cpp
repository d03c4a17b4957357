/*
 * Turns UTF-8 text into anti-aliased pixels on a sheet. Opening a font asks fontconfig for a file,
 * loads it with FreeType and keeps the result in face_; drawing decodes the text and renders and
 * blends one glyph after another. Until a font has been opened, drawing does nothing. The new face
 * is stored last, so a failed opening leaves an earlier one in use.
 */
#include "LabelFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace contactsheet {

// Owns both FreeType handles. The face is released before the library it belongs to, and the null
// checks allow for an opening that stopped halfway.
struct LabelFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int pixels = 0;
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Defined here because unique_ptr needs the complete Face to destroy it, and the header only
// declares that type.
LabelFont::LabelFont() = default;
LabelFont::~LabelFont() = default;

namespace {

// A configuration of its own, destroyed after the look-up: the default one would stay with the
// process to its end.
std::string font_file(bool bold) {
  std::string file;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:bold" : "DejaVu Sans"));
  if (pattern) {
    // Both substitutions must come before the match. The match returns the nearest font installed,
    // which need not be DejaVu Sans.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* name = nullptr;
      // The name points into the match, so it is copied before the match is destroyed.
      if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name)
        file = reinterpret_cast<const char*>(name);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return file;
}

}  // namespace

void LabelFont::open(int pixels, bool bold) {
  auto face = std::make_unique<Face>();
  const std::string file = font_file(bold);
  if (file.empty()) throw tools::SourceError{0, "fontconfig finds no sans-serif face", {}};
  if (FT_Init_FreeType(&face->library) != 0 || FT_New_Face(face->library, file.c_str(), 0, &face->face) != 0 ||
      FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixels)) != 0)
    throw tools::SourceError{0, "FreeType cannot open " + file, {}};
  face->pixels = pixels;
  face_ = std::move(face);
}

void LabelFont::draw(SheetImage& image, const Rect& box, const std::string& text, uint32_t colour) const {
  if (!face_) return;
  FT_Face face = face_->face;
  // FreeType's metrics are in 64ths of a pixel: 832 becomes 13. With a descender of 3, a box at y
  // 10 and 20 high gets its baseline at 10 + 2 + 13 = 25.
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
  const int baseline = box.y + (box.height - ascender - descender) / 2 + ascender;
  int pen = box.x + 2;
  const int right = box.x + box.width, bottom = box.y + box.height;
  for (char32_t code : decode_utf8(text)) {
    if (pen >= right) break;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = baseline - glyph->bitmap_top + static_cast<int>(row);
        if (y < box.y || y >= bottom) continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
          const int x = pen + glyph->bitmap_left + static_cast<int>(column);
          if (x < box.x || x >= right) continue;
          // The grey value serves as the cover. Rows are pitch bytes apart, which can be more than
          // the glyph's width.
          image.blend(x, y, colour, bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column]);
        }
      }
    }
    pen += static_cast<int>(glyph->advance.x >> 6);
  }
}

std::u32string decode_utf8(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // Zero marks a byte that cannot start a sequence, such as a stray continuation byte.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool good = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int k = 1; good && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      good = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // The shortest form only, and no surrogates or values beyond Unicode.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the least value 0x80 for two bytes, and is refused.
    good = good && code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    out.push_back(good ? code : U'\uFFFD');
    // A bad sequence advances one byte, so the bytes E2 82 41 give two U+FFFD and then "A".
    i += good ? static_cast<size_t>(length) : 1;
  }
  return out;
}

}  // namespace contactsheet
