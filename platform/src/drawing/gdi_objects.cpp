// GDI objects (bitmaps, brushes, pens, stock objects), memory DCs, selection and clipping.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

#include "drawing/gdi_internal.h"

namespace gdi {
namespace {

// Keeps a process-wide set of live GDI objects and builds the handle functions on top of it: a
// handle is the object's own address, and it counts as valid only while that address is in the
// set. Creation functions fill an object and pass it to register_object, lookups test the set
// under its lock, and destroy_object takes the object out and frees it. SelectObject and the DC
// destructor keep a count of selections on the objects, which is what blocks deletion while a DC
// draws with one. The clipping functions at the end work in device coordinates and meet in
// DC::output_clip. The lock is not recursive, so no code may call a helper that takes it while
// already holding it.
struct ObjectTable {
  std::mutex lock;
  std::set<GdiObject*> live;
};

// The table is allocated once and not freed, so handles can still be looked up while static
// objects are torn down at exit.
ObjectTable& objects() {
  static ObjectTable* t = new ObjectTable;
  return *t;
}

struct Stock {
  HGDIOBJ objects[SYSTEM_FONT + 1] = {};
  HBITMAP default_bitmap = nullptr;  // what a new memory DC holds: 1 x 1, black and white
};

// The stock flag is set before the object enters the table, so no other thread can find it there
// while it still looks deletable.
HGDIOBJ make_stock(std::unique_ptr<GdiObject> o) {
  o->stock = true;
  return register_object(std::move(o));
}

HGDIOBJ stock_brush(bool null, COLORREF colour) {
  auto b = std::make_unique<Brush>();
  b->null = null;
  b->colour = colour;
  return make_stock(std::move(b));
}

HGDIOBJ stock_pen(bool null, COLORREF colour) {
  auto p = std::make_unique<Pen>();
  p->null = null;
  p->colour = colour;
  return make_stock(std::move(p));
}

// Built on first use, once even if threads race for it. Building registers objects and so takes
// the table lock, which means stock() must not be called with that lock held. Slots that are not
// assigned here stay null.
const Stock& stock() {
  static const Stock* s = [] {
    auto* st = new Stock;
    st->objects[WHITE_BRUSH] = stock_brush(false, 0xFFFFFF);
    st->objects[LTGRAY_BRUSH] = stock_brush(false, 0xC0C0C0);
    st->objects[GRAY_BRUSH] = stock_brush(false, 0x808080);
    st->objects[DKGRAY_BRUSH] = stock_brush(false, 0x404040);
    st->objects[BLACK_BRUSH] = stock_brush(false, 0);
    st->objects[NULL_BRUSH] = stock_brush(true, 0);
    st->objects[WHITE_PEN] = stock_pen(false, 0xFFFFFF);
    st->objects[BLACK_PEN] = stock_pen(false, 0);
    st->objects[NULL_PEN] = stock_pen(true, 0);
    st->objects[SYSTEM_FONT] = make_stock(std::make_unique<GdiObject>(GdiObject::Kind::font));
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->surface = make_surface(1, 1, PixelFormat::p1);
    st->default_bitmap = reinterpret_cast<HBITMAP>(make_stock(std::move(bitmap)));
    return st;
  }();
  return *s;
}

// The handle is checked against the live set before its count is touched, so a null or already
// deleted handle is ignored. Each +1 needs a matching -1, or the object stays undeletable.
void add_selection(HGDIOBJ handle, int delta) {
  if (!handle) return;
  ObjectTable& t = objects();
  std::lock_guard<std::mutex> g(t.lock);
  auto* raw = reinterpret_cast<GdiObject*>(handle);
  if (t.live.count(raw)) raw->selected += delta;
}

HGDIOBJ as_object(const void* p) { return const_cast<void*>(p); }

HBITMAP register_bitmap(std::unique_ptr<Bitmap> b) { return reinterpret_cast<HBITMAP>(register_object(std::move(b))); }

}  // namespace

// The answer for kinds that do not override it, such as brushes, pens and icons: no description.
int GdiObject::get_object(int, void*) const { return 0; }

// A DIB section is described by a DIBSECTION when the buffer can hold one or when only the size is
// asked for. With a smaller buffer it falls through to the plain BITMAP, like any other bitmap.
int Bitmap::get_object(int size, void* buffer) const {
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = surface->width;
  bm.bmHeight = surface->height;
  bm.bmWidthBytes = static_cast<LONG>(surface->pitch());
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(surface->bpp);
  // This is the lowest address of the allocation, so for a bottom-up section it points at the
  // bottom row, not at row 0. Other bitmaps do not reveal their memory.
  bm.bmBits = dib ? surface->memory : nullptr;
  if (dib && (!buffer || size >= static_cast<int>(sizeof(DIBSECTION)))) {
    if (!buffer) return sizeof(DIBSECTION);
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = header;
    std::memcpy(ds.dsBitfields, masks, sizeof masks);
    std::memcpy(buffer, &ds, sizeof ds);
    return sizeof(DIBSECTION);
  }
  if (!buffer) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  std::memcpy(buffer, &bm, sizeof bm);
  return sizeof(BITMAP);
}

// Ownership passes from the caller to the table; from here on destroy_object is what frees the
// object.
HGDIOBJ register_object(std::unique_ptr<GdiObject> object) {
  ObjectTable& t = objects();
  std::lock_guard<std::mutex> g(t.lock);
  GdiObject* raw = object.release();
  t.live.insert(raw);
  return reinterpret_cast<HGDIOBJ>(raw);
}

GdiObject* lookup_object(HGDIOBJ handle) {
  if (!handle) return nullptr;
  ObjectTable& t = objects();
  std::lock_guard<std::mutex> g(t.lock);
  auto* raw = reinterpret_cast<GdiObject*>(handle);
  return t.live.count(raw) ? raw : nullptr;
}

std::shared_ptr<Surface> surface_of(HBITMAP bitmap) {
  auto* b = lookup_object<Bitmap>(as_object(bitmap), GdiObject::Kind::bitmap);
  return b ? b->surface : nullptr;
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (empty(r)) r = RECT{r.left, r.top, r.left, r.top};
  return r;
}

// Gives back the selections the DC still holds, so that those objects can be deleted again. Fields
// left null are skipped by add_selection.
DC::~DC() {
  add_selection(bitmap, -1);
  add_selection(font, -1);
  add_selection(pen, -1);
  add_selection(brush, -1);
}

// The part of the surface that drawing may touch, in device coordinates: the DC's area, cut by the
// update rectangle and by the caller's clip where these are set.
RECT DC::output_clip() const {
  RECT r = area;
  if (has_update) r = intersect(r, update);
  if (has_clip) r = intersect(r, clip);
  return r;
}

RECT clip_device(const DC& dc, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const RECT clip = dc.output_clip();
  // Held to the clip's own range first: what lies beyond it is cut anyway.
  auto within = [](int64_t v, LONG lo, LONG hi) {
    // std::clamp needs its low bound not to exceed the high one, hence the max for an inverted
    // clip. With a clip of 0..100, edges of -50 and 5000000000 become 0 and 100, so the narrowing
    // to LONG loses nothing; a span of 200..300 becomes 100..100, which is empty.
    return static_cast<LONG>(std::clamp<int64_t>(v, lo, std::max(lo, hi)));
  };
  const RECT device{within(left, clip.left, clip.right), within(top, clip.top, clip.bottom),
                    within(right, clip.left, clip.right), within(bottom, clip.top, clip.bottom)};
  return intersect(device, clip);
}

RECT clip_output(const DC& dc, const RECT& logical) {
  return clip_device(dc, int64_t{logical.left} + dc.origin.x, int64_t{logical.top} + dc.origin.y,
                     int64_t{logical.right} + dc.origin.x, int64_t{logical.bottom} + dc.origin.y);
}

HBITMAP default_bitmap() { return stock().default_bitmap; }

bool destroy_object(HGDIOBJ object) {
  ObjectTable& t = objects();
  GdiObject* raw = reinterpret_cast<GdiObject*>(object);
  {
    std::lock_guard<std::mutex> g(t.lock);
    // Membership is tested on the pointer value alone, before anything is read through it, so an
    // unknown handle just returns false.
    if (!t.live.count(raw)) return false;
    if (raw->stock) return true;
    // A selected object stays: the DC still draws with it.
    if (raw->selected > 0) return false;
    t.live.erase(raw);
  }
  // Deletion happens after the lock is released, so destructors do not run under it. Surfaces are
  // shared, so pixels that someone else still refers to outlive the bitmap.
  delete raw;
  return true;
}

}  // namespace gdi

