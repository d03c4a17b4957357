// Window and screen DCs: every top-level window paints into a surface of its own, and the
// screen is those surfaces composed in z-order.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include <pthread.h>

#include <platform/testing.h>

#include "drawing/display.h"
#include "drawing/gdi_internal.h"
#include "windows/window_internal.h"

namespace gdi {
namespace {

struct Surfaces {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<Surface>> windows;
  std::shared_ptr<Surface> screen;
};

Surfaces& surfaces() {
  static Surfaces* s = new Surfaces;
  return *s;
}

bool is_child(HWND hwnd) { return (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_CHILD) != 0; }

HWND top_level_of(HWND hwnd) {
  while (hwnd && is_child(hwnd)) {
    HWND parent = GetParent(hwnd);
    if (!parent) break;
    hwnd = parent;
  }
  return hwnd;
}

// The window's surface at its current size; a resize keeps what still fits.
std::shared_ptr<Surface> window_surface(HWND top) {
  RECT r{};
  if (!GetWindowRect(top, &r)) return nullptr;
  int w = r.right - r.left, h = r.bottom - r.top;
  Surfaces& s = surfaces();
  std::lock_guard<std::mutex> g(s.lock);
  auto& slot = s.windows[top];
  if (slot && slot->width == w && slot->height == h && slot->format == screen_format()) return slot;
  auto fresh = make_surface(w, h, screen_format());
  if (fresh && slot && slot->format == fresh->format) {
    int rows = std::min(h, slot->height);
    size_t bytes = std::min(fresh->pitch(), slot->pitch());
    for (int y = 0; y < rows; ++y) std::memcpy(fresh->row(y), slot->row(y), bytes);
  }
  slot = fresh;
  return fresh;
}

RECT client_on_surface(HWND hwnd, POINT top_left) {
  RECT c{};
  GetClientRect(hwnd, &c);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  return RECT{o.x - top_left.x, o.y - top_left.y, o.x - top_left.x + c.right, o.y - top_left.y + c.bottom};
}

HDC window_dc(HWND hwnd, const RECT* update) {
  HWND top = top_level_of(hwnd);
  auto dc = std::make_unique<DC>();
  dc->kind = DC::Kind::window;
  dc->window = hwnd;
  RECT tr{};
  GetWindowRect(top, &tr);
  POINT top_left{tr.left, tr.top};
  dc->surface = window_surface(top);
  RECT area = client_on_surface(hwnd, top_left);
  dc->origin = POINT{area.left, area.top};
  // A child shows only inside its ancestors' client areas.
  for (HWND w = hwnd; w && is_child(w);) {
    w = GetParent(w);
    if (w) area = intersect(area, client_on_surface(w, top_left));
  }
  dc->area = dc->surface ? intersect(area, RECT{0, 0, dc->surface->width, dc->surface->height}) : RECT{};
  if (update) {
    dc->has_update = true;
    dc->update = RECT{update->left + dc->origin.x, update->top + dc->origin.y, update->right + dc->origin.x,
                      update->bottom + dc->origin.y};
  }
  return register_dc(std::move(dc));
}

HDC screen_dc() {
  auto dc = std::make_unique<DC>();
  dc->kind = DC::Kind::screen;
  {
    ScreenInfo info = screen_info();
    Surfaces& s = surfaces();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.screen || s.screen->width != info.width || s.screen->height != info.height ||
        s.screen->format != screen_format())
      s.screen = make_surface(info.width, info.height, screen_format());
    dc->surface = s.screen;
  }
  if (dc->surface) dc->area = RECT{0, 0, dc->surface->width, dc->surface->height};
  // Composed only when its pixels are read (refresh_screen): the DC is mostly taken to measure
  // text or to make compatible bitmaps, and what is drawn on it shows nowhere.
  return register_dc(std::move(dc));
}

HDC hook_begin_paint(HWND hwnd, const RECT& update) {
  display::ensure_started();
  return window_dc(hwnd, &update);
}
void hook_end_paint(HWND, HDC dc) {
  DC* d = lookup_dc(dc);
  if (d && d->kind == DC::Kind::window) release_dc(dc);
}
HDC hook_get_dc(HWND hwnd) {
  display::ensure_started();
  return hwnd ? window_dc(hwnd, nullptr) : screen_dc();
}
int hook_release_dc(HWND, HDC dc) {
  DC* d = lookup_dc(dc);
  if (!d || d->kind == DC::Kind::memory) return 0;
  return release_dc(dc) ? 1 : 0;
}

// Called with the window system's lock held: safe, as the surface lock is never held around a
// call into the window system.
void hook_window_gone(HWND hwnd) {
  Surfaces& s = surfaces();
  std::lock_guard<std::mutex> g(s.lock);
  s.windows.erase(hwnd);
}

const bool kHooksInstalled = [] {
  user::PaintHooks hooks;
  hooks.begin_paint = hook_begin_paint;
  hooks.end_paint = hook_end_paint;
  hooks.get_dc = hook_get_dc;
  hooks.release_dc = hook_release_dc;
  hooks.window_gone = hook_window_gone;
  // A child of a fork keeps none of its parent's windows, and a thread that held the lock is
  // not in it.
  ::pthread_atfork(nullptr, nullptr, [] {
    Surfaces& s = surfaces();
    new (&s.lock) std::mutex;
    s.windows.clear();
  });
  user::set_paint_hooks(hooks);
  return true;
}();

}  // namespace

