// Fonts as GDI objects, the text state of DCs, DrawText and measuring.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drawing/font_engine.h"
#include "kernel/utf.h"

namespace {

// Puts the GDI text calls on top of the line shaper and the coverage blender. DrawTextW cuts its
// text into lines, shapes every one before placing any, then hands each line's box to draw_line,
// which fills the background and blends the glyphs. Measuring uses the same shaper, so a measured
// width matches what is drawn for the same characters. Colours and background mode live in the DC:
// the setters only store them, and draw_line reads them when it paints.
struct TextLine {
  std::u16string text;
  std::vector<size_t> marks;  // characters that an ampersand marked, to underline
};

// "&x" marks x, "&&" is one ampersand, an ampersand at the end is dropped.
TextLine strip_prefixes(std::u16string_view text) {
  TextLine line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      // The mark is taken before the character is appended, so it is the index in the stripped
      // text: "A&bc" becomes "Abc" with mark 1.
      if (text[i] != u'&') line.marks.push_back(line.text.size());
    } else if (text[i] == u'&') {
      break;
    }
    line.text.push_back(text[i]);
  }
  return line;
}

// CR, LF and CR LF each end a line, and a break at the end leaves an empty last line: "a\r\nb\n"
// gives "a", "b" and "". Empty text still gives one line. With DT_SINGLELINE breaks stay in the
// text, where shape_line gives them no room.
std::vector<TextLine> split_lines(std::u16string_view text, UINT format) {
  std::vector<std::u16string_view> parts;
  if (format & DT_SINGLELINE) {
    parts.push_back(text);
  } else {
    size_t start = 0;
    // Runs one step past the end so that the text after the last break is emitted too.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size()) {
        parts.push_back(text.substr(start));
      } else if (text[i] == u'\r' || text[i] == u'\n') {
        parts.push_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
  }
  std::vector<TextLine> lines;
  for (std::u16string_view part : parts)
    lines.push_back(format & DT_NOPREFIX ? TextLine{std::u16string(part), {}} : strip_prefixes(part));
  return lines;
}

// Text boxes stay well inside the coordinate range, so that adding a DC's origin cannot overflow.
constexpr int64_t kCoordinateLimit = INT_MAX / 4;
LONG clamp_coordinate(int64_t v) {
  return static_cast<LONG>(std::clamp<int64_t>(v, -kCoordinateLimit, kCoordinateLimit));
}

// Undoes the DC's origin, so that the device clip can be intersected with boxes in logical
// coordinates.
RECT to_logical(const gdi::DC& dc, RECT device) {
  return RECT{device.left - dc.origin.x, device.top - dc.origin.y, device.right - dc.origin.x,
              device.bottom - dc.origin.y};
}

// `box` is in logical coordinates; a null `clip` leaves only the DC's own clip to cut the line.
void draw_line(gdi::DC& dc, const fonts::Selected& font, const fonts::LineShape& shape, const RECT& box,
               const RECT* clip) {
  // The fill must come first, because the glyphs are blended with the pixels already there. It
  // covers the box only, not ink rising above it.
  if (dc.bk_mode == OPAQUE) gdi::fill_solid(dc, clip ? gdi::intersect(box, *clip) : box, dc.bk_colour);
  // A mark over a capital may rise above the line's box: above it only the rectangle and the
  // DC's clip cut it, or the grave of "À" would lose its top row and shrink to a dot.
  const RECT ink{box.left, clamp_coordinate(int64_t{box.top} + fonts::ink_top(*font.face, shape)), box.right,
                 box.bottom};
  RECT visible = clip ? gdi::intersect(ink, *clip) : ink;
  // Cutting to the output clip before allocating keeps the coverage buffer to the size of what can
  // show, however long the line is.
  visible = gdi::intersect(visible, to_logical(dc, dc.output_clip()));
  if (gdi::empty(visible)) return;
  const int width = visible.right - visible.left, height = visible.bottom - visible.top;
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height));
  // The offsets are relative to the box, so the row offset is negative when ink rises above it:
  // with an ink top of -2 and no clipping, buffer row 0 is row -2 of the line.
  fonts::render_line(*font.face, shape, font.underline, visible.left - box.left, visible.top - box.top, width, height,
                     coverage.data(), width);
  gdi::draw_coverage(dc, visible.left, visible.top, coverage.data(), width, height, width, dc.text_colour);
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_unique<fonts::Font>();
  object->logfont = *font;
  // Matching happens once, here; the font object shares ownership of the face from then on.
  object->face = fonts::resolve(*font);
  return reinterpret_cast<HFONT>(gdi::register_object(std::move(object)));
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  gdi::DC* d = gdi::lookup_dc(dc);
  if (!d) return CLR_INVALID;
  return std::exchange(d->text_colour, colour);
}

