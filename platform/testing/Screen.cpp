#include <platform/testing.h>

#include "gdi_internal.h"
#include "screen_png.h"

namespace halvane_testing {

ScreenShot capture_screen() {
  ScreenShot shot;
  shot.pixels = gdi::compose_screen(&shot.width, &shot.height);
  return shot;
}

bool save_screen_png(const std::string& host_path) {
  ScreenShot shot = capture_screen();
  return gdi::write_png(host_path, shot.width, shot.height, shot.pixels);
}

}  // namespace halvane_testing