std::vector<uint32_t> compose_screen(int* width, int* height) {
  (void)kHooksInstalled;
  ScreenInfo info = screen_info();
  *width = info.width;
  *height = info.height;
  std::vector<uint32_t> screen(static_cast<size_t>(info.width) * static_cast<size_t>(info.height), 0);
  // Window state first, then the surfaces: the surface lock is never held around a call into
  // the window system.
  struct Shown {
    HWND hwnd;
    RECT rect;
  };
  std::vector<Shown> shown;                             // bottom first
  std::vector<HWND> order = user::top_level_windows();  // top first
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    RECT r{};
    if (IsWindowVisible(*it) && GetWindowRect(*it, &r)) shown.push_back(Shown{*it, r});
  }
  Surfaces& s = surfaces();
  std::vector<std::pair<RECT, std::shared_ptr<Surface>>> layers;
  {
    std::lock_guard<std::mutex> g(s.lock);
    for (const Shown& w : shown) {
      auto found = s.windows.find(w.hwnd);
      if (found != s.windows.end() && found->second) layers.emplace_back(w.rect, found->second);
    }
  }
  std::vector<uint32_t> line;
  for (auto& [r, surface] : layers) {
    RECT on_screen = intersect(RECT{r.left, r.top, r.left + surface->width, r.top + surface->height},
                               RECT{0, 0, info.width, info.height});
    if (empty(on_screen)) continue;
    int n = on_screen.right - on_screen.left;
    line.resize(static_cast<size_t>(n));
    for (LONG y = on_screen.top; y < on_screen.bottom; ++y) {
      read_row(*surface, y - r.top, on_screen.left - r.left, n, line.data());
      uint32_t* out = screen.data() + static_cast<size_t>(y) * static_cast<size_t>(info.width) + on_screen.left;
      for (int i = 0; i < n; ++i) out[i] = line[static_cast<size_t>(i)] & 0xFFFFFF;
    }
  }
  return screen;
}

void refresh_screen(DC& dc) {
  if (!dc.surface) return;
  int w, h;
  std::vector<uint32_t> pixels = compose_screen(&w, &h);
  int columns = std::min(w, dc.surface->width), rows = std::min(h, dc.surface->height);
  for (int y = 0; y < rows; ++y)
    write_row(*dc.surface, y, 0, columns, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w));
}

}  // namespace gdi

namespace halvane_testing {

size_t window_surface_count() {
  gdi::Surfaces& s = gdi::surfaces();
  std::lock_guard<std::mutex> g(s.lock);
  return s.windows.size();
}

}  // namespace halvane_testing
