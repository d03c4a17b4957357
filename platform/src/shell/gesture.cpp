// Tap-and-hold: a loop that watches the stylus after it went down.
#include <platform/shell.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "kernel/clock.h"
#include "kernel/device.h"
#include "windows/window_internal.h"

namespace {

constexpr int kDefaultLongPressMs = 500;
// Further than this from where it went down (either axis) the stylus has moved.
constexpr LONG kStillSlop = 5;
// A manual clock that nobody moves must not hold the loop for ever.
constexpr auto kManualClockPatience = std::chrono::seconds(3);

// The stylus position of a mouse message, on the screen.
POINT screen_point(const MSG& m) {
  POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  ClientToScreen(m.hwnd, &p);
  return p;
}

}  // namespace

DWORD SHRecognizeGesture(SHRGINFO* info) {
  if (!info || (info->cbSize != 20 && info->cbSize != sizeof(SHRGINFO)) || !IsWindow(info->hwndClient)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (GetKeyState(VK_LBUTTON) >= 0) return 0;  // the stylus is already up
  DWORD hold = static_cast<DWORD>(std::clamp(device::conf_int("long_press_ms", kDefaultLongPressMs), 1, 60000));
  if (info->dwFlags & SHRG_LONGDELAY) hold *= 2;
  POINT down = info->ptDown;
  ClientToScreen(info->hwndClient, &down);
  DWORD start = GetTickCount();
  auto patience = std::chrono::steady_clock::now() + kManualClockPatience;
  DWORD const recognised = (info->dwFlags & SHRG_RETURNCMD) ? GN_CONTEXTMENU : 0;
  for (;;) {
    uint64_t mark = user::wake_mark();
    // Time that passes while the stylus stays (a hold of the testing API) counts first.
    bool paused = user::spend_pause_before_stylus();
    if (GetTickCount() - start >= hold) return recognised;
    if (paused) continue;
    MSG m;
    if (PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) {
      if (m.message == WM_MOUSEMOVE) {
        POINT at = screen_point(m);
        if (std::labs(at.x - down.x) <= kStillSlop && std::labs(at.y - down.y) <= kStillSlop) {
          PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
          continue;
        }
      }
      return 0;  // lifted, moved away, or a quit: left for the caller's loop
    }
    DWORD held = GetTickCount() - start;
    if (kernel_clock::is_manual()) {
      if (std::chrono::steady_clock::now() >= patience) return 0;
      user::wait_for_change(mark, 100);
    } else {
      user::wait_for_change(mark, hold - held);
    }
  }
}
