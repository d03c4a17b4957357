// Waiting for the desktop: SDL sends its requests to the X server without waiting for them to be
// carried out, and the order in which the server carries out those of different processes is
// its own. Apart from display.cpp, so that X11's names stay out of the rest.
#pragma once

struct SDL_Window;

namespace display {

// Returns once the desktop has carried out what was asked of it for `window` so far (on X11 a
// round trip to the server); at once on a desktop that gives no such way.
void wait_for_desktop(SDL_Window* window);

}  // namespace display
