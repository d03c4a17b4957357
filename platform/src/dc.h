// Device contexts behind HDCs. Drawing extends DC with surfaces and selected objects.
#pragma once

#include <platform/gdi.h>
#include <platform/user.h>

#include <memory>

namespace gdi {

struct DC {
  enum class Kind { screen, window, memory };
  Kind kind = Kind::screen;
  HWND window = nullptr;  // window DCs
  virtual ~DC() = default;
};

// Registers a DC and returns its handle.
HDC register_dc(std::unique_ptr<DC> dc);
// The DC behind a handle, or null when the handle is not a live DC.
DC* lookup_dc(HDC dc);
// Deletes a DC; false when the handle was not live.
bool release_dc(HDC dc);

// The screen as device.conf describes it (defaults: 240x320, 96 dpi, 16 bits).
struct ScreenInfo {
  int width = 240;
  int height = 320;
  int dpi = 96;
  int bpp = 16;
};
ScreenInfo screen_info();

}  // namespace gdi
