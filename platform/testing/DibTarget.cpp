/*
 * Gives drawing tests a 32-bit bitmap whose pixels can be read directly. The constructor selects a
 * DIB section into a memory DC, so what is drawn through dc_ lands in the memory pixels_ points
 * to, which fill writes and ink examines.
 */
#include <platform/testing.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace halvane_testing {

DibTarget::DibTarget(int width, int height, uint32_t fill_colour) : width_(width), height_(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so row 0 is the top row and comes first in
  // memory.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_ || !bits) throw std::runtime_error("CreateDIBSection failed");
  pixels_ = static_cast<uint32_t*>(bits);
  dc_ = CreateCompatibleDC(nullptr);
  previous_ = SelectObject(dc_, bitmap_);
  fill(fill_colour);
}

DibTarget::~DibTarget() {
  // The order matters: a bitmap still selected into a DC cannot be deleted.
  SelectObject(dc_, previous_);
  DeleteDC(dc_);
  DeleteObject(bitmap_);
}

void DibTarget::fill(uint32_t colour) { std::fill(pixels_, pixels_ + width_ * height_, colour); }

// Right and bottom are exclusive: a single differing pixel at (3, 5) gives {3, 5, 4, 6}. Without
// any, the rectangle is all zeros. The top byte of background is ignored.
RECT DibTarget::ink(uint32_t background) const {
  RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (at(x, y) != (background & 0xFFFFFF)) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r.left == INT_MAX ? RECT{} : r;
}

}  // namespace halvane_testing