using namespace gdi;

// The DC argument is ignored: the bitmap gets the screen's format even if the DC holds a
// monochrome one.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  auto b = std::make_unique<Bitmap>();
  b->surface = make_surface(width, height, screen_format());
  if (!b->surface) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return register_bitmap(std::move(b));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  PixelFormat format;
  switch (bits_per_pixel) {
    case 1:
      format = PixelFormat::p1;
      break;
    case 16:
      format = PixelFormat::rgb565;
      break;
    case 24:
      format = PixelFormat::bgr24;
      break;
    case 32:
      format = PixelFormat::bgra32;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  auto b = std::make_unique<Bitmap>();
  // A plane count other than 1 leaves the surface null and so ends in the same error as a bad
  // size.
  if (planes == 1) b->surface = make_surface(width, height, format);
  if (!b->surface) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bits) {
    // The caller's rows are padded to 2 bytes while surface rows are padded to 4, so rows are
    // copied one by one. Three pixels at 24 bits are 72 bits: the source pitch is 10 bytes, of
    // which 9 are copied, into a row of 12.
    size_t source_pitch = ((static_cast<size_t>(width) * bits_per_pixel + 15) / 16) * 2;
    size_t row_bytes = (static_cast<size_t>(width) * bits_per_pixel + 7) / 8;
    for (int y = 0; y < height; ++y)
      std::memcpy(b->surface->row(y), static_cast<const uint8_t*>(bits) + source_pitch * static_cast<size_t>(y),
                  row_bytes);
  }
  return register_bitmap(std::move(b));
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so that each failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || (dc && !lookup_dc(dc))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  DWORD masks[3] = {};
  PixelFormat format;
  // INT32_MIN is refused because its negation, taken below for top-down bitmaps, does not fit in a
  // LONG.
  bool ok = h.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 && h.biWidth > 0 && h.biHeight != 0 &&
            h.biHeight != INT32_MIN;
  switch (h.biBitCount) {
    case 1:
      format = PixelFormat::p1;
      break;
    case 4:
      format = PixelFormat::p4;
      break;
    case 8:
      format = PixelFormat::p8;
      break;
    case 16:
      format = PixelFormat::rgb555;
      break;
    case 24:
      format = PixelFormat::bgr24;
      break;
    case 32:
      format = PixelFormat::bgra32;
      break;
    default:
      ok = false;
      format = PixelFormat::bgra32;
  }
  if (ok && h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)) {
    std::memcpy(masks, table, sizeof masks);
    // Only mask sets that match a surface format exactly are accepted: 5-6-5 or 5-5-5 at 16 bits,
    // and 8-8-8 at 32 bits, where the format chosen above already fits.
    if (h.biBitCount == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
      format = PixelFormat::rgb565;
    else if (h.biBitCount == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
      format = PixelFormat::rgb555;
    else if (!(h.biBitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF))
      ok = false;
  } else if (h.biCompression != BI_RGB) {
    // Reached by compressed formats, and also by BI_BITFIELDS at depths other than 16 and 32.
    ok = false;
  }
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto b = std::make_unique<Bitmap>();
  // A positive height means bottom-up memory and a negative one top-down; row(y) counts from the
  // top in both cases.
  b->surface = make_surface(h.biWidth, height, format, h.biHeight > 0);
  if (!b->surface) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (h.biBitCount <= 8) {
    // The count in the header can only shorten the table: at 8 bits, 16 colours read 16 entries,
    // while 0 or 300 read 256.
    size_t entries = size_t{1} << h.biBitCount;
    if (h.biClrUsed && h.biClrUsed < entries) entries = h.biClrUsed;
    for (size_t i = 0; i < entries; ++i) {
      // Entries are stored blue, green, red and a fourth byte that is dropped: 10 20 30 in hex
      // becomes 0x00302010.
      const uint8_t* q = table + i * 4;
      b->surface->palette[i] =
          static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) | (static_cast<uint32_t>(q[2]) << 16);
    }
  }
  b->dib = true;
  b->header = h;
  // Only the basic header fields were copied, so the size is set to match them even if the caller
  // passed a longer header.
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  std::memcpy(b->masks, masks, sizeof masks);
  // The caller gets a view, not ownership: the memory belongs to the surface and goes away with
  // it.
  if (bits) *bits = b->surface->memory;
  return register_bitmap(std::move(b));
}

