// The desktop display: HALVANE_DISPLAY=sdl shows the process's screen in a desktop window and
// turns the desktop's keys and mouse into the device's keys and stylus. Headless otherwise.
#pragma once

#include <string>

namespace display {

// Opens the display on first call when it is asked for; cheap afterwards.
void ensure_started();

// The name the desktop window's title gives the process, when its program's file name is not
// what a person knows it by (the Today screen is the device tool). Set before the display opens.
void set_program_name(const std::string& name);

}  // namespace display
