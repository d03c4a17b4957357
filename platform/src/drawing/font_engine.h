// Fonts inside the drawing code: matching a LOGFONT to an installed font file, rasterising
// glyphs into 8-bit coverage and laying out one line of text.
//
// Rendering is fixed (light automatic hinting, grey-scale coverage, whole-pixel advances, no
// kerning, no embedded bitmaps), whatever the host's font settings say, so the same text
// gives the same pixels on every run. A line's box is as wide as its advances and widened
// where ink would stick out, so text drawn into its measured box is never cut.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drawing/gdi_internal.h"

namespace fonts {

// One glyph as coverage rows, placed relative to the pen on the baseline.
struct Glyph {
  int advance = 0;  // whole pixels
  int left = 0;     // ink's left edge from the pen
  int top = 0;      // ink's top row above the baseline
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width x height, rows packed
};

struct Metrics {
  int ascent = 0;  // baseline below the top of the line
  int descent = 0;
  int height = 0;            // ascent + descent: the height of one line
  int underline_offset = 0;  // first underline row below the baseline
  int underline_thickness = 1;
  int em = 0;  // pixels per em
};

// A font file at one pixel size with its glyph cache. Shared by every font that resolves to it.
class Face;

// What a LOGFONT resolves to. Never null: without any usable font file the face has no glyphs
// but still the line height the LOGFONT asks for.
std::shared_ptr<Face> resolve(const LOGFONTW& font);
const Metrics& metrics(const Face& face);
// The font family and file the matcher chose, for diagnostics and tests.
std::string family(const Face& face);
std::string file(const Face& face);
// Whether the face's font file has a glyph of its own for the character (no stand-in box).
bool has_character(const Face& face, uint32_t code);
// The face a DC draws with when no font (or the stock font) is selected.
std::shared_ptr<Face> default_face();

struct PlacedGlyph {
  int x = 0;  // pen position from the line box's left edge
  std::shared_ptr<const Glyph> glyph;
};

struct LineShape {
  std::vector<PlacedGlyph> glyphs;
  int width = 0;                                // of the line box
  int origin = 0;                               // pen position of the first character, from the box's left edge
  int advance = 0;                              // pen position after the last character, from the box's left edge
  std::vector<std::pair<int, int>> underlines;  // [from, to) spans of underlined characters
};

// Lays out one line. Characters below U+0020 take no room; unpaired surrogates show as U+FFFD.
// `underlined` lists code-unit positions of characters to underline (ascending).
LineShape shape_line(Face& face, std::u16string_view text, const std::vector<size_t>& underlined = {});

// Rasterises the part (x0, y0, x0 + width, y0 + height) of a shaped line's box (line.width x
// metrics.height) into a zeroed coverage buffer of that size, `pitch` bytes a row; `underline`
// underlines the whole line. Needs no lock: shapes and metrics never change.
void render_line(const Face& face, const LineShape& line, bool underline, int x0, int y0, int width, int height,
                 uint8_t* buffer, int pitch);

// The top of the line's highest ink, from the top of its box: below 0 where a mark over a capital
// rises above the font's ascent, as the hinted accents of DejaVu Sans do at most sizes.
int ink_top(const Face& face, const LineShape& line);

// What the caches hold, for tests: matches of face names, faces by what they were made from
// (each open), and faces open in all.
struct CacheCounts {
  size_t matches = 0;
  size_t faces = 0;
  size_t open_faces = 0;
};
CacheCounts cache_counts();
// The bytes a face's glyph cache takes, roughly.
size_t cached_glyph_bytes(const Face& face);
// Whether faces are matched with the stand-in's own font configuration rather than the host's.
bool own_configuration();

// A font behind an HFONT.
struct Font : gdi::GdiObject {
  Font() : gdi::GdiObject(Kind::font) {}
  LOGFONTW logfont{};
  std::shared_ptr<Face> face;
  int get_object(int size, void* buffer) const override;
};

// What a DC draws with: its selected font, or the default face for none or the stock font.
struct Selected {
  std::shared_ptr<Face> face;
  bool underline = false;
};
Selected selected(HFONT font);

}  // namespace fonts
