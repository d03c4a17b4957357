// Icons: a colour bitmap drawn through a mask (AND the mask, then XOR the colour).
#include <algorithm>
#include <cstring>

#include "drawing/gdi_internal.h"

namespace gdi {
namespace {

HBITMAP copy_bitmap(HBITMAP handle) {
  auto* b = lookup_object<Bitmap>(handle, GdiObject::Kind::bitmap);
  if (!b) return nullptr;
  const Surface& from = *b->surface;
  auto copy = std::make_unique<Bitmap>();
  copy->surface = make_surface(from.width, from.height, from.format);
  if (!copy->surface) return nullptr;
  copy->surface->palette = from.palette;
  size_t bytes = std::min(copy->surface->pitch(), from.pitch());
  for (int y = 0; y < from.height; ++y) std::memcpy(copy->surface->row(y), from.row(y), bytes);
  return static_cast<HBITMAP>(register_object(std::move(copy)));
}

// Blits one of the icon's bitmaps through a temporary memory DC.
bool blit_part(HDC target, int x, int y, int w, int h, HBITMAP part, DWORD rop) {
  auto surface = surface_of(part);
  if (!surface) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, part);
  BOOL ok = StretchBlt(target, x, y, w, h, dc, 0, 0, surface->width, surface->height, rop);
  SelectObject(dc, old);
  DeleteDC(dc);
  return ok;
}

// An icon drawn at its own size onto a surface whose format keeps every bit the raster
// operations touch: the mask ANDed and the colour XORed in one pass over each row, the same
// pixels as the two blits give, without a DC for each part.
bool draw_unscaled(DC& target, int x, int y, const Surface& mask, const Surface& colour) {
  switch (target.surface ? target.surface->format : PixelFormat::p8) {
    case PixelFormat::rgb555:
    case PixelFormat::rgb565:
    case PixelFormat::bgr24:
    case PixelFormat::bgra32:
      break;
    default:
      return false;  // a palette would round the pixel between the two operations
  }
  Surface& surface = *target.surface;
  const RECT area = clip_output(target, RECT{x, y, x + colour.width, y + colour.height});
  if (empty(area)) return true;
  const int n = area.right - area.left;
  const int left = static_cast<int>(area.left - (int64_t{x} + target.origin.x));
  const int64_t top = int64_t{y} + target.origin.y;
  if (surface.format == PixelFormat::rgb565 && mask.format == PixelFormat::rgb565 &&
      colour.format == PixelFormat::rgb565) {
    // The screen's format, the common case: whole 16-bit pixels, whose five and six bits are
    // what the 32-bit words would keep.
    for (int row = area.top; row < area.bottom; ++row) {
      const int source_row = static_cast<int>(row - top);
      const auto* ands = reinterpret_cast<const uint16_t*>(mask.row(source_row)) + left;
      const auto* xors = reinterpret_cast<const uint16_t*>(colour.row(source_row)) + left;
      auto* to = reinterpret_cast<uint16_t*>(surface.row(row)) + area.left;
      // Four pixels to a 64-bit word: the operations act on each bit alone.
      int i = 0;
      for (; i + 4 <= n; i += 4) {
        uint64_t pixels = 0, and_word = 0, xor_word = 0;
        std::memcpy(&pixels, to + i, sizeof pixels);
        std::memcpy(&and_word, ands + i, sizeof and_word);
        std::memcpy(&xor_word, xors + i, sizeof xor_word);
        pixels = (pixels & and_word) ^ xor_word;
        std::memcpy(to + i, &pixels, sizeof pixels);
      }
      for (; i < n; ++i) to[i] = static_cast<uint16_t>((to[i] & ands[i]) ^ xors[i]);
    }
    return true;
  }
  std::vector<uint32_t> words(static_cast<size_t>(n) * 3);
  uint32_t* pixels = words.data();
  uint32_t* ands = pixels + n;
  uint32_t* xors = ands + n;
  for (int row = area.top; row < area.bottom; ++row) {
    const int source_row = static_cast<int>(row - top);
    read_row(mask, source_row, left, n, ands);
    read_row(colour, source_row, left, n, xors);
    read_row(surface, row, area.left, n, pixels);
    for (int i = 0; i < n; ++i) pixels[i] = (pixels[i] & ands[i]) ^ xors[i];
    write_row(surface, row, area.left, n, pixels);
  }
  return true;
}

// A bitmap of the icon to draw onto `target`: its copy in the screen's 16-bit format when the
// target has that format, so that each drawing converts nothing.
const Surface& part_for(const DC& target, const std::shared_ptr<Surface>& part, std::shared_ptr<Surface>& copy) {
  if (!target.surface || target.surface->format != PixelFormat::rgb565 || part->format == PixelFormat::rgb565)
    return *part;
  if (!copy) {
    auto made = make_surface(part->width, part->height, PixelFormat::rgb565);
    if (!made) return *part;
    if (part->format == PixelFormat::p1 && part->palette.size() >= 2) {
      // A mask: each bit picks one of two pixels, converted once.
      uint16_t pixel[2];
      for (int k = 0; k < 2; ++k) {
        write_row(*made, 0, 0, 1, &part->palette[static_cast<size_t>(k)]);
        std::memcpy(&pixel[k], made->row(0), sizeof pixel[k]);
      }
      for (int y = 0; y < part->height; ++y) {
        const uint8_t* bits = part->row(y);
        auto* to = reinterpret_cast<uint16_t*>(made->row(y));
        for (int x = 0; x < part->width; ++x) to[x] = pixel[(bits[x >> 3] >> (7 - (x & 7))) & 1];
      }
    } else {
      std::vector<uint32_t> words(static_cast<size_t>(part->width));
      for (int y = 0; y < part->height; ++y) {
        read_row(*part, y, 0, part->width, words.data());
        write_row(*made, y, 0, part->width, words.data());
      }
    }
    copy = std::move(made);
  }
  return *copy;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

HICON CreateIconIndirect(PICONINFO info) {
  if (!info || !surface_of(info->hbmMask) || !surface_of(info->hbmColor)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_unique<Icon>();
  icon->info = *info;
  icon->info.hbmMask = copy_bitmap(info->hbmMask);
  icon->info.hbmColor = copy_bitmap(info->hbmColor);
  if (!icon->info.hbmMask || !icon->info.hbmColor) {
    DeleteObject(icon->info.hbmMask);
    DeleteObject(icon->info.hbmColor);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  icon->mask = surface_of(icon->info.hbmMask);
  icon->colour = surface_of(icon->info.hbmColor);
  return static_cast<HICON>(register_object(std::move(icon)));
}

BOOL GetIconInfo(HICON handle, PICONINFO info) {
  auto* icon = lookup_object<Icon>(handle, GdiObject::Kind::icon);
  if (!icon || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = icon->info;
  info->hbmMask = copy_bitmap(icon->info.hbmMask);
  info->hbmColor = copy_bitmap(icon->info.hbmColor);
  return TRUE;
}

BOOL DestroyIcon(HICON handle) {
  auto* icon = lookup_object<Icon>(handle, GdiObject::Kind::icon);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DeleteObject(icon->info.hbmMask);
  DeleteObject(icon->info.hbmColor);
  icon->info = ICONINFO{};
  icon->mask.reset();
  icon->colour.reset();
  return destroy_object(handle) ? TRUE : FALSE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH, UINT flags) {
  auto* icon = lookup_object<Icon>(handle, GdiObject::Kind::icon);
  DC* target = lookup_dc(dc);
  if (!icon || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::shared_ptr<Surface>& colour = icon->colour;
  if (width == 0) width = colour->width;
  if (height == 0) height = colour->height;
  const std::shared_ptr<Surface>& mask = icon->mask;
  if ((flags & DI_NORMAL) == DI_NORMAL && mask && colour && width == colour->width && height == colour->height &&
      mask->width == width && mask->height == height &&
      draw_unscaled(*target, x, y, part_for(*target, mask, icon->mask_565),
                    part_for(*target, colour, icon->colour_565)))
    return TRUE;
  bool ok = true;
  if (flags & DI_MASK)
    ok = blit_part(dc, x, y, width, height, icon->info.hbmMask, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  if (ok && (flags & DI_IMAGE))
    ok = blit_part(dc, x, y, width, height, icon->info.hbmColor, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  return ok ? TRUE : FALSE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
