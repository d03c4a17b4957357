// Device contexts behind HDCs: what they draw on, where, through which clip, with what.
#pragma once

#include <platform/gdi.h>
#include <platform/user.h>

#include <memory>

namespace gdi {

struct Surface;

// Coordinates: logical (what callers pass) + origin = device (pixels of the surface).
struct DC {
  enum class Kind { screen, window, memory };
  Kind kind = Kind::screen;
  HWND window = nullptr;             // window DCs
  std::shared_ptr<Surface> surface;  // null: draws nothing (a memory DC with no bitmap)
  HBITMAP bitmap = nullptr;          // memory DCs: the selected bitmap
  POINT origin{};
  RECT area{};              // device pixels the DC reaches, for reads and writes
  bool has_update = false;  // paint DCs: outputs stay inside the update area too
  RECT update{};            // device coordinates
  bool has_clip = false;    // the caller's clip (SelectClipRgn, IntersectClipRect)
  RECT clip{};              // device coordinates
  COLORREF text_colour = 0;
  COLORREF bk_colour = 0xFFFFFF;
  int bk_mode = 2;       // OPAQUE
  HFONT font = nullptr;  // null: the default font
  HPEN pen = nullptr;    // null: the black pen
  HBRUSH brush = nullptr;
  POINT position{};  // MoveToEx / LineTo
  virtual ~DC();

  // The rectangle outputs may touch, in device coordinates (possibly empty).
  RECT output_clip() const;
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
