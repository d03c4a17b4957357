// The screen DC, device measurements, system parameters, the version and cursors.
#include <platform/shell.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "drawing/dc.h"
#include "kernel/device.h"
#include "windows/window_internal.h"

namespace gdi {
namespace {

// A DC handle is the object's address, and membership in `live` is what makes it valid.
struct DcTable {
  std::mutex lock;
  std::set<DC*> live;
};

// The table is never deleted, so a DC released while static objects are being destroyed still
// finds it.
DcTable& dcs() {
  static DcTable* t = new DcTable;
  return *t;
}

}  // namespace

// Ownership passes from the caller to the table and ends in `release_dc`.
HDC register_dc(std::unique_ptr<DC> dc) {
  DcTable& t = dcs();
  std::lock_guard<std::mutex> g(t.lock);
  DC* raw = dc.release();
  t.live.insert(raw);
  return reinterpret_cast<HDC>(raw);
}

// The address is only compared, not followed, so a stale or made-up handle gives null. The lock
// ends on return: the pointer is good only until the DC is released.
DC* lookup_dc(HDC handle) {
  DcTable& t = dcs();
  std::lock_guard<std::mutex> g(t.lock);
  DC* raw = reinterpret_cast<DC*>(handle);
  return t.live.count(raw) ? raw : nullptr;
}

bool release_dc(HDC handle) {
  DC* raw = reinterpret_cast<DC*>(handle);
  {
    DcTable& t = dcs();
    std::lock_guard<std::mutex> g(t.lock);
    // The erase decides who deletes: a second release of the same handle finds nothing and returns
    // false. The delete itself runs outside the lock.
    if (!t.live.erase(raw)) return false;
  }
  delete raw;
  return true;
}

namespace {

ScreenInfo read_screen_info() {
  ScreenInfo info;
  if (auto screen = device::conf("screen")) {
    int w = 0, h = 0;
    // Both numbers must be there and positive, as in "240x320"; otherwise the defaults of
    // ScreenInfo stay.
    if (std::sscanf(screen->c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
      info.width = w;
      info.height = h;
    }
  }
  info.dpi = device::dpi();
  info.bpp = device::conf_int("bpp", 16);
  return info;
}

}  // namespace

// Asked for at every measurement and every drawing surface made, so kept until the device
// changes; per thread, so that no lock is held across a fork.
ScreenInfo screen_info() {
  thread_local unsigned known_generation = 0;
  thread_local ScreenInfo known;
  // Taken before the settings are read, so a change that arrives during the reading is noticed at
  // the next call.
  const unsigned generation = device::generation();
  if (known_generation != generation) {
    known = read_screen_info();
    known_generation = generation;
  }
  return known;
}

}  // namespace gdi

namespace {

bool smartphone() {
  std::string p = device::conf("platform").value_or("PocketPC");
  for (auto& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return p == "smartphone";
}

// Height of the task bar at the top and of the menu bar at the bottom.
int bar_height(const gdi::ScreenInfo& screen) {
  int configured = device::conf_int("bar_height", -1);
  // A configured height wins, 0 included; -1 stands for no setting.
  if (configured >= 0) return configured;
  // Widths without an entry here drop out of the switch to the formula below.
  if (smartphone()) {
    switch (screen.width) {
      case 176:
        return 20;
      case 240:
        return 27;
      case 352:
        return 40;
      case 480:
        return 54;
    }
  }
  // 26 pixels at 96 dpi, scaled; the 48 rounds to the nearest: 192 dpi gives 52, 131 dpi gives 35.
  return (26 * screen.dpi + 48) / 96;
}

int scaled(int size) { return (size * gdi::screen_info().dpi + 48) / 96; }

// The handle is computed from the id, with no object behind it: the same id gives the same handle,
// and there is nothing to free.
HCURSOR cursor_handle(WORD id) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0xC0000000u | id)); }

}  // namespace

