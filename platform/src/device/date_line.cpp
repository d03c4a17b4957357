/*
 * Formats a date and paints it as a one-line band. The constructor settles the scale, font,
 * ellipsis and band height once, and the later calls only read them. draw fills the band, has fit
 * cut the text to the width between the insets, then prints the result. Both select the same font,
 * so the measured width matches what is drawn, and both put the DC's earlier font back before
 * returning.
 */
#include "device/date_line.h"

#include <algorithm>
#include <string>

#include "drawing/font_engine.h"
#include "kernel/utf.h"

namespace today_screen {
namespace {

// The size of the device's default font at 96 dpi; at 96 dpi the line is drawn exactly as with
// the stock font.
constexpr int kFontPixels = 12;
constexpr int kPadding = 8;  // above and below the text together
constexpr int kInset = 4;    // left and right of the text

int text_width(HDC dc, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

bool low_surrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

DateLine::DateLine(HDC dc) {
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  // Whole steps only: 192 dpi gives 2, 144 dpi still gives 1, and anything below 96 is held at 1
  // so that no size becomes zero.
  scale_ = std::max(1, dpi / 96);
  LOGFONTW logfont{};
  logfont.lfHeight = -kFontPixels * scale_;
  logfont.lfWeight = FW_NORMAL;
  font_ = CreateFontIndirectW(&logfont);
  const auto face = fonts::selected(font_).face;
  ellipsis_ = fonts::has_character(*face, 0x2026) ? u"\u2026" : u"...";
  // At least 12 + 8 = 20 pixels at scale 1 and 40 at scale 2, more when the font is taller.
  height_ = std::max(fonts::metrics(*face).height, kFontPixels * scale_) + kPadding * scale_;
}

DateLine::~DateLine() { DeleteObject(font_); }

std::u16string DateLine::text(const SYSTEMTIME& time) {
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // The remainders keep both lookups inside their tables: month 12 gives (12 + 11) % 12 = 11,
  // December.
  std::string line = std::string(kDays[time.wDayOfWeek % 7]) + ", " + kMonths[(time.wMonth + 11) % 12] + " " +
                     std::to_string(time.wDay) + ", " + std::to_string(time.wYear);
  return utf::from_utf8(line);
}

std::u16string DateLine::fit(HDC dc, const std::u16string& text, int width) const {
  HGDIOBJ old = SelectObject(dc, font_);
  std::u16string shown;
  if (text_width(dc, text) <= width) {
    shown = text;
  } else {
    // Shortest cut first would measure less, but a date line is a few dozen characters.
    for (size_t keep = text.size(); keep-- > 0;) {
      if (low_surrogate(text[keep])) continue;  // never half of a pair
      std::u16string head = text.substr(0, keep);
      while (!head.empty() && (head.back() == u' ' || head.back() == u',')) head.pop_back();
      // The last round, with keep at 0, tries the ellipsis alone; if that is too wide as well,
      // shown stays empty.
      if (text_width(dc, head + ellipsis_) <= width) {
        shown = head + ellipsis_;
        break;
      }
    }
  }
  SelectObject(dc, old);
  return shown;
}

void DateLine::draw(HDC dc, const RECT& band, const std::u16string& text, bool selected) const {
  HBRUSH brush = CreateSolidBrush(selected ? kHighlight : kBackground);
  FillRect(dc, &band, brush);
  DeleteObject(brush);
  RECT inside{band.left + kInset * scale_, band.top, band.right - kInset * scale_, band.bottom};
  // A band narrower than its two insets would give a negative width, so it counts as 0.
  const std::u16string shown = fit(dc, text, std::max<int>(0, inside.right - inside.left));
  HGDIOBJ old = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, selected ? kBackground : kText);
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &inside,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

}  // namespace today_screen
