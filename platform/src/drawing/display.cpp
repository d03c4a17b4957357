#include "drawing/display.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "drawing/desktop_front.h"
#include "drawing/desktop_sync.h"
#include "drawing/gdi_internal.h"
#include "kernel/device.h"
#include "kernel/modules.h"
#include "kernel/utf.h"
#include "windows/window_internal.h"
#include "xproc/xproc.h"

#ifdef HALVANE_HAS_SDL
#include <SDL.h>
#include <dlfcn.h>
#endif

namespace display {
namespace {

std::mutex name_lock;
std::string program_name;

bool asked_for() {
  const char* mode = std::getenv("HALVANE_DISPLAY");
  return mode && std::strcmp(mode, "sdl") == 0;
}

#ifdef HALVANE_HAS_SDL

// SDL is loaded when the display is asked for, not linked: with it come its audio, X11 and
// Wayland libraries, whose loading would cost every process of the device at its start,
// headless ones included.
struct Sdl {
  decltype(&SDL_Init) Init = nullptr;
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_Quit) Quit = nullptr;
  decltype(&SDL_GetDesktopDisplayMode) GetDesktopDisplayMode = nullptr;
  decltype(&SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&SDL_CreateRenderer) CreateRenderer = nullptr;
  decltype(&SDL_DestroyRenderer) DestroyRenderer = nullptr;
  decltype(&SDL_CreateTexture) CreateTexture = nullptr;
  decltype(&SDL_DestroyTexture) DestroyTexture = nullptr;
  decltype(&SDL_RenderSetIntegerScale) RenderSetIntegerScale = nullptr;
  decltype(&SDL_RenderSetLogicalSize) RenderSetLogicalSize = nullptr;
  decltype(&SDL_UpdateTexture) UpdateTexture = nullptr;
  decltype(&SDL_RenderClear) RenderClear = nullptr;
  decltype(&SDL_RenderCopy) RenderCopy = nullptr;
  decltype(&SDL_RenderPresent) RenderPresent = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_Delay) Delay = nullptr;
  decltype(&SDL_RaiseWindow) RaiseWindow = nullptr;
  decltype(&SDL_SetWindowInputFocus) SetWindowInputFocus = nullptr;

  // False when the library or one of its functions is missing: the process stays headless.
  bool load() {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    bool found = true;
    auto take = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      found = found && function;
    };
    take(Init, "SDL_Init");
    take(SetHint, "SDL_SetHint");
    take(Quit, "SDL_Quit");
    take(GetDesktopDisplayMode, "SDL_GetDesktopDisplayMode");
    take(CreateWindow, "SDL_CreateWindow");
    take(DestroyWindow, "SDL_DestroyWindow");
    take(CreateRenderer, "SDL_CreateRenderer");
    take(DestroyRenderer, "SDL_DestroyRenderer");
    take(CreateTexture, "SDL_CreateTexture");
    take(DestroyTexture, "SDL_DestroyTexture");
    take(RenderSetIntegerScale, "SDL_RenderSetIntegerScale");
    take(RenderSetLogicalSize, "SDL_RenderSetLogicalSize");
    take(UpdateTexture, "SDL_UpdateTexture");
    take(RenderClear, "SDL_RenderClear");
    take(RenderCopy, "SDL_RenderCopy");
    take(RenderPresent, "SDL_RenderPresent");
    take(PollEvent, "SDL_PollEvent");
    take(Delay, "SDL_Delay");
    take(RaiseWindow, "SDL_RaiseWindow");
    take(SetWindowInputFocus, "SDL_SetWindowInputFocus");
    // The library stays loaded: the display thread runs its code until the process ends.
    return found;
  }
};

Sdl sdl;

// The keys of the device on the desktop's keyboard: arrows navigate, Enter is the action key,
// Esc the back key (on a Smartphone, whose back key also deletes what was typed, Backspace too),
// F1 and F2 the soft keys where the device has them, the keyboard's Menu key and Shift+F10 (as
// desktop programs take it) the context key; letters and digits type. 0: the device has no such
// key.
UINT virtual_key(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_F1:
      return device::has_soft_keys() ? VK_F1 : 0;
    case SDLK_F2:
      return device::has_soft_keys() ? VK_F2 : 0;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_BACKSPACE:
      return device::smartphone() ? VK_ESCAPE : VK_BACK;
    case SDLK_APPLICATION:
      return VK_APPS;
    case SDLK_F10:
      return (key.mod & KMOD_SHIFT) ? VK_APPS : 0;
    case SDLK_SPACE:
      return VK_SPACE;
  }
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return static_cast<UINT>('A' + (key.sym - SDLK_a));
  if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return static_cast<UINT>('0' + (key.sym - SDLK_0));
  return 0;
}

int choose_zoom(int width, int height) {
  if (const char* z = std::getenv("HALVANE_ZOOM")) {
    int zoom = std::atoi(z);
    if (zoom >= 1 && zoom <= 8) return zoom;
  }
  SDL_DisplayMode mode;
  if (sdl.GetDesktopDisplayMode(0, &mode) != 0) return 1;
  int zoom = 1;
  while (zoom < 8 && width * (zoom + 1) <= mode.w * 9 / 10 && height * (zoom + 1) <= mode.h * 9 / 10) ++zoom;
  return zoom;
}

