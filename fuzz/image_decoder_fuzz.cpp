// Arbitrary bytes through the system image decoder (GIF, BMP, JPEG), pulled in small pieces,
// at the screen's depth, at 24 bits and at half size; every bitmap made is measured and deleted.
#include <platform/imaging.h>

#include <algorithm>
#include <cstring>

namespace {
struct Input {
  const uint8_t* data;
  size_t size, pos;
};
DWORD CALLBACK pull(LPSTR buffer, DWORD count, LPARAM param) {
  auto* in = reinterpret_cast<Input*>(param);
  size_t n = std::min<size_t>(count, in->size - in->pos);
  if (n) std::memcpy(buffer, in->data + in->pos, n);
  in->pos += n;
  return static_cast<DWORD>(n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (auto [depth, scale] : {std::pair{0, 100}, std::pair{24, 100}, std::pair{32, 50}}) {
    Input in{data, size, 0};
    BYTE buffer[333];
    HBITMAP bitmap = nullptr;
    DecompressImageInfo info{};
    info.dwSize = DECOMPRESS_IMAGE_INFO_DEVICE_SIZE;
    info.pbBuffer = buffer;
    info.dwBufferMax = sizeof buffer;
    info.phBM = &bitmap;
    info.iBitDepth = depth;
    info.lParam = reinterpret_cast<LPARAM>(&in);
    info.iScale = scale;
    info.iMaxWidth = info.iMaxHeight = 2000;
    info.pfnGetData = pull;
    if (SUCCEEDED(DecompressImageIndirect(&info)) && bitmap) {
      BITMAP bm{};
      GetObject(bitmap, sizeof bm, &bm);
      DeleteObject(bitmap);
    }
  }
  return 0;
}
