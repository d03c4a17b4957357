/*
 * Composes the device screen into pixels, writes them as a PNG and reads a PNG back as 0xRRGGBB
 * values, so that two pictures can be compared channel by channel.
 */
#include <platform/testing.h>

#include "drawing/gdi_internal.h"
#include "drawing/screen_png.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace halvane_testing {

// The largest difference in one of the low three bytes: 0x102030 against 0x112530 gives 5. The top
// byte is ignored.
int channel_distance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

ScreenShot capture_screen() {
  ScreenShot shot;
  shot.pixels = gdi::compose_screen(&shot.width, &shot.height);
  return shot;
}

bool save_screen_png(const std::string& host_path) {
  ScreenShot shot = capture_screen();
  return gdi::write_png(host_path, shot.width, shot.height, shot.pixels);
}

bool load_png(const std::string& host_path, ScreenShot* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, host_path.c_str())) return false;
  // libpng converts whatever the file holds to three bytes a pixel, which the loop below relies
  // on.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
  // Written only after the whole read succeeded, so a failure leaves the picture as it was.
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->pixels.clear();
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    picture->pixels.push_back(static_cast<uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
  return true;
}

}  // namespace halvane_testing
