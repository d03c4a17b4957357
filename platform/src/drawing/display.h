// The desktop display: HALVANE_DISPLAY=sdl shows the process's screen in a desktop window and
// turns the desktop's keys and mouse into the device's keys and stylus. Headless otherwise.
#pragma once

namespace display {

// Opens the display on first call when it is asked for; cheap afterwards.
void ensure_started();

}  // namespace display
