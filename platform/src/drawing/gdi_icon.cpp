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
  return destroy_object(handle) ? TRUE : FALSE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH, UINT flags) {
  auto* icon = lookup_object<Icon>(handle, GdiObject::Kind::icon);
  if (!icon || !lookup_dc(dc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto colour = surface_of(icon->info.hbmColor);
  if (width == 0) width = colour->width;
  if (height == 0) height = colour->height;
  bool ok = true;
  if (flags & DI_MASK)
    ok = blit_part(dc, x, y, width, height, icon->info.hbmMask, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  if (ok && (flags & DI_IMAGE))
    ok = blit_part(dc, x, y, width, height, icon->info.hbmColor, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  return ok ? TRUE : FALSE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
