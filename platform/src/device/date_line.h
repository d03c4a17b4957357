// The Today screen's date line: the date in a band across the top of the screen, drawn at the
// screen's scale (twice the size at 192 dpi) and cut with an ellipsis where the screen is too
// narrow for it, never in the middle of a character.
#pragma once

#include <platform/gdi.h>
#include <platform/kernel.h>

#include <string>

namespace today_screen {

// The Today screen's colours, which it also gives its items (TODAYM_GETCOLOR).
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kHighlight = RGB(0, 0, 160);

class DateLine {
 public:
  // Sized for the screen `dc` draws on (its LOGPIXELSY).
  explicit DateLine(HDC dc);
  ~DateLine();
  DateLine(const DateLine&) = delete;
  DateLine& operator=(const DateLine&) = delete;

  // "Thursday, December 17, 2026".
  static std::u16string text(const SYSTEMTIME& time);

  int scale() const { return scale_; }
  // The band's height.
  int height() const { return height_; }
  // Paints the band and the text in it: text on the background, or, while the date line is
  // selected, in the background colour on the highlight.
  void draw(HDC dc, const RECT& band, const std::u16string& text, bool selected) const;
  // The text as the band shows it in `width` pixels: whole, or its longest beginning that fits
  // with the ellipsis after it (the font's own ellipsis character when it has one, "..."
  // otherwise); empty when not even the ellipsis fits.
  std::u16string fit(HDC dc, const std::u16string& text, int width) const;

 private:
  int scale_ = 1;
  HFONT font_ = nullptr;
  int height_ = 0;
  std::u16string ellipsis_;
};

}  // namespace today_screen