// The window's title names the program ("Today", "Halvane", "pword") and, as the only help a
// person at the window sees, the keys that act on this device (scripts/run prints the same).
std::string title() {
  std::string name;
  {
    std::lock_guard<std::mutex> g(name_lock);
    name = program_name;
  }
  if (name.empty()) {
    name = utf::to_utf8(modules::process_path());
    name.erase(0, name.find_last_of("\\/") + 1);
    if (name.size() > 4 && (name.ends_with(".exe") || name.ends_with(".EXE"))) name.resize(name.size() - 4);
  }
  std::string keys = "arrows, Enter (action)";
  if (device::has_soft_keys()) keys += ", F1/F2 (soft keys)";
  keys += device::smartphone() ? ", Esc or Backspace (back)" : ", Esc (back)";
  keys += ", Menu or Shift+F10 (context)";
  if (!device::smartphone()) keys += "; the mouse is the stylus";
  return name + ": " + keys;
}

// Each program of the device opens its window a step down and right of the last one's, so that
// none hides another exactly; within the desktop, starting over at its corner. The others are
// every other process of the device with windows, the one that started this program included.
SDL_Point window_position(int width, int height) {
  const size_t others = xproc::peers().size();
  constexpr int kStep = 40;
  SDL_DisplayMode mode;
  const bool known = sdl.GetDesktopDisplayMode(0, &mode) == 0;
  const int room_x = known ? (mode.w - width) / kStep : 8, room_y = known ? (mode.h - height) / kStep : 8;
  const int steps = std::max(1, std::min({room_x, room_y, 8}));
  const int k = static_cast<int>(others % static_cast<size_t>(steps));
  return SDL_Point{kStep / 2 + k * kStep, kStep / 2 + k * kStep};
}

class Display {
 public:
  void start() {
    thread_ = std::thread([this] { run(); });
  }
  ~Display() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    if (sdl.Init(SDL_INIT_VIDEO) != 0) return;
    gdi::ScreenInfo info = gdi::screen_info();
    int zoom = choose_zoom(info.width, info.height);
    const SDL_Point at = window_position(info.width * zoom, info.height * zoom);
    SDL_Window* window = sdl.CreateWindow(title().c_str(), at.x, at.y, info.width * zoom, info.height * zoom, 0);
    // The screen is small: SDL's own renderer draws it straight into the window, without loading
    // the desktop's GL drivers, whose start alone costs more than all the drawing.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = window ? sdl.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer ? sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                        info.width, info.height)
                                    : nullptr;
    if (texture) {
      // The renderer scales the device's pixels up by the zoom, and maps the mouse's window
      // coordinates back to device pixels in the events it delivers.
      sdl.RenderSetIntegerScale(renderer, SDL_TRUE);
      sdl.RenderSetLogicalSize(renderer, info.width, info.height);
      front_.window_shown();
      loop(window, renderer, texture);
    }
    if (texture) sdl.DestroyTexture(texture);
    if (renderer) sdl.DestroyRenderer(renderer);
    if (window) sdl.DestroyWindow(window);
    sdl.Quit();
  }

  void loop(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture) {
    bool pressed = false;
    // The screen last shown: a frame is drawn again only when it changed or the desktop lost what
    // the window showed.
    std::vector<uint32_t> shown;
    bool redraw = true;
    // The device's key each desktop key was pressed as, so that its release is the same key
    // (Shift may be let go before F10).
    UINT keys_down[SDL_NUM_SCANCODES] = {};
    auto raise = [&] {
      sdl.RaiseWindow(window);
      sdl.SetWindowInputFocus(window);
      wait_for_desktop(window);
    };
    while (!stop_) {
      SDL_Event e;
      while (sdl.PollEvent(&e)) {
        switch (e.type) {
          case SDL_QUIT:
            if (HWND front = GetForegroundWindow()) PostMessageW(front, WM_CLOSE, 0, 0);
            break;
          case SDL_KEYDOWN:
          case SDL_KEYUP: {
            const SDL_Scancode code = e.key.keysym.scancode;
            if (code < 0 || code >= SDL_NUM_SCANCODES) break;
            UINT vk = keys_down[code];
            if (e.type == SDL_KEYDOWN) {
              if (!vk) vk = virtual_key(e.key.keysym);
              keys_down[code] = vk;
              if (vk && !e.key.repeat) front_.pressed();
            } else {
              keys_down[code] = 0;
            }
            if (vk) user::inject_key(nullptr, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk);
            break;
          }
          case SDL_MOUSEBUTTONDOWN:
          case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            if (e.type == SDL_MOUSEBUTTONDOWN) front_.pressed();
            // A Smartphone has no stylus: a click only chooses the window.
            if (device::smartphone()) break;
            pressed = e.type == SDL_MOUSEBUTTONDOWN;
            user::inject_stylus(pressed ? WM_LBUTTONDOWN : WM_LBUTTONUP, POINT{e.button.x, e.button.y});
            break;
          case SDL_MOUSEMOTION:
            if (pressed) user::inject_stylus(WM_MOUSEMOVE, POINT{e.motion.x, e.motion.y});
            break;
          case SDL_WINDOWEVENT:
            redraw = true;
            break;
        }
      }
      front_.turn(raise);
      int w, h;
      std::vector<uint32_t> pixels = gdi::compose_screen(&w, &h);
      if (redraw || pixels != shown) {
        sdl.UpdateTexture(texture, nullptr, pixels.data(), w * 4);
        sdl.RenderClear(renderer);
        sdl.RenderCopy(renderer, texture, nullptr, nullptr);
        sdl.RenderPresent(renderer);
        shown = std::move(pixels);
        redraw = false;
      }
      sdl.Delay(30);
    }
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
  DesktopFront front_;
};

Display display_object;

#endif

}  // namespace

void set_program_name(const std::string& name) {
  std::lock_guard<std::mutex> g(name_lock);
  program_name = name;
}

void ensure_started() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!asked_for()) return;
#ifdef HALVANE_HAS_SDL
    if (sdl.load()) display_object.start();
#endif
  });
}

}  // namespace display
