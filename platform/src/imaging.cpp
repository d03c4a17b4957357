// The image decoder on stb_image, fed through the caller's pull callback.
#include <platform/imaging.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi_internal.h"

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
// 64 MiB of input; a chunk that would cross it is dropped and counts as the end of the data.
constexpr size_t kMaxInput = size_t{64} << 20;

// Pulls through the callback. While recording, what it pulls is kept so that decoding can
// start again from the first byte after the header has been looked at.
struct Pull {
  DecompressImageInfo* info = nullptr;
  std::vector<uint8_t> replay;
  size_t replay_pos = 0;
  size_t total = 0;
  bool recording = true;
  bool ended = false;
  bool starved = false;  // the decoder wanted bytes after the data had ended: it was cut short

  // After rewind() the kept bytes are served first, then the callback continues where it stopped.
  // The result may be shorter than `size` once the data has ended.
  int read(char* data, int size) {
    int done = 0;
    if (!recording && replay_pos < replay.size()) {
      size_t n = std::min(replay.size() - replay_pos, static_cast<size_t>(size));
      std::memcpy(data, replay.data() + replay_pos, n);
      replay_pos += n;
      done = static_cast<int>(n);
    }
    while (done < size && !ended) {
      // A request for 128 bytes with a 50-byte buffer becomes pulls of 50, 50 and 28. A short
      // chunk is not the end, since the loop asks again.
      DWORD want = std::min(static_cast<DWORD>(size - done), info->dwBufferMax);
      DWORD got = info->pfnGetData(reinterpret_cast<LPSTR>(info->pbBuffer), want, info->lParam);
      // More than `want` could overrun `data`, so it ends the input as an empty chunk does.
      // `ended` stays set, so the callback is not called again.
      if (got == 0 || got > want || total + got > kMaxInput) {
        ended = true;
        break;
      }
      info->dwBufferCurrent = got;
      std::memcpy(data + done, info->pbBuffer, got);
      if (recording) replay.insert(replay.end(), info->pbBuffer, info->pbBuffer + got);
      total += got;
      done += static_cast<int>(got);
    }
    // A short read still delivers data, so only an empty one counts, and only while decoding, not
    // during the header look.
    if (done == 0 && size > 0 && !recording) starved = true;
    return done;
  }

  // `ended` and `total` stay as they are: the callback cannot go back, and a small file may
  // already be wholly in `replay`.
  void rewind() {
    recording = false;
    replay_pos = 0;
  }

  static int read_cb(void* user, char* data, int size) { return static_cast<Pull*>(user)->read(data, size); }
  // The source cannot seek, so skipped bytes are read and discarded, and during the header look
  // they are recorded too. Skipping 1200 bytes takes reads of 512, 512 and 176.
  static void skip_cb(void* user, int n) {
    char scratch[512];
    auto* p = static_cast<Pull*>(user);
    while (n > 0) {
      int got = p->read(scratch, std::min(n, static_cast<int>(sizeof scratch)));
      if (got <= 0) break;
      n -= got;
    }
  }
  // While recording, `replay` holds bytes already delivered; after rewind() it must be used up as
  // well.
  static int eof_cb(void* user) {
    auto* p = static_cast<Pull*>(user);
    return p->ended && (p->recording || p->replay_pos >= p->replay.size());
  }
};

// Frees the decoded pixels on every return path.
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
  // The negative height makes the rows run top-down, so row 0 is the top one.
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, static_cast<WORD>(depth), BI_RGB, 0, 0, 0, 0, 0};
  // Plain BI_RGB at 16 bits means 5-5-5; these masks select 5-6-5.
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

  Pull pull;
  pull.info = info;
  stbi_io_callbacks callbacks{Pull::read_cb, Pull::skip_cb, Pull::eof_cb};
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_callbacks(&callbacks, &pull, &width, &height, &channels)) return E_FAIL;
  int max_width = info->iMaxWidth > 0 ? info->iMaxWidth : 10000;
  int max_height = info->iMaxHeight > 0 ? info->iMaxHeight : 10000;
  // Checked from the header alone, before memory for the pixels is spent. The product is 64-bit:
  // 8192 x 2048 just passes, 8192 x 2049 fails.
  if (width <= 0 || height <= 0 || width > max_width || height > max_height ||
      int64_t{width} * height > kMaxPixels)
    return E_FAIL;
  pull.rewind();
  StbImage image;
  int w = 0, h = 0;
  // The final 4 asks for four bytes per pixel whatever the file holds; the row arithmetic below
  // relies on it.
  image.pixels = stbi_load_from_callbacks(&callbacks, &pull, &w, &h, &channels, 4);
  // stb_image fills what a cut file lacks with zeros; the device's decoder refuses it.
  if (!image.pixels || w != width || h != height || pull.starved) return E_FAIL;

  // Rounds down but never to zero: 3 pixels at 10 percent become 1. A scale above 100 enlarges, so
  // the limits are checked again.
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
  // Nearest source column, always below `width`: 5 columns shrunk to 3 take 0, 1 and 3. Rows are
  // chosen the same way.
  for (int x = 0; x < out_w; ++x) columns[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * width / out_w);
  // Decoded pixels are opaque colours: the fourth byte of 32-bit results is 0, as for any
  // picture that does not come with an alpha mask.
  std::vector<uint32_t> row(static_cast<size_t>(out_w));
  for (int y = 0; y < out_h; ++y) {
    const stbi_uc* source = image.pixels + static_cast<size_t>(int64_t{y} * height / out_h) * static_cast<size_t>(width) * 4;
    for (int x = 0; x < out_w; ++x) {
      const stbi_uc* p = source + static_cast<size_t>(columns[static_cast<size_t>(x)]) * 4;
      // Red, green, blue bytes become 0x00RRGGBB: 255, 128, 0 gives 0x00FF8000.
      row[static_cast<size_t>(x)] = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
    gdi::write_row(*surface, y, 0, out_w, row.data());
  }
  *info->phBM = bitmap;
  if (info->pfnImageProgress) info->pfnImageProgress(bitmap, TRUE, info->lParam);
  return S_OK;
}
