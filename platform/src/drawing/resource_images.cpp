// Icons and bitmaps from module resources: PNG pictures decoded with libpng.
#include <platform/user.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "kernel/resources.h"

namespace {

// A resource picture may come from any file: refuse sizes no icon or toolbar strip reaches.
constexpr png_uint_32 kMaxSide = 4096;

// bgra holds width * height * 4 bytes with no padding between rows. Pixel (x, y) starts at (y *
// width + x) * 4, in the order blue, green, red, alpha.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // top-down rows
};

// Reads in libpng's two steps: the first parses the header, so that the size is checked before
// memory is taken for the pixels.
std::optional<Picture> decode(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    // The read is given up before its second step, so libpng's state has to be released here;
    // png_image_finish_read releases it itself, even when it fails.
    png_image_free(&image);
    return std::nullopt;
  }
  // Set before PNG_IMAGE_SIZE, which depends on it: four bytes a pixel, so 48x48 takes 9216.
  // libpng converts palette, grey and 16-bit files to this layout, with alpha 255 where the file
  // has no transparency.
  image.format = PNG_FORMAT_BGRA;
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.bgra.data(), 0, nullptr)) return std::nullopt;
  return p;
}

// Nearest-neighbour scaling. A side of 0 or less keeps the picture's own length, so giving one
// side alone does not preserve the proportions.
Picture stretched(const Picture& from, int width, int height) {
  if ((width <= 0 || width == from.width) && (height <= 0 || height == from.height)) return from;
  Picture to;
  to.width = width > 0 ? std::min(width, int(kMaxSide)) : from.width;
  to.height = height > 0 ? std::min(height, int(kMaxSide)) : from.height;
  to.bgra.resize(static_cast<size_t>(to.width) * static_cast<size_t>(to.height) * 4);
  for (int y = 0; y < to.height; ++y) {
    // Rounds down, so the source row stays below from.height: from 16 rows to 32, row 31 reads 15.
    // The product is taken in 64 bits.
    int sy = static_cast<int>(static_cast<int64_t>(y) * from.height / to.height);
    for (int x = 0; x < to.width; ++x) {
      int sx = static_cast<int>(static_cast<int64_t>(x) * from.width / to.width);
      std::memcpy(&to.bgra[(static_cast<size_t>(y) * static_cast<size_t>(to.width) + static_cast<size_t>(x)) * 4],
                  &from.bgra[(static_cast<size_t>(sy) * static_cast<size_t>(from.width) + static_cast<size_t>(sx)) * 4],
                  4);
    }
  }
  return to;
}

// Finds and decodes a picture by number; each failure sets the last error, which the Load
// functions leave for their caller.
std::optional<Picture> load(HINSTANCE module, LPCWSTR name, WORD kind) {
  if (!module) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  // Null is tested separately because IS_INTRESOURCE looks only at the high bits and would accept
  // it as number 0.
  if (!name || !IS_INTRESOURCE(name)) {  // resources are known by number only
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  auto bytes = resources::find(module, kind, id);
  if (!bytes) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  auto picture = decode(*bytes);
  if (!picture) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return picture;
}

// A bitmap in the screen's format with the picture's colours (transparent pixels black when
// `black_where_clear`).
HBITMAP screen_bitmap(const Picture& p, bool black_where_clear) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = p.width;
  // A negative height makes the rows top-down, the order of p.bgra, so one index serves both
  // buffers.
  info.bmiHeader.biHeight = -p.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < static_cast<size_t>(p.width) * static_cast<size_t>(p.height); ++i) {
    const uint8_t* px = &p.bgra[i * 4];
    bool clear = black_where_clear && px[3] < 128;
    // Alpha is dropped and the top byte left 0: bytes 10 20 30 FF become 0x00302010.
    out[i] = clear ? 0 : static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
  }
  // The blit converts the 32-bit pixels to the screen's own depth.
  HBITMAP result = CreateCompatibleBitmap(nullptr, p.width, p.height);
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ old_from = SelectObject(from, dib);
  HGDIOBJ old_to = result ? SelectObject(to, result) : nullptr;
  if (result) BitBlt(to, 0, 0, p.width, p.height, from, 0, 0, SRCCOPY);
  // Both bitmaps leave their contexts before these are deleted: a bitmap still selected cannot be
  // deleted, nor selected into another context.
  if (result) SelectObject(to, old_to);
  SelectObject(from, old_from);
  DeleteDC(from);
  DeleteDC(to);
  DeleteObject(dib);
  return result;
}

// Alpha becomes one bit, split at 128 exactly as screen_bitmap splits it. Masked pixels must be
// black in the colour bitmap, or they would tint the background when the icon is drawn.
HICON make_icon(const Picture& p) {
  // The mask: one bit per pixel, rows padded to 16 bits, set where the background shows.
  size_t row = static_cast<size_t>((p.width + 15) / 16 * 2);
  // Starts all opaque; the loop sets bits from the left, so x = 10 is 0x20 in byte 1. A row 17
  // pixels wide takes 4 bytes.
  std::vector<uint8_t> mask(row * static_cast<size_t>(p.height), 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.bgra[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4 + 3] < 128)
        mask[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  HBITMAP mask_bitmap = CreateBitmap(p.width, p.height, 1, 1, mask.data());
  HBITMAP colour = screen_bitmap(p, true);
  HICON icon = nullptr;
  if (mask_bitmap && colour) {
    ICONINFO info{TRUE, static_cast<DWORD>(p.width / 2), static_cast<DWORD>(p.height / 2), mask_bitmap, colour};
    icon = CreateIconIndirect(&info);
  }
  // CreateIconIndirect copies both bitmaps, so they are released here whether or not the icon was
  // made.
  DeleteObject(mask_bitmap);
  DeleteObject(colour);
  return icon;
}

}  // namespace

HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
  auto picture = load(module, name, resources::icon);
  return picture ? make_icon(*picture) : nullptr;
}

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
  auto picture = load(module, name, resources::bitmap);
  return picture ? screen_bitmap(*picture, false) : nullptr;
}

// The flags are ignored. The type is checked first, so that everything after it can treat whatever
// is not an icon as a bitmap.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT) {
  if (type != IMAGE_ICON && type != IMAGE_BITMAP) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  auto picture = load(module, name, type == IMAGE_ICON ? resources::icon : resources::bitmap);
  if (!picture) return nullptr;
  Picture sized = stretched(*picture, width, height);
  return type == IMAGE_ICON ? static_cast<HANDLE>(make_icon(sized)) : static_cast<HANDLE>(screen_bitmap(sized, false));
}
