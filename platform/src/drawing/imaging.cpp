// The image decoder on stb_image, fed through the caller's pull callback.
#include <platform/imaging.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "drawing/gdi_internal.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

namespace {

// Whatever the record allows, a picture on a handheld never needs more than this.
constexpr int64_t kMaxPixels = int64_t{4096} * 4096;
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

// The pulled bytes as stb_image's input. A read after the end means the file was cut short.
struct Reader {
  const std::vector<uint8_t>* data = nullptr;
  size_t pos = 0;
  bool starved = false;

  static int read_cb(void* user, char* out, int size) {
    auto* r = static_cast<Reader*>(user);
    size_t n = std::min(r->data->size() - r->pos, static_cast<size_t>(std::max(size, 0)));
    if (n == 0 && size > 0) r->starved = true;
    if (n) std::memcpy(out, r->data->data() + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
  }
  static void skip_cb(void* user, int n) {
    auto* r = static_cast<Reader*>(user);
    if (n <= 0) return;
    size_t left = r->data->size() - r->pos;
    if (static_cast<size_t>(n) > left) r->starved = true;
    r->pos += std::min(left, static_cast<size_t>(n));
  }
  static int eof_cb(void* user) {
    auto* r = static_cast<Reader*>(user);
    return r->pos >= r->data->size();
  }
};

// stb_image 2.27 writes past its Huffman size table when a DHT segment declares more than
// 256 codes, and reads before its symbol table when a table has 256 (symbol 255 looks like its
// "not in the fast table" mark); no encoder writes tables that large, so they are refused
// before they reach it. It also decodes a scan with Huffman tables that no DHT defined,
// reading uninitialised memory; such scans are refused too. Walks every marker segment,
// stepping over entropy-coded data (where FF is followed by 00 or a restart marker).
bool jpeg_tables_sound(const std::vector<uint8_t>& d) {
  // stb_image takes any run of FF bytes before the D8 of the start marker.
  size_t i = 0;
  while (i < d.size() && d[i] == 0xFF) ++i;
  if (i == 0 || i >= d.size() || d[i] != 0xD8) return true;  // not a JPEG
  ++i;
  bool defined[2][4] = {};  // [DC, AC][table]
  while (i + 1 < d.size()) {
    if (d[i] != 0xFF) {
      ++i;  // entropy-coded data
      continue;
    }
    uint8_t marker = d[i + 1];
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      i += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xD9) return true;
    if (i + 3 >= d.size()) return true;
    size_t length = (static_cast<size_t>(d[i + 2]) << 8) | d[i + 3];
    size_t end = std::min(d.size(), i + 2 + length);
    auto byte = [&d](size_t at) -> size_t { return at < d.size() ? d[at] : 0; };
    if (marker == 0xDA) {
      // Start of scan: DC tables serve scans that start at coefficient 0, AC tables the others.
      size_t components = byte(i + 4);
      size_t spectral_start = byte(i + 5 + 2 * components), spectral_end = byte(i + 6 + 2 * components);
      for (size_t c = 0; c < components; ++c) {
        size_t tables = byte(i + 6 + 2 * c);
        if (spectral_start == 0 && (tables >> 4) < 4 && !defined[0][tables >> 4]) return false;
        if (spectral_end > 0 && (tables & 15) < 4 && !defined[1][tables & 15]) return false;
      }
    }
    if (marker == 0xC4) {
      // As stb_image reads it: tables until the length is used up, even past the segment.
      long left = static_cast<long>(length) - 2;
      size_t t = i + 4;
      while (left > 0) {
        defined[(byte(t) >> 4) & 1][byte(t) & 3] = true;
        size_t codes = 0;
        for (size_t k = 1; k <= 16; ++k) codes += byte(t + k);
        if (codes > 255) return false;
        t += 17 + codes;
        left -= static_cast<long>(17 + codes);
      }
      if (t > d.size()) return true;
      end = std::max(end, t);
    }
    i = end;
  }
  return true;
}

struct StbImage {
  stbi_uc* pixels = nullptr;
  ~StbImage() { stbi_image_free(pixels); }
};

HBITMAP make_target(int depth, int width, int height) {
  if (depth == gdi::screen_info().bpp) return CreateCompatibleBitmap(nullptr, width, height);
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, static_cast<WORD>(depth), BI_RGB, 0, 0, 0, 0, 0};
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

  std::vector<uint8_t> input;
  if (!pull_all(info, &input) || !jpeg_tables_sound(input)) return E_FAIL;
  Reader reader;
  reader.data = &input;
  stbi_io_callbacks callbacks{Reader::read_cb, Reader::skip_cb, Reader::eof_cb};
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_callbacks(&callbacks, &reader, &width, &height, &channels)) return E_FAIL;
  int max_width = info->iMaxWidth > 0 ? info->iMaxWidth : 10000;
  int max_height = info->iMaxHeight > 0 ? info->iMaxHeight : 10000;
  if (width <= 0 || height <= 0 || width > max_width || height > max_height ||
      int64_t{width} * height > kMaxPixels)
    return E_FAIL;
  reader = Reader{};
  reader.data = &input;
  StbImage image;
  int w = 0, h = 0;
  image.pixels = stbi_load_from_callbacks(&callbacks, &reader, &w, &h, &channels, 4);
  // stb_image fills what a cut file lacks with zeros; the device's decoder refuses it.
  if (!image.pixels || w != width || h != height || reader.starved) return E_FAIL;

  int out_w = std::max(1, static_cast<int>(int64_t{width} * scale / 100));
  int out_h = std::max(1, static_cast<int>(int64_t{height} * scale / 100));
  if (out_w > max_width || out_h > max_height || int64_t{out_w} * out_h > kMaxPixels) return E_FAIL;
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
    const stbi_uc* source = image.pixels + static_cast<size_t>(int64_t{y} * height / out_h) * static_cast<size_t>(width) * 4;
    for (int x = 0; x < out_w; ++x) {
      const stbi_uc* p = source + static_cast<size_t>(columns[static_cast<size_t>(x)]) * 4;
      row[static_cast<size_t>(x)] = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
    gdi::write_row(*surface, y, 0, out_w, row.data());
  }
  *info->phBM = bitmap;
  if (info->pfnImageProgress) info->pfnImageProgress(bitmap, TRUE, info->lParam);
  return S_OK;
}