COLORREF GetTextColor(HDC dc) {
  gdi::DC* d = gdi::lookup_dc(dc);
  return d ? d->text_colour : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  gdi::DC* d = gdi::lookup_dc(dc);
  if (!d) return CLR_INVALID;
  return std::exchange(d->bk_colour, colour);
}

COLORREF GetBkColor(HDC dc) {
  gdi::DC* d = gdi::lookup_dc(dc);
  return d ? d->bk_colour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  gdi::DC* d = gdi::lookup_dc(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(d->bk_mode, mode);
}

int GetBkMode(HDC dc) {
  gdi::DC* d = gdi::lookup_dc(dc);
  return d ? d->bk_mode : 0;
}

// Measures the text as a single line and as it stands: ampersands count as characters, unlike in
// DrawTextW without DT_NOPREFIX.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  gdi::DC* d = gdi::lookup_dc(dc);
  if (!d || !size || count < 0 || (!text && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  fonts::Selected font = fonts::selected(d->font);
  fonts::LineShape shape = fonts::shape_line(*font.face, std::u16string_view(text, static_cast<size_t>(count)));
  size->cx = shape.width;
  size->cy = fonts::metrics(*font.face).height;
  return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  gdi::DC* d = gdi::lookup_dc(dc);
  if (!d || !rect || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative count means the text is null-terminated; null text with such a count was already
  // refused above.
  const size_t length = count < 0 ? utf::length(text) : static_cast<size_t>(count);
  const std::u16string_view all = length ? std::u16string_view(text, length) : std::u16string_view();
  const fonts::Selected font = fonts::selected(d->font);
  const int line_height = fonts::metrics(*font.face).height;

  std::vector<TextLine> lines = split_lines(all, format);
  std::vector<fonts::LineShape> shapes;
  int width = 0;
  for (const TextLine& line : lines) {
    shapes.push_back(fonts::shape_line(*font.face, line.text, line.marks));
    width = std::max(width, shapes.back().width);
  }
  const int total = static_cast<int>(std::min<size_t>(lines.size() * static_cast<size_t>(line_height), INT_MAX / 4));

  // Positions are worked out wide: rectangles near the ends of the coordinate range must not
  // overflow.
  const int64_t left_edge = rect->left, top_edge = rect->top, right_edge = rect->right, bottom_edge = rect->bottom;
  // Measuring only: left and top stay, the old right and bottom are ignored, and nothing is drawn.
  if (format & DT_CALCRECT) {
    rect->right = clamp_coordinate(left_edge + width);
    rect->bottom = clamp_coordinate(top_edge + total);
    return total;
  }

  const bool single = format & DT_SINGLELINE;
  int64_t top = top_edge;
  // A 16-pixel line in a 40-pixel rectangle starts 12 below its top; a line taller than the
  // rectangle starts above it. If DT_BOTTOM is set as well, it overrides this.
  if (single && (format & DT_VCENTER)) top = top_edge + (bottom_edge - top_edge - line_height) / 2;
  if (single && (format & DT_BOTTOM)) top = bottom_edge - line_height;
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const int w = shapes[i].width;
    int64_t left = left_edge;
    if (format & DT_CENTER)
      left = left_edge + (right_edge - left_edge - w) / 2;
    else if (format & DT_RIGHT)
      left = right_edge - w;
    const int64_t y = top + static_cast<int64_t>(i) * line_height;
    // Later lines lie no higher, so none of them could show either.
    if (y > kCoordinateLimit) break;
    draw_line(*d, font, shapes[i],
              RECT{clamp_coordinate(left), clamp_coordinate(y), clamp_coordinate(left + w),
                   clamp_coordinate(y + line_height)},
              clip);
  }
  // The distance from the rectangle's top to the line's bottom, not the line height: in the
  // 40-pixel example, 12 + 16 = 28 when centred and 40 at the bottom.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return clamp_coordinate(top + line_height - top_edge);
  return total;
}
