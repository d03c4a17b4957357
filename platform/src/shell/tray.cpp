// The task bar at the top of the screen (the shell's "tray" window): it shows the foreground
// window's title (read again when another window but a tool window comes to the front, or when
// told) and, for a window that asked for it with SHDoneButton, the OK button of the title bar;
// over the Today screen, the clock at its right. Also the shell's back-key services.
#include <platform/shell.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <set>

#include "kernel/device.h"
#include "shell/menubar.h"
#include "windows/window_internal.h"

namespace {

constexpr COLORREF kBar = RGB(0, 0, 128);
constexpr COLORREF kText = RGB(255, 255, 255);
// WM_USER wParam of the tray: show the foreground window's title again.
constexpr WPARAM kRefreshTitle = 4;
constexpr size_t kMaxTitle = 256;
constexpr UINT_PTR kClockTimer = 1;
// The class of the Today screen's window, over which the bar shows the clock.
constexpr char16_t kTodayClass[] = u"DesktopExplorerWindow";

struct Tray {
  HWND hwnd = nullptr;
  std::u16string title;
  std::set<HWND> done;  // windows that show the OK button
  bool ok_pressed = false;
};

// The tray lives on the thread that made it; other threads reach it by messages only.
std::mutex g_lock;
Tray& tray() {
  static auto* t = new Tray;
  return *t;
}

int scale() { return std::max(1, device::dpi() / 96); }

bool is_tool_window(HWND window) {
  return window && (static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) != 0;
}

std::u16string foreground_title() {
  HWND fg = GetForegroundWindow();
  if (!fg) return u"";
  WCHAR text[kMaxTitle + 1] = {};
  int n = GetWindowTextW(fg, text, static_cast<int>(kMaxTitle + 1));
  return std::u16string(text, static_cast<size_t>(std::max(n, 0)));
}

bool shows_ok(HWND fg) {
  std::lock_guard<std::mutex> g(g_lock);
  return fg && tray().done.count(fg) != 0;
}

RECT ok_rect(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  int w = 28 * scale();
  return RECT{client.right - w, 0, client.right, client.bottom};
}

bool is_today_screen(HWND window) {
  if (!window) return false;
  WCHAR name[32] = {};
  int n = GetClassNameW(window, name, 32);
  return std::u16string(name, static_cast<size_t>(std::max(n, 0))) == kTodayClass;
}

// "9:05": the hour without a leading zero, as the device's bar shows it.
std::u16string clock_text(const SYSTEMTIME& now) {
  std::u16string text;
  if (now.wHour >= 10) text += static_cast<char16_t>(u'0' + now.wHour / 10);
  text += static_cast<char16_t>(u'0' + now.wHour % 10);
  text += u':';
  text += static_cast<char16_t>(u'0' + now.wMinute / 10);
  text += static_cast<char16_t>(u'0' + now.wMinute % 10);
  return text;
}

void fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void paint(HWND hwnd, HDC dc) {
  RECT client{};
  GetClientRect(hwnd, &client);
  fill(dc, client, kBar);
  std::u16string title;
  bool pressed;
  {
    std::lock_guard<std::mutex> g(g_lock);
    title = tray().title;
    pressed = tray().ok_pressed;
  }
  LOGFONTW lf{};
  lf.lfHeight = -12 * scale();
  lf.lfWeight = FW_BOLD;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kText);
  RECT text{4 * scale(), 0, client.right, client.bottom};
  bool ok = shows_ok(GetForegroundWindow());
  if (ok) {
    RECT r = ok_rect(hwnd);
    text.right = r.left;
    RECT circle{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    fill(dc, circle, pressed ? kText : RGB(64, 64, 192));
    SetTextColor(dc, pressed ? kBar : kText);
    DrawTextW(dc, u"ok", 2, &circle, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, kText);
  } else if (is_today_screen(GetForegroundWindow())) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::u16string clock = clock_text(now);
    RECT measure{0, 0, 0, 0};
    DrawTextW(dc, clock.c_str(), static_cast<int>(clock.size()), &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    RECT right{client.right - measure.right - 4 * scale(), 0, client.right - 4 * scale(), client.bottom};
    DrawTextW(dc, clock.c_str(), static_cast<int>(clock.size()), &right,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    text.right = right.left - 4 * scale();
    // Painted again when the minute turns.
    const UINT wait = static_cast<UINT>((60 - now.wSecond) * 1000 - now.wMilliseconds);
    SetTimer(hwnd, kClockTimer, std::max<UINT>(wait, 100), nullptr);
  }
  DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

bool in(const RECT& r, LPARAM lparam) {
  int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void set_pressed(HWND hwnd, bool pressed) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    tray().ok_pressed = pressed;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK tray_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wparam == kClockTimer) {
        KillTimer(hwnd, kClockTimer);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_USER:
      // A tool window in front (a drop-down list) leaves the title of the window it belongs to.
      if (wparam == kRefreshTitle && !is_tool_window(GetForegroundWindow())) {
        std::u16string title = foreground_title();
        {
          std::lock_guard<std::mutex> g(g_lock);
          tray().title = title;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (shows_ok(GetForegroundWindow()) && in(ok_rect(hwnd), lparam)) {
        set_pressed(hwnd, true);
        SetCapture(hwnd);
      }
      return 0;
    case WM_LBUTTONUP: {
      bool was;
      {
        std::lock_guard<std::mutex> g(g_lock);
        was = tray().ok_pressed;
      }
      if (!was) return 0;
      set_pressed(hwnd, false);
      ReleaseCapture();
      HWND fg = GetForegroundWindow();
      if (in(ok_rect(hwnd), lparam) && shows_ok(fg)) PostMessageW(fg, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lparam) != hwnd) set_pressed(hwnd, false);
      return 0;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> g(g_lock);
      if (tray().hwnd == hwnd) tray() = Tray{};
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The window in front changed: its title shows once the tray gets to it.
void front_changed() {
  HWND hwnd;
  {
    std::lock_guard<std::mutex> g(g_lock);
    hwnd = tray().hwnd;
  }
  if (hwnd) PostMessageW(hwnd, WM_USER, kRefreshTitle, 0);
}

}  // namespace

namespace shell {

HWND ensure_tray() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = tray_proc;
    wc.lpszClassName = TRAY_CLASS;
    RegisterClassW(&wc);
    user::set_front_listener(front_changed);
  });
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int width = GetSystemMetrics(SM_CXSCREEN), height = std::max<int>(work.top, 1);
  HWND hwnd;
  {
    std::lock_guard<std::mutex> g(g_lock);
    hwnd = tray().hwnd;
  }
  if (hwnd && IsWindow(hwnd)) {
    MoveWindow(hwnd, 0, 0, width, height, TRUE);
    return hwnd;
  }
  hwnd = CreateWindowExW(WS_EX_TOPMOST | user::kExNoActivate, TRAY_CLASS, TRAY_CLASS, WS_POPUP, 0, 0, width, height,
                         nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock);
    tray().hwnd = hwnd;
    tray().title = foreground_title();
  }
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  return hwnd;
}

void destroy_tray() {
  HWND hwnd;
  {
    std::lock_guard<std::mutex> g(g_lock);
    hwnd = tray().hwnd;
  }
  if (hwnd) DestroyWindow(hwnd);
  std::lock_guard<std::mutex> g(g_lock);
  tray() = Tray{};
}

// The tray is the shell of one device: a test that switches devices (or leaves its temporary
// one) takes it down, so that no later test finds it over the top of its screen.
[[maybe_unused]] const bool kTrayGoesWithItsDevice = (device::on_reset(&destroy_tray), true);

std::u16string tray_title() {
  std::lock_guard<std::mutex> g(g_lock);
  return tray().title;
}

RECT tray_ok_rect() {
  HWND hwnd;
  {
    std::lock_guard<std::mutex> g(g_lock);
    hwnd = tray().hwnd;
  }
  if (!hwnd || !shows_ok(GetForegroundWindow())) return RECT{};
  RECT r = ok_rect(hwnd);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace shell

BOOL SHDoneButton(HWND window, DWORD state) {
  if (!IsWindow(window) || (state != SHDB_SHOW && state != SHDB_HIDE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HWND hwnd = shell::ensure_tray();
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto& done = tray().done;
    for (auto it = done.begin(); it != done.end();) it = IsWindow(*it) ? std::next(it) : done.erase(it);
    if (state == SHDB_SHOW)
      done.insert(window);
    else
      done.erase(window);
  }
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

void SHSendBackToFocusWindow(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND focus = GetFocus();
  if (!focus) return;
  if (message != WM_HOTKEY) {
    SendMessageW(focus, message, wparam, lparam);
    return;
  }
  // The back key reaches the focus window as the key that deletes a character.
  if (LOWORD(lparam) & MOD_KEYUP) {
    SendMessageW(focus, WM_KEYUP, VK_BACK, static_cast<LPARAM>(0xC0000001u));
  } else {
    SendMessageW(focus, WM_KEYDOWN, VK_BACK, 1);
    if (IsWindow(focus)) SendMessageW(focus, WM_CHAR, u'\b', 1);
  }
}

BOOL SHNavigateBack() {
  HWND fg = GetForegroundWindow();
  struct Search {
    HWND fg;
    HWND found;
  } search{fg, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (hwnd == s->fg || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd)) return TRUE;
        if (s->fg && GetWindow(hwnd, GW_OWNER) == s->fg) return TRUE;
        WCHAR cls[32] = {};
        int n = GetClassNameW(hwnd, cls, 32);
        std::u16string name(cls, static_cast<size_t>(std::max(n, 0)));
        for (auto& c : name) c = static_cast<char16_t>(c < 128 ? std::tolower(static_cast<int>(c)) : c);
        if (name == TRAY_CLASS || name == shell::kMenuBarClass) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found) return FALSE;
  return SetForegroundWindow(search.found);
}
