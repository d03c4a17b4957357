#include "drawing/desktop_sync.h"

#ifdef HALVANE_HAS_SDL
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#endif

namespace display {

#ifdef HALVANE_HAS_SDL

void wait_for_desktop(SDL_Window* window) {
  // Both libraries are loaded already, SDL by the display and libX11 by SDL's X11 driver: found,
  // not loaded again.
  using GetInfo = decltype(&SDL_GetWindowWMInfo);
  using Sync = decltype(&XSync);
  static const GetInfo get_info = [] {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return sdl ? reinterpret_cast<GetInfo>(dlsym(sdl, "SDL_GetWindowWMInfo")) : nullptr;
  }();
  static const Sync sync = [] {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return x11 ? reinterpret_cast<Sync>(dlsym(x11, "XSync")) : nullptr;
  }();
  if (!window || !get_info || !sync) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (get_info(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  sync(info.info.x11.display, False);
}

#else

void wait_for_desktop(SDL_Window*) {}

#endif

}  // namespace display