HDC CreateCompatibleDC(HDC dc) {
  if (dc && !lookup_dc(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto m = std::make_unique<DC>();
  m->kind = DC::Kind::memory;
  // A new memory DC starts with the shared 1 x 1 stock bitmap, and the area has to match it. The
  // selection counted here is undone by SelectObject or by the DC destructor.
  m->bitmap = default_bitmap();
  m->surface = surface_of(m->bitmap);
  m->area = RECT{0, 0, 1, 1};
  add_selection(m->bitmap, 1);
  return register_dc(std::move(m));
}

BOOL DeleteDC(HDC dc) {
  DC* d = lookup_dc(dc);
  if (!d || d->kind != DC::Kind::memory) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return release_dc(dc) ? TRUE : FALSE;
}

// Returns the object that was selected before, so the caller can put it back; the count moves from
// the old object to the new one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DC* d = lookup_dc(dc);
  GdiObject* o = lookup_object(object);
  if (!d || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = nullptr;
  switch (o->kind) {
    case GdiObject::Kind::bitmap: {
      if (d->kind != DC::Kind::memory) return nullptr;
      HBITMAP bitmap = reinterpret_cast<HBITMAP>(object);
      previous = as_object(d->bitmap);
      // Must come before the check below, which would otherwise refuse the bitmap because this
      // very DC has it selected.
      if (bitmap == d->bitmap) return previous;
      {
        ObjectTable& t = objects();
        std::lock_guard<std::mutex> g(t.lock);
        // A bitmap may be in one DC at a time. Stock bitmaps are exempt, since new memory DCs all
        // share the default one. Test and increment sit under one lock, so two threads cannot both
        // claim the same bitmap.
        if (o->selected > 0 && !o->stock) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return nullptr;
        }
        o->selected++;
      }
      // add_selection takes the table lock itself, so this has to stay outside the block above or
      // it would deadlock.
      add_selection(d->bitmap, -1);
      d->bitmap = bitmap;
      // The DC shares the surface and draws without going through the handle; its area becomes the
      // whole new bitmap.
      d->surface = static_cast<Bitmap*>(o)->surface;
      d->area = RECT{0, 0, d->surface->width, d->surface->height};
      return previous;
    }
    case GdiObject::Kind::brush:
      // A null field means no brush was ever selected; the stock default is reported then, so
      // restoring it works like any other selection.
      previous = d->brush ? as_object(d->brush) : GetStockObject(WHITE_BRUSH);
      // The new selection is counted before the old one is dropped, so selecting the same brush
      // again does not let its count reach 0 in between.
      add_selection(object, 1);
      add_selection(d->brush, -1);
      d->brush = reinterpret_cast<HBRUSH>(object);
      return previous;
    case GdiObject::Kind::pen:
      previous = d->pen ? as_object(d->pen) : GetStockObject(BLACK_PEN);
      add_selection(object, 1);
      add_selection(d->pen, -1);
      d->pen = reinterpret_cast<HPEN>(object);
      return previous;
    case GdiObject::Kind::font:
      previous = d->font ? as_object(d->font) : GetStockObject(SYSTEM_FONT);
      add_selection(object, 1);
      add_selection(d->font, -1);
      d->font = reinterpret_cast<HFONT>(object);
      return previous;
    case GdiObject::Kind::icon:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  DC* d = lookup_dc(dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return d->pen ? as_object(d->pen) : GetStockObject(BLACK_PEN);
    case OBJ_BRUSH:
      return d->brush ? as_object(d->brush) : GetStockObject(WHITE_BRUSH);
    case OBJ_FONT:
      return d->font ? as_object(d->font) : GetStockObject(SYSTEM_FONT);
    case OBJ_BITMAP:
      return as_object(d->bitmap);
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = lookup_object(object);
  // Icons are refused here because DestroyIcon must also delete the two bitmaps they own. Deleting
  // a stock object reports success and leaves it alive.
  if (!o || o->kind == GdiObject::Kind::icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return destroy_object(object) ? TRUE : FALSE;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  GdiObject* o = lookup_object(object);
  if (!o || size < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return o->get_object(size, buffer);
}

HGDIOBJ GetStockObject(int object) {
  // SYSTEM_FONT is the last index of the array; an index inside the range that has no object gives
  // null.
  if (object < 0 || object > SYSTEM_FONT) return nullptr;
  return stock().objects[object];
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_unique<Brush>();
  // Only the three colour bytes are kept, so 0x020000FF is stored as 0x0000FF.
  b->colour = colour & 0xFFFFFF;
  return reinterpret_cast<HBRUSH>(register_object(std::move(b)));
}

HPEN CreatePen(int style, int, COLORREF colour) {
  if (style != PS_SOLID && style != PS_NULL && style != PS_DASH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_unique<Pen>();
  p->null = style == PS_NULL;
  p->colour = colour & 0xFFFFFF;
  return reinterpret_cast<HPEN>(register_object(std::move(p)));
}

namespace {

// The clip is a single rectangle, so the answer is either empty or simple.
int region_type(const DC& d) { return empty(d.output_clip()) ? NULLREGION : SIMPLEREGION; }

}  // namespace

int SelectClipRgn(HDC dc, HRGN region) {
  DC* d = lookup_dc(dc);
  // Only a null region is accepted, and it removes the clip; with any other region the DC is left
  // unchanged.
  if (!d || region) return ERROR;
  d->has_clip = false;
  return region_type(*d);
}

// The clip is kept in device coordinates: with an origin of 10, a left edge of 5 is stored as 15.
// Repeated calls can only shrink it; SelectClipRgn with a null region lifts it.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  DC* d = lookup_dc(dc);
  if (!d) return ERROR;
  // Device coordinates beyond the int range are held at its ends: no surface reaches them.
  auto device = [](int v, LONG origin) {
    return static_cast<LONG>(std::clamp<int64_t>(int64_t{v} + origin, INT32_MIN, INT32_MAX));
  };
  RECT r{device(left, d->origin.x), device(top, d->origin.y), device(right, d->origin.x), device(bottom, d->origin.y)};
  // An inverted rectangle is not swapped but becomes empty, and since has_clip is still set,
  // nothing is drawn until the clip is lifted.
  if (empty(r)) r = RECT{r.left, r.top, r.left, r.top};
  d->clip = d->has_clip ? intersect(d->clip, r) : r;
  d->has_clip = true;
  return region_type(*d);
}

int GetClipBox(HDC dc, LPRECT rect) {
  DC* d = lookup_dc(dc);
  if (!d || !rect) return ERROR;
  // Reports the whole output clip, with the area and update rectangle included, and takes the
  // origin off to return to logical coordinates.
  RECT r = d->output_clip();
  *rect = RECT{r.left - d->origin.x, r.top - d->origin.y, r.right - d->origin.x, r.bottom - d->origin.y};
  return region_type(*d);
}
