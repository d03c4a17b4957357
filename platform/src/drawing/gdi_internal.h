// Inside the drawing code: surfaces, GDI objects and the helpers that other drawing code
// (fonts and text, icons, the image decoder, the screen) builds on.
//
// For the font code:
// - A font is a GdiObject of Kind::font. Derive your font type from GdiObject, register it with
//   register_object and find it again with lookup_object<YourFont>(handle, Kind::font); the
//   stock SYSTEM_FONT is a plain GdiObject of Kind::font, so a failed dynamic_cast means "the
//   default font". SelectObject stores fonts in DC::font and returns the previous one (the
//   stock font when none was selected); DeleteObject refuses an object selected into a DC.
// - DC::text_colour, DC::bk_colour and DC::bk_mode hold the text state (SetTextColor, SetBkMode
//   and their kin are the font code's, as are their declarations and the text API's, in the
//   "Text" section at the end of platform/gdi.h).
// - draw_coverage writes a glyph coverage mask through the DC's clip; fill_solid paints an
//   opaque background.
// All drawing runs on the thread that owns the DC; the object table has its own lock.
#pragma once

#include <platform/gdi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/dc.h"

namespace gdi {

enum class PixelFormat { p1, p4, p8, rgb555, rgb565, bgr24, bgra32 };

// Pixels of a bitmap or a window. Row 0 is the top row wherever it lies in memory.
struct Surface {
  int width = 0;
  int height = 0;
  int bpp = 0;
  PixelFormat format = PixelFormat::bgra32;
  uint8_t* top = nullptr;     // first byte of the top row
  ptrdiff_t stride = 0;       // bytes from a row to the one below it; negative for bottom-up memory
  uint8_t* memory = nullptr;  // the allocation, lowest address (zero-filled, owned)
  size_t bytes = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB, formats of 8 bits or fewer
  ~Surface();

  uint8_t* row(int y) const { return top + y * stride; }
  // Width of one row in memory, in bytes (rows are padded to 4 bytes).
  size_t pitch() const { return static_cast<size_t>(stride < 0 ? -stride : stride); }
};

// A zero-filled surface, or null when the size is not positive or too large.
std::shared_ptr<Surface> make_surface(int width, int height, PixelFormat format, bool bottom_up = false);
PixelFormat screen_format();
int bits_of(PixelFormat format);

// Row converters to and from 0xAARRGGBB words. The alpha byte is the pixel's fourth byte for
// 32 bits and 0 for every other format; writing drops it except for 32 bits.
void read_row(const Surface& s, int y, int x, int count, uint32_t* out);
void write_row(Surface& s, int y, int x, int count, const uint32_t* in);
// The 0xAARRGGBB word a COLORREF becomes (alpha 0).
inline uint32_t argb_of(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF colorref_of(uint32_t argb) { return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16); }

// GDI objects behind HGDIOBJ handles.
struct GdiObject {
  enum class Kind { bitmap, brush, pen, font, icon };
  Kind kind;
  bool stock = false;  // never deleted
  int selected = 0;    // DCs it is selected into
  explicit GdiObject(Kind k) : kind(k) {}
  virtual ~GdiObject() = default;
  // GetObject: fills `buffer` when it is large enough and returns the bytes written (with a
  // null buffer, the bytes needed); 0 when the object has no description of that size.
  virtual int get_object(int size, void* buffer) const;
};

struct Bitmap : GdiObject {
  Bitmap() : GdiObject(Kind::bitmap) {}
  std::shared_ptr<Surface> surface;
  bool dib = false;           // a DIB section: the caller sees its memory
  BITMAPINFOHEADER header{};  // DIB sections: as created
  DWORD masks[3] = {};
  int get_object(int size, void* buffer) const override;
};

struct Brush : GdiObject {
  Brush() : GdiObject(Kind::brush) {}
  bool null = false;
  COLORREF colour = 0;
};

struct Pen : GdiObject {
  Pen() : GdiObject(Kind::pen) {}
  bool null = false;
  COLORREF colour = 0;
};

struct Icon : GdiObject {
  Icon() : GdiObject(Kind::icon) {}
  ICONINFO info{};  // its own bitmaps
  // Their surfaces, found once: the bitmaps are the icon's own copies, never handed out.
  std::shared_ptr<Surface> mask, colour;
  // The two bitmaps in the 16-bit screen format, made when first drawn on such a surface: the
  // icon's bitmaps never change, and most icons are drawn many times.
  std::shared_ptr<Surface> mask_565, colour_565;
};

HGDIOBJ register_object(std::unique_ptr<GdiObject> object);
// Deletes any kind of object unless it is stock (kept, true) or selected into a DC (false).
bool destroy_object(HGDIOBJ object);
GdiObject* lookup_object(HGDIOBJ handle);
template <class T>
T* lookup_object(HGDIOBJ handle, GdiObject::Kind kind) {
  GdiObject* o = lookup_object(handle);
  return o && o->kind == kind ? dynamic_cast<T*>(o) : nullptr;
}
// The surface of a bitmap handle, or null.
std::shared_ptr<Surface> surface_of(HBITMAP bitmap);

// Logical rectangle -> device rectangle inside the DC's output clip (may come out empty).
// Logical coordinates are any ints and the origin is added in 64 bits, so nothing overflows.
RECT clip_output(const DC& dc, const RECT& logical);
// The same for a rectangle already in device coordinates, held in 64 bits.
RECT clip_device(const DC& dc, int64_t left, int64_t top, int64_t right, int64_t bottom);
inline bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT intersect(const RECT& a, const RECT& b);

// Writes `colour` over the DC's pixels through its clip, blended by coverage (0 leaves the
// pixel, 255 writes the colour, values between mix linearly; the fourth byte of 32-bit pixels
// becomes 0 wherever coverage is not 0). (x, y) is the logical position of the mask's top-left
// pixel; `pitch` is the bytes from one mask row to the next.
void draw_coverage(DC& dc, int x, int y, const uint8_t* mask, int width, int height, int pitch, COLORREF colour);
// Fills a logical rectangle (right and bottom exclusive) through the clip; the fourth byte is 0.
void fill_solid(DC& dc, const RECT& logical, COLORREF colour);

// Brings a screen DC's pixels up to date before they are read.
void refresh_screen(DC& dc);

// The screen: what the process's visible top-level windows show, bottom to top.
// 0x00RRGGBB words, screen width x height.
std::vector<uint32_t> compose_screen(int* width, int* height);

}  // namespace gdi
