#include <base/gfx/TextDrawing.h>

#include <cstdint>

UINT horizontal_flag(int index) {
  static constexpr UINT kFlags[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  return index >= 0 && index < 3 ? kFlags[index] : 0;
}

UINT vertical_flag(int index) {
  static constexpr UINT kFlags[] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
  return index >= 0 && index < 3 ? kFlags[index] : 0;
}

namespace {

// A prefix length moved back off the low half of a surrogate pair.
size_t whole_characters(std::u16string_view text, size_t length) {
  if (length > 0 && length < text.size() && text[length] >= 0xDC00 && text[length] < 0xE000 &&
      text[length - 1] >= 0xD800 && text[length - 1] < 0xDC00)
    return length - 1;
  return length;
}

}  // namespace

size_t ellipsis_cut(std::u16string_view text, int box_width, int ellipsis_width,
                    const std::function<int(std::u16string_view)>& width_of) {
  // The search runs over lengths; each length is measured as its whole characters, which
  // keeps the widths in order.
  size_t lo = 0, hi = text.size();
  for (;;) {
    const size_t mid = (lo + hi) / 2;
    const int w = width_of(text.substr(0, whole_characters(text, mid)));
    if (static_cast<int64_t>(w) + ellipsis_width >= box_width) {
      if (hi == mid) break;
      hi = mid;
    } else {
      if (lo == mid) break;
      lo = mid;
    }
  }
  return whole_characters(text, lo);
}
