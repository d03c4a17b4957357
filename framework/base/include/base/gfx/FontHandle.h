// A counted reference to a font of the font cache, and text measured and drawn with it.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/Color.h>
#include <base/gfx/FontCache.h>

#include <platform/gdi.h>

#include <string>

class FontHandle {
 public:
  // No font.
  FontHandle();
  // The description's font, found in the cache or created.
  explicit FontHandle(const FontDescription& description);
  FontHandle(const FontHandle& other);
  FontHandle& operator=(const FontHandle& other);
  ~FontHandle();

  void assign(const FontHandle& other);
  // Lets go of the font; the handle has none afterwards.
  void reset();
  // The font, or null for none.
  FontRep* rep() const;

  // (width, height) of the text as DrawText measures it on the screen: a text with line breaks
  // measures as several lines. An empty text is 0 wide and one line high; no font gives (0, 0).
  Point measure(const std::u16string& text) const;
  // The same font enlarged by numerator / denominator (each held to 1 .. 64), for text drawn with
  // a picture scaled by that much; no font stays none.
  FontHandle scaled(int32_t numerator, int32_t denominator) const;
  // One line in the box (position, position + size), ampersands drawn as they are.
  void draw_text(CanvasHolder& canvas, Color color, const std::u16string& text, Point position, Point size,
                 int horizontal, int vertical) const;
  // The same, but a text wider than the box is cut and ends in U+2026.
  void draw_text_ellipsis(CanvasHolder& canvas, Color color, const std::u16string& text, Point position, Point size,
                          int horizontal, int vertical) const;

 private:
  FontCache::Position entry_;
};
