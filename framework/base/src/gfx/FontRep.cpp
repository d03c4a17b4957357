#include <base/gfx/FontRep.h>

#include <base/gfx/ScreenDC.h>
#include <base/gfx/TextDrawing.h>
#include <base/io/Log.h>

#include <algorithm>
#include <cstdint>

int32_t font_height(const FontDescription& description) {
  // The product first, then the quotient truncated toward zero; wide enough for any skin's
  // numbers, then held to what a LOGFONT can carry.
  const int64_t height = -(int64_t{description.size} * description.scale * 96 * std::max(description.magnify, 1)) /
                         (int64_t{72} * std::max(description.reduce, 1));
  return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

FontRep::FontRep(const FontDescription& description) {
  const int32_t height = font_height(description);
  // The device's real density is only reported: skins are laid out for 96 dots per inch.
  const int dpi = GetDeviceCaps(ScreenDC().dc(), LOGPIXELSY);
  get_log().write_text(u"dpiy=").write_int(dpi).write_text(u" log_font.lfHeight=").write_int(height).write_text(u"}\n");

  LOGFONTW log_font{};
  log_font.lfHeight = height;
  log_font.lfWeight = description.bold ? FW_BOLD : FW_NORMAL;
  log_font.lfItalic = description.italic;
  log_font.lfUnderline = description.underline;
  log_font.lfCharSet = DEFAULT_CHARSET;
  const size_t n = std::min<size_t>(description.face.size(), LF_FACESIZE - 1);
  std::copy_n(description.face.data(), n, log_font.lfFaceName);
  font_ = CreateFontIndirectW(&log_font);
  if (!font_) get_log().write_text(u"ERROR: FontRep::FontRep() Failed to create font\n");
}

FontRep::~FontRep() {
  if (font_) DeleteObject(font_);
}

void FontRep::draw_text(CanvasHolder& canvas, Color color, const std::u16string& text, Point position, Point size,
                        int horizontal, int vertical, UINT extra_flags) const {
  const HDC dc = canvas->dc();
  const COLORREF old_color = SetTextColor(dc, RGB(color.r, color.g, color.b));
  HGDIOBJ old_font = font_ ? SelectObject(dc, font_) : nullptr;
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  // Skin geometry may be anything; the far edge saturates rather than wrapping.
  auto far_edge = [](int32_t start, int32_t length) {
    return static_cast<LONG>(std::clamp<int64_t>(int64_t{start} + length, INT32_MIN, INT32_MAX));
  };
  RECT box{position.x, position.y, far_edge(position.x, size.x), far_edge(position.y, size.y)};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            horizontal_flag(horizontal) | vertical_flag(vertical) | extra_flags | DT_SINGLELINE);
  if (old_mode) SetBkMode(dc, old_mode);
  if (old_font) SelectObject(dc, old_font);
  if (old_color != CLR_INVALID) SetTextColor(dc, old_color);
}
