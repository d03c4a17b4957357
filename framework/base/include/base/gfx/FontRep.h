// The platform font made for one font description.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/Color.h>
#include <base/gfx/FontDescription.h>

#include <platform/gdi.h>

#include <string>

class FontRep {
 public:
  // Creates the font; when the platform refuses, the rep holds none and text drawn with it uses
  // whatever font the device context has.
  explicit FontRep(const FontDescription& description);
  ~FontRep();
  FontRep(const FontRep&) = delete;
  FontRep& operator=(const FontRep&) = delete;

  HFONT font() const { return font_; }

  // Draws the text in the box (position, position + size) with the alignment indices (0 to 2)
  // and DT_SINGLELINE | `extra_flags`, leaving the canvas's text colour, background mode and
  // font as it found them.
  void draw_text(CanvasHolder& canvas, Color color, const std::u16string& text, Point position, Point size,
                 int horizontal, int vertical, UINT extra_flags) const;

 private:
  HFONT font_ = nullptr;
};

// The LOGFONT height of a description: the character height in pixels at 96 dots per inch.
int32_t font_height(const FontDescription& description);