// A null window means the screen. When a `get_dc` hook is set it makes the DC; without one, a bare
// DC is registered here.
HDC GetDC(HWND hwnd) {
  if (hwnd && !user::is_local_window(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const user::PaintHooks& hooks = user::paint_hooks();
  if (hooks.get_dc) return hooks.get_dc(hwnd);
  auto dc = std::make_unique<gdi::DC>();
  dc->kind = hwnd ? gdi::DC::Kind::window : gdi::DC::Kind::screen;
  dc->window = hwnd;
  return gdi::register_dc(std::move(dc));
}

int ReleaseDC(HWND hwnd, HDC dc) {
  const user::PaintHooks& hooks = user::paint_hooks();
  if (hooks.release_dc) return hooks.release_dc(hwnd, dc);
  gdi::DC* d = gdi::lookup_dc(dc);
  // A memory DC is not given back this way; the call returns 0 and the DC stays live.
  if (!d || d->kind == gdi::DC::Kind::memory) return 0;
  return gdi::release_dc(dc) ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!gdi::lookup_dc(dc)) return 0;
  gdi::ScreenInfo screen = gdi::screen_info();
  switch (index) {
    case HORZRES:
      return screen.width;
    case VERTRES:
      return screen.height;
    case BITSPIXEL:
      return screen.bpp;
    case PLANES:
      return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return screen.dpi;
  }
  return 0;
}

int GetSystemMetrics(int index) {
  gdi::ScreenInfo screen = gdi::screen_info();
  switch (index) {
    case SM_CXSCREEN:
      return screen.width;
    case SM_CYSCREEN:
      return screen.height;
    case SM_CXICON:
    case SM_CYICON:
      return scaled(32);
    case SM_CXSMICON:
    case SM_CYSMICON:
      return scaled(16);
  }
  return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID value, UINT) {
  switch (action) {
    case SPI_GETPLATFORMTYPE: {
      std::u16string name = smartphone() ? u"SmartPhone" : u"PocketPC";
      // `param` counts characters with the terminator: "PocketPC" needs 9, "SmartPhone" 11. A
      // smaller buffer is left untouched.
      if (!value || param < name.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      std::memcpy(value, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
      return TRUE;
    }
    case SPI_GETWORKAREA: {
      // Leaves the switch for the shared ERROR_INVALID_PARAMETER ending.
      if (!value) break;
      gdi::ScreenInfo screen = gdi::screen_info();
      // The task bar stays at the top; the menu bar belongs to the application's window.
      *static_cast<RECT*>(value) = RECT{0, bar_height(screen), screen.width, screen.height};
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL SHSipInfo(UINT action, UINT, void* value, UINT) {
  auto* info = static_cast<SIPINFO*>(value);
  if (action != SPI_GETSIPINFO || !info || info->cbSize < 48) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  gdi::ScreenInfo screen = gdi::screen_info();
  int bar = bar_height(screen);
  // The input panel is never shown: its rectangle is the space above the menu bar it would use.
  info->fdwFlags = 0;
  info->rcVisibleDesktop = RECT{0, bar, screen.width, screen.height - bar};
  // With a 240x320 screen at 96 dpi and a bar of 26, this is top 214 and bottom 294.
  info->rcSipRect = RECT{0, screen.height - bar - scaled(80), screen.width, screen.height - bar};
  // A caller may pass a shorter structure, from 48 bytes on; the last fields are written only when
  // its size covers them.
  if (info->cbSize >= sizeof(SIPINFO)) {
    info->dwImDataSize = 0;
    info->pvImData = nullptr;
  }
  return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  // A larger structure is accepted too, but only the fields of OSVERSIONINFOW are filled in.
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = static_cast<DWORD>(device::conf_int("os_major", 4));
  info->dwMinorVersion = static_cast<DWORD>(device::conf_int("os_minor", 20));
  info->dwBuildNumber = static_cast<DWORD>(device::conf_int("os_build", 0));
  info->dwPlatformId = VER_PLATFORM_WIN32_CE;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  static const WORD kSystemCursors[] = {32512, 32513, 32514, 32642, 32643, 32644,
                                        32645, 32646, 32648, 32649, 32650, 32651};
  // Only system cursors can be had: a module handle or a name given as a string ends in the error
  // below.
  if (!instance && IS_INTRESOURCE(name)) {
    WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    if (std::find(std::begin(kSystemCursors), std::end(kSystemCursors), id) != std::end(kSystemCursors))
      return cursor_handle(id);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  user::State& s = user::state();
  std::lock_guard<std::mutex> g(s.lock);
  // Reading the old cursor and storing the new one under one lock keeps the returned value right
  // when two threads set it at once.
  HCURSOR old = s.cursor;
  s.cursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  user::State& s = user::state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.cursor;
}
