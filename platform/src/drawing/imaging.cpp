// The image decoder: the caller's pull callback fills memory, a format's decoder reads it, and
// the picture is scaled into a bitmap of the asked depth.
#include <platform/imaging.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "drawing/gdi_internal.h"
#include "drawing/image_decoders.h"

namespace {

constexpr size_t kMaxInput = size_t{64} << 20;

// Takes the whole input through the callback, at most kMaxInput bytes; false when there is more.
bool pull_all(DecompressImageInfo* info, std::vector<uint8_t>* out) {
  for (;;) {
    DWORD got = info->pfnGetData(reinterpret_cast<LPSTR>(info->pbBuffer), info->dwBufferMax, info->lParam);
    if (got == 0) return true;
    if (got > info->dwBufferMax || out->size() + got > kMaxInput) return false;
    info->dwBufferCurrent = got;
    out->insert(out->end(), info->pbBuffer, info->pbBuffer + got);
  }
}

// The format is told by the file's first bytes, whatever its name.
bool decode(const std::vector<uint8_t>& input, const imaging::Limits& limits, imaging::Picture* picture) {
  const uint8_t* data = input.data();
  const size_t size = input.size();
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return imaging::decode_jpeg(data, size, limits, picture);
  if (size >= 3 && std::memcmp(data, "GIF", 3) == 0) return imaging::decode_gif(data, size, limits, picture);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return imaging::decode_bmp(data, size, limits, picture);
  return false;
}

HBITMAP make_target(int depth, int width, int height) {
  if (depth == gdi::screen_info().bpp) return CreateCompatibleBitmap(nullptr, width, height);
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header =
      BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, static_cast<WORD>(depth), BI_RGB, 0, 0, 0, 0, 0};
  if (depth == 16) {
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
  }
  void* bits = nullptr;
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
}

}  // namespace

HRESULT DecompressImageIndirect(DecompressImageInfo* info) {
  if (!info || (info->dwSize != DECOMPRESS_IMAGE_INFO_DEVICE_SIZE && info->dwSize != sizeof(DecompressImageInfo)) ||
      !info->phBM || !info->pfnGetData || !info->pbBuffer || info->dwBufferMax == 0)
    return E_INVALIDARG;
  *info->phBM = nullptr;
  int depth = info->iBitDepth;
  if (depth == 0) depth = info->hdc ? GetDeviceCaps(info->hdc, BITSPIXEL) : gdi::screen_info().bpp;
  if (depth != 16 && depth != 24 && depth != 32) return E_INVALIDARG;
  int scale = info->iScale > 0 ? info->iScale : 100;

  imaging::Limits limits;
  limits.max_width = info->iMaxWidth > 0 ? info->iMaxWidth : 10000;
  limits.max_height = info->iMaxHeight > 0 ? info->iMaxHeight : 10000;
  std::vector<uint8_t> input;
  imaging::Picture picture;
  if (!pull_all(info, &input) || !decode(input, limits, &picture)) return E_FAIL;
  const int width = picture.width, height = picture.height;

  const int64_t scaled_w = std::max<int64_t>(1, int64_t{width} * scale / 100);
  const int64_t scaled_h = std::max<int64_t>(1, int64_t{height} * scale / 100);
  if (!limits.admit(scaled_w, scaled_h)) return E_FAIL;
  const int out_w = static_cast<int>(scaled_w), out_h = static_cast<int>(scaled_h);
  HBITMAP bitmap = make_target(depth, out_w, out_h);
  auto surface = gdi::surface_of(bitmap);
  if (!surface) {
    if (bitmap) DeleteObject(bitmap);
    return E_OUTOFMEMORY;
  }
  std::vector<int> columns(static_cast<size_t>(out_w));
  for (int x = 0; x < out_w; ++x) columns[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * width / out_w);
  // Decoded pixels are opaque colours: the fourth byte of 32-bit results is 0, as for any
  // picture that does not come with an alpha mask.
  std::vector<uint32_t> row(static_cast<size_t>(out_w));
  for (int y = 0; y < out_h; ++y) {
    const uint32_t* source =
        picture.pixels.data() + static_cast<size_t>(int64_t{y} * height / out_h) * static_cast<size_t>(width);
    for (int x = 0; x < out_w; ++x) row[static_cast<size_t>(x)] = source[columns[static_cast<size_t>(x)]];
    gdi::write_row(*surface, y, 0, out_w, row.data());
  }
  *info->phBM = bitmap;
  if (info->pfnImageProgress) info->pfnImageProgress(bitmap, TRUE, info->lParam);
  return S_OK;
}
