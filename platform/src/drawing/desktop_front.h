// Which desktop window is on top. With HALVANE_DISPLAY=sdl each process of the device shows its
// screen in a desktop window of its own, and the desktop raises and focuses windows as it
// pleases: a window manager by its own rules, a bare X server not at all. On the device the
// foreground program is in front and takes the keys, so the display keeps the desktop window of
// the device's foreground program on top and holding the keyboard focus.
//
// The device's foreground program is the process noted last as such (xproc::noted_foreground).
// Its display raises and focuses its window whenever that record changes, whenever one of its
// windows comes to the front again (a second start brings the running program back), and
// whenever another window of the device has appeared on the desktop, since a new window comes up
// on top: the stacking record (".platform/desktop") tells the displays of the others. A raise
// returns once the desktop has carried it out; a display that raised while another program came
// to the front writes the stacking record as well, so that of two raises close together the one
// for the program in front is carried out last.
//
// When the foreground program has closed its last window, or has ended, the next program that has
// a window in front comes to the front (xproc::next_foreground_process), so that the next key
// reaches a window.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "xproc/xproc.h"

class DesktopFront {
 public:
  // Any thread: a window of this process came to the front.
  static void came_to_front();

  // The display thread, once this process's desktop window is shown.
  void window_shown();
  // The display thread, every turn; `raise` brings this process's desktop window on top with the
  // keyboard focus and returns once the desktop has done so.
  void turn(const std::function<void()>& raise);
  // The display thread, when a key or a mouse button is pressed in this process's window: the user
  // acts on the window they see, which a window manager or a click put on top. Its program comes
  // to the front of the device, if it was not there.
  void pressed();

 private:
  using Clock = std::chrono::steady_clock;

  bool ours(const xproc::Noted& noted) const;

  bool raised_once_ = false;
  xproc::Noted raised_for_;
  std::string raised_stacking_;
  unsigned raised_fronts_ = 0;
  // Whether this process has shown a window since it was last in front; only then has it closed
  // its last one.
  bool had_window_ = false;
  // Since when it has shown none.
  std::optional<Clock::time_point> nothing_since_;
  Clock::time_point last_look_{};
};
