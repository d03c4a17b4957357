/*
 * Gives callers a copyable reference to a cached font, with measuring and drawing through it. A
 * handle counts once as a user of the cache, which keeps the table alive, and once on its entry if
 * it has one, which keeps the font alive. Drawing goes to the FontRep, while measuring selects the
 * font into the screen's DC; without a font, sizes are zero and nothing is drawn.
 */
#include <base/gfx/FontHandle.h>

#include <base/gfx/ScreenDC.h>
#include <base/gfx/TextDrawing.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

// The screen's DC with a font selected, for measuring outside any paint pass.
class MeasuringDC {
 public:
  explicit MeasuringDC(const FontRep& rep) : dc_(screen_.dc()) {
    if (dc_ && rep.font()) old_font_ = SelectObject(dc_, rep.font());
  }
  ~MeasuringDC() {
    if (old_font_) SelectObject(dc_, old_font_);
  }
  MeasuringDC(const MeasuringDC&) = delete;
  MeasuringDC& operator=(const MeasuringDC&) = delete;

  // DrawText's measure: the rectangle's right edge and the returned height.
  Point calc(std::u16string_view text, UINT format) const {
    if (!dc_) return Point{};
    RECT r{0, 0, 1, 1};
    const int height = DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    // The starting rectangle is one pixel wide, so the width of empty text is set to 0 here
    // instead of being read from it.
    return Point{text.empty() ? 0 : r.right, height};
  }

 private:
  // Must stay declared before dc_, which is initialised from it.
  ScreenDC screen_;
  HDC dc_;
  HGDIOBJ old_font_ = nullptr;
};

}  // namespace

FontHandle::FontHandle() {
  // Comes first because none() reads the table, which exists only once a user is registered.
  FontCache::add_user();
  entry_ = FontCache::none();
}

FontHandle::FontHandle(const FontDescription& description) {
  FontCache::add_user();
  entry_ = FontCache::acquire(description);
}

// The copied entry is valid before add_user runs, since the other handle keeps the table alive.
FontHandle::FontHandle(const FontHandle& other) : entry_(other.entry_) {
  FontCache::add_user();
  if (entry_ != FontCache::none()) ++entry_->second.use_count;
}

FontHandle& FontHandle::operator=(const FontHandle& other) {
  assign(other);
  return *this;
}

FontHandle::~FontHandle() {
  // The entry goes before the user: removing the last user deletes the table that reset still
  // needs.
  reset();
  FontCache::remove_user();
}

void FontHandle::assign(const FontHandle& other) {
  // Also covers self-assignment, where releasing first could erase the very entry about to be
  // taken.
  if (entry_ == other.entry_) return;
  FontCache::release(entry_);
  entry_ = other.entry_;
  if (entry_ != FontCache::none()) ++entry_->second.use_count;
}

void FontHandle::reset() {
  FontCache::release(entry_);
  entry_ = FontCache::none();
}

// Multiplies the description's ratio by the given one and looks up the result as a font of its
// own. Both factors are held to 1..64, and the products are taken in 64 bits.
FontHandle FontHandle::scaled(int32_t numerator, int32_t denominator) const {
  if (entry_ == FontCache::none()) return FontHandle();
  FontDescription description = entry_->first;
  int64_t magnify = int64_t{description.magnify} * std::clamp(numerator, 1, 64);
  int64_t reduce = int64_t{description.reduce} * std::clamp(denominator, 1, 64);
  // Lowest terms make equal ratios equal keys: 3/2 scaled by 2/3 is 6/6, which becomes 1/1 and
  // finds the unscaled font's entry.
  const int64_t common = std::gcd(magnify, reduce);
  magnify /= common;
  reduce /= common;
  // Enlargements of enlargements stay bounded: beyond that the font stays as it is.
  if (magnify > 4096 || reduce > 4096) return *this;
  description.magnify = static_cast<int32_t>(magnify);
  description.reduce = static_cast<int32_t>(reduce);
  return FontHandle(description);
}

FontRep* FontHandle::rep() const { return entry_ == FontCache::none() ? nullptr : entry_->second.rep.get(); }

Point FontHandle::measure(const std::u16string& text) const {
  const FontRep* font = rep();
  if (!font) return Point{};
  return MeasuringDC(*font).calc(text, DT_NOPREFIX | DT_VCENTER);
}

void FontHandle::draw_text(CanvasHolder& canvas, Color color, const std::u16string& text, Point position, Point size,
                           int horizontal, int vertical) const {
  if (const FontRep* font = rep())
    font->draw_text(canvas, color, text, position, size, horizontal, vertical, DT_NOPREFIX);
}

// Text that fits is drawn whole. Otherwise it is cut so that the remainder and an ellipsis go into
// size.x, and the ellipsis is appended.
void FontHandle::draw_text_ellipsis(CanvasHolder& canvas, Color color, const std::u16string& text, Point position,
                                    Point size, int horizontal, int vertical) const {
  const FontRep* font = rep();
  if (!font) return;
  // Widths are taken on one line, as the text is drawn.
  std::u16string shown;
  {
    // The block deselects the font from the measuring context before the drawing starts.
    const MeasuringDC measuring(*font);
    auto width_of = [&](std::u16string_view part) { return measuring.calc(part, DT_NOPREFIX | DT_SINGLELINE).x; };
    if (text.empty() || width_of(text) <= size.x) {
      shown = text;
    } else {
      // Measured once and passed to ellipsis_cut, whose result is used as the number of characters
      // to keep.
      const int e = width_of(std::u16string_view(&kEllipsisChar, 1));
      shown = text.substr(0, ellipsis_cut(text, size.x, e, width_of));
      shown.push_back(kEllipsisChar);
    }
  }
  font->draw_text(canvas, color, shown, position, size, horizontal, vertical, DT_NOPREFIX);
}
