// The device's Today screen (see today_screen.h).
#include "device/today_screen.h"

#include <platform/gdi.h>
#include <platform/kernel.h>
#include <platform/registry.h>
#include <platform/today.h>
#include <platform/user.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/date_line.h"
#include "drawing/display.h"
#include "kernel/utf.h"
#include "shell/menubar.h"

namespace today_screen {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 2000;
// The registry is outside input: a device with more items than this shows the first ones.
constexpr DWORD kMaxItems = 32;
// An answer above this is a broken item, not a tall one.
constexpr DWORD kMaxItemHeight = 4096;

// The record is shared with the item's library: the entry point receives its address, each refresh
// query passes it again, and layout reads the height from it.
struct Item {
  TODAYLISTITEM record{};
  HMODULE library = nullptr;
  HWND window = nullptr;
  int top = 0;
};

struct Screen {
  HWND window = nullptr;
  std::vector<std::unique_ptr<Item>> items;  // records stay put: items keep their address
  int selected = -1;                         // -1: the date line
  std::unique_ptr<DateLine> date_line;
  int date_height = 0;
  bool painted = false;
  std::chrono::steady_clock::time_point started;
  std::ostream* messages = nullptr;
};

// Points to the local state of run, from before the window is created until run returns. The
// functions below use it without a null check, so they may be called only in that span.
Screen* screen = nullptr;

std::string narrow(const WCHAR* text) { return utf::to_utf8(std::u16string(text)); }

// A missing value leaves the caller's variable untouched, which is how read_items gets its
// defaults.
bool read_dword(HKEY key, const char16_t* name, DWORD* value) {
  DWORD type = 0, size = sizeof(DWORD);
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof(DWORD);
}

bool read_text(HKEY key, const char16_t* name, WCHAR* out, DWORD capacity) {
  // The capacity is in characters but the registry counts bytes, so 260 characters make a size of
  // 520.
  DWORD type = 0, size = capacity * sizeof(WCHAR);
  // Clearing the buffer first ends a short value that was stored without a terminator.
  std::memset(out, 0, size);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  out[capacity - 1] = 0;  // a value without its terminator is cut, never read past
  return out[0] != 0;
}

// The registry's items, in the order the Today screen shows them.
std::vector<std::unique_ptr<Item>> read_items() {
  std::vector<std::unique_ptr<Item>> items;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Today\\Items", 0, KEY_READ, &root) != ERROR_SUCCESS)
    return items;
  // The limit counts subkeys as they are enumerated, before sorting, so a key that is skipped
  // still uses one of the 32 places.
  for (DWORD index = 0; index < kMaxItems; ++index) {
    WCHAR name[MAX_PATH];
    // Set again in each round, because the enumeration replaces it with the length of the name it
    // found.
    DWORD length = MAX_PATH;
    if (RegEnumKeyExW(root, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    auto item = std::make_unique<Item>();
    TODAYLISTITEM& r = item->record;
    std::memcpy(r.szName, name, sizeof(name));
    r.szName[MAX_PATH - 1] = 0;
    // With enabled starting at 1, an item without an "Enabled" value counts as enabled.
    DWORD type = 0, enabled = 1, order = 0, options = 0, flags = 0;
    read_dword(key, u"Type", &type);
    read_dword(key, u"Enabled", &enabled);
    read_dword(key, u"Order", &order);
    read_dword(key, u"Options", &options);
    read_dword(key, u"Flags", &flags);
    bool has_library = read_text(key, u"DLL", r.szDLLPath, MAX_PATH);
    RegCloseKey(key);
    r.fEnabled = enabled != 0;
    r.dwOrder = order;
    r.fOptions = options != 0;
    r.grfFlags = flags;
    // Disabled items are kept here, so that start_item can report them.
    if (type == TODAY_TYPE_CUSTOM && has_library) items.push_back(std::move(item));
  }
  RegCloseKey(root);
  // Equal orders fall back to the name, compared by UTF-16 code unit, so "Zeta" comes before
  // "alpha".
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    if (a->record.dwOrder != b->record.dwOrder) return a->record.dwOrder < b->record.dwOrder;
    return std::u16string(a->record.szName) < std::u16string(b->record.szName);
  });
  return items;
}

// Loads the item's library and asks it for its window; false leaves the item out.
bool start_item(Item& item, HWND parent, std::ostream& messages) {
  std::string name = narrow(item.record.szName);
  if (!item.record.fEnabled) {
    messages << "device today: " << name << " is disabled\n";
    return false;
  }
  // Loading runs the library's own start code, so the check for a disabled item has to come first.
  item.library = LoadLibraryW(item.record.szDLLPath);
  if (!item.library) {
    messages << "device today: " << name << ": cannot load " << narrow(item.record.szDLLPath) << "\n";
    return false;
  }
  // Filled in before the entry point is called, since the library may read its own instance from
  // the record.
  item.record.hinstDLL = reinterpret_cast<HINSTANCE>(item.library);
  auto entry = reinterpret_cast<PFNCUSTOMINITIALIZEITEM>(
      reinterpret_cast<void*>(GetProcAddressW(item.library, MAKEINTRESOURCEW(TODAY_ENTRY_ORDINAL))));
  if (!entry) {
    messages << "device today: " << name << ": no entry point at ordinal " << TODAY_ENTRY_ORDINAL << "\n";
    return false;  // the library stays loaded: unloading it would run its exit code for nothing
  }
  HWND window = entry(&item.record, parent);
  // The handle comes from the item's code, so it must name a live window before anything is moved
  // or sent to it.
  if (!window || !IsWindow(window)) {
    messages << "device today: " << name << " gave no window\n";
    return false;
  }
  item.window = window;
  item.record.hwndCustom = window;
  messages << "device today: " << name << " loaded\n";
  return true;
}

RECT client_rect() {
  RECT r{};
  GetClientRect(screen->window, &r);
  return r;
}

// Stacks the items from the bottom of the date line. With a date line of 24 pixels and items of 40
// and 60, the tops are 24 and 64, and the stack ends at 124.
void layout() {
  int width = client_rect().right;
  int y = screen->date_height;
  for (auto& item : screen->items) {
    item->top = y;
    // The limit is applied while the height is still unsigned; cast first, 0xFFFFFFFF would become
    // -1 and slip under it.
    int height = static_cast<int>(std::min<DWORD>(item->record.cyp, kMaxItemHeight));
    MoveWindow(item->window, 0, y, width, height, TRUE);
    y += height;
  }
  InvalidateRect(screen->window, nullptr, TRUE);
}

// Items whose window went away are dropped, so nothing is sent to a dead window.
void forget_dead_items() {
  auto& items = screen->items;
  // The index advances only past an item that stays, because erasing moves the next one into the
  // same place.
  for (size_t i = 0; i < items.size();) {
    if (IsWindow(items[i]->window)) {
      ++i;
      continue;
    }
    *screen->messages << "device today: " << narrow(items[i]->record.szName) << " lost its window\n";
    // The selection is an index, so it has to follow the erasure: with item 2 selected, losing
    // item 0 makes it 1, and losing item 2 itself returns it to the date line.
    if (screen->selected == static_cast<int>(i))
      screen->selected = -1;
    else if (screen->selected > static_cast<int>(i))
      --screen->selected;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Items whose registry key is gone (an uninstalled package) leave the screen; their library
// stays loaded, since its code may still be on the stack of a window procedure.
void forget_removed_items() {
  auto& items = screen->items;
  bool removed = false;
  for (size_t i = 0; i < items.size();) {
    std::u16string path = u"Software\\Microsoft\\Today\\Items\\" + std::u16string(items[i]->record.szName);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      ++i;
      continue;
    }
    *screen->messages << "device today: " << narrow(items[i]->record.szName) << " was removed\n";
    // The window still exists after its item leaves the list, so it is hidden, or it would stay on
    // the screen outside the layout.
    ShowWindow(items[i]->window, SW_HIDE);
    if (screen->selected == static_cast<int>(i))
      screen->selected = -1;
    else if (screen->selected > static_cast<int>(i))
      --screen->selected;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    removed = true;
  }
  // One layout after the loop closes all the gaps together.
  if (removed) layout();
}

// Asks each item whether its record changed and lays the stack out once if one says yes. An item's
// answer runs its own code, which may destroy windows, so liveness is tested before each send and
// dead items are dropped again only after the loop, when no index is in use.
void refresh() {
  forget_dead_items();
  bool changed = false;
  for (size_t i = 0; i < screen->items.size(); ++i) {
    Item& item = *screen->items[i];
    if (!IsWindow(item.window)) continue;
    if (SendMessageW(item.window, WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<WPARAM>(&item.record), 0))
      changed = true;
  }
  forget_dead_items();
  if (changed) layout();
}

// Takes -1 for the date line or the index of an existing item; the upper bound is the caller's
// duty.
void select(int index) {
  if (index == screen->selected) return;
  int previous = screen->selected;
  // Stored before the messages go out, so item code that runs during them already meets the new
  // selection. The old item hears of its loss before the new one hears of its gain.
  screen->selected = index;
  if (previous >= 0 && previous < static_cast<int>(screen->items.size()))
    SendMessageW(screen->items[static_cast<size_t>(previous)]->window, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0);
  if (index >= 0)
    SendMessageW(screen->items[static_cast<size_t>(index)]->window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
  // Only the date line is repainted from here, since its highlight depends on the selection; the
  // items learn of the change by message.
  RECT date{0, 0, client_rect().right, screen->date_height};
  InvalidateRect(screen->window, &date, TRUE);
}

// The navigation keys belong to the Today screen first, whichever window has the focus.
bool handle_key(UINT vk) {
  // Dropping dead items first makes the selected index and the window taken from it valid for the
  // sends below.
  forget_dead_items();
  int count = static_cast<int>(screen->items.size());
  HWND current = screen->selected >= 0 ? screen->items[static_cast<size_t>(screen->selected)]->window : nullptr;
  switch (vk) {
    case VK_UP:
    case VK_DOWN:
      // A nonzero answer means the item used the key itself, for instance to move within its own
      // rows, and the selection stays.
      if (current && SendMessageW(current, WM_TODAYCUSTOM_USERNAVIGATION, vk, 0)) return true;
      // There is no wrapping: with three items, Down goes from -1 through 0 and 1 to 2 and stops
      // there, and Up goes back as far as -1.
      if (vk == VK_DOWN && screen->selected + 1 < count) select(screen->selected + 1);
      if (vk == VK_UP && screen->selected >= 0) select(screen->selected - 1);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
      // The answer is ignored, because these keys do not move the selection.
      if (current) SendMessageW(current, WM_TODAYCUSTOM_USERNAVIGATION, vk, 0);
      return true;
    case VK_RETURN:
      if (current) SendMessageW(current, WM_TODAYCUSTOM_ACTION, VK_RETURN, 0);
      return true;
    default:
      return false;
  }
}

// Must name the same keys as the switch in handle_key: handle withholds these from the windows, so
// a key listed only here would be lost.
bool is_navigation_key(UINT vk) {
  return vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_RETURN;
}

// A tap on an item selects it before the item sees the tap.
void select_by_window(HWND target) {
  for (size_t i = 0; i < screen->items.size(); ++i) {
    HWND w = screen->items[i]->window;
    // A tap may land on a control deep inside an item, so descendants count as the item. A window
    // that belongs to no item leaves the selection as it is.
    if (target == w || IsChild(w, target)) {
      select(static_cast<int>(i));
      return;
    }
  }
}

void paint(HWND window) {
  PAINTSTRUCT ps{};
  // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming back.
  HDC dc = BeginPaint(window, &ps);
  RECT all = client_rect();
  HBRUSH brush = CreateSolidBrush(kBackground);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  RECT date{0, 0, all.right, screen->date_height};
  screen->date_line->draw(dc, date, DateLine::text(now), screen->selected < 0);
  EndPaint(window, &ps);
  // The flag is set once, by the first paint, and run waits for it before it looks for a complete
  // first frame.
  if (!screen->painted) {
    screen->painted = true;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - screen->started);
    *screen->messages << "device today: first frame after " << ms.count() << " ms\n";
    screen->messages->flush();
  }
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    // Claims the erasing as done, because paint fills the whole background itself; a separate
    // erase would only add flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wparam == kRefreshTimer) refresh();
      return 0;
    case WM_WININICHANGE:
      // Removed items go first, so that refresh does not query them. Items added to the registry
      // since the start are not picked up here, as only run calls read_items.
      forget_removed_items();
      refresh();
      return 0;
    case TODAYM_GETCOLOR:
      switch (static_cast<DWORD>(wparam)) {
        case TODAYCOLOR_TEXT:
          return kText;
        case TODAYCOLOR_HIGHLIGHT:
          return kHighlight;
        case TODAYCOLOR_HIGHLIGHTEDTEXT:
          // Text on the highlight takes the background colour, so a selected item shows the
          // colours inverted.
          return kBackground;
        default:
          return 0;
      }
    case TODAYM_DRAWWATERMARK: {
      // Only an item of this process sends it; the record lives in the sender's frame.
      auto* info = reinterpret_cast<const TODAYDRAWWATERMARKINFO*>(lparam);
      if (!info || !info->hdc) return 0;
      HBRUSH brush = CreateSolidBrush(kBackground);
      FillRect(info->hdc, &info->rc, brush);
      DeleteObject(brush);
      // Tells the item that its background has been drawn.
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      KillTimer(window, kRefreshTimer);
      // Ends the message loop in run, whose GetMessageW then returns 0.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// The navigation key a step names; 0 for none.
UINT step_key(const std::string& name) {
  // Both is_step and run_step look names up here, so a key added to this table is accepted and run
  // alike; "refresh" is tested separately in each.
  static const struct {
    const char* name;
    UINT vk;
  } kKeys[] = {{"up", VK_UP}, {"down", VK_DOWN}, {"left", VK_LEFT}, {"right", VK_RIGHT}, {"action", VK_RETURN}};
  for (const auto& k : kKeys)
    if (name == k.name) return k.vk;
  return 0;
}

// What the message loop does with one message.
void handle(MSG& msg) {
  // Caught before dispatch, whichever window the message is for. The release is swallowed as well,
  // so a window never sees a key go up that it did not see go down.
  if ((msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) && is_navigation_key(static_cast<UINT>(msg.wParam))) {
    if (msg.message == WM_KEYDOWN) handle_key(static_cast<UINT>(msg.wParam));
    return;
  }
  if (msg.message == WM_LBUTTONDOWN && msg.hwnd != screen->window) select_by_window(msg.hwnd);
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// The step, then every message it left behind (the paints it asked for).
void run_step(const std::string& name) {
  if (name == "refresh")
    refresh();
  else if (UINT vk = step_key(name))
    handle_key(vk);
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PeekMessageW has already taken the quit message off the queue, so it is posted again for
      // the next reader.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    handle(msg);
  }
}

}  // namespace

// Out of line and with a name of its own, so that a profiler can count exactly what it runs.
[[gnu::noinline]] void measured_step(const std::string& name) {
  run_step(name);
  // Work after the call stops the compiler from turning it into a tail jump, so this function
  // stays on the stack while the step runs.
  asm volatile("");
}

// Exactly one '+' is removed: "+up" is a step, while "++up", "+" and an empty string are not.
bool is_step(const std::string& step) {
  const std::string name = !step.empty() && step[0] == '+' ? step.substr(1) : step;
  return name == "refresh" || step_key(name) != 0;
}

int run(std::ostream& messages, Until until, const std::vector<std::string>& steps) {
  // The device tool is the Today screen here: its desktop window says so.
  display::set_program_name("Today");
  Screen state;
  state.started = std::chrono::steady_clock::now();
  state.messages = &messages;
  screen = &state;

  // The shell is ready as soon as its screen exists; items test this event before answering.
  HANDLE ready = CreateEventW(nullptr, TRUE, TRUE, u"SYSTEM/ShellAPIReady");

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = u"DesktopExplorerWindow";
  RegisterClassW(&window_class);
  RECT area{};
  // If the work area cannot be read or is empty, the window covers the whole screen.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) || area.right <= area.left || area.bottom <= area.top)
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  state.window = CreateWindowExW(0, u"DesktopExplorerWindow", u"Today", WS_POPUP | WS_VISIBLE, area.left, area.top,
                                 area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                                 window_class.hInstance, nullptr);
  if (!state.window) {
    messages << "device today: cannot create the Today screen's window\n";
    if (ready) CloseHandle(ready);
    screen = nullptr;
    return 1;
  }
  {
    HDC dc = GetDC(state.window);
    // The date line is built with a device context of the window, and must exist before the first
    // paint draws it and before layout needs its height.
    state.date_line = std::make_unique<DateLine>(dc);
    ReleaseDC(state.window, dc);
    state.date_height = state.date_line->height();
  }
  // The navigation bar above the items, with the title and the clock.
  shell::ensure_tray();
  // Moving the pointer into the list leaves the Item where it is, so the record address given to
  // the library stays valid.
  for (auto& item : read_items())
    if (start_item(*item, state.window, messages)) state.items.push_back(std::move(item));
  messages.flush();
  // The first query lets the items fill in their heights. The layout after it runs even if none
  // reports a change, since every window still needs its place.
  refresh();
  layout();
  SetForegroundWindow(state.window);
  SetFocus(state.window);
  SetTimer(state.window, kRefreshTimer, kRefreshMs, nullptr);

  MSG msg{};
  // Stops on the quit message, which gives 0, and on an error, which gives -1.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    handle(msg);
    MSG waiting{};
    // Checked after each message: pending paints of the items count as waiting messages, so an
    // empty queue after the screen's own paint means that they have painted too.
    if (until == Until::first_frame && state.painted && !PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE)) {
      messages << "device today: first frame complete\n";
      messages.flush();
      if (!steps.empty()) {
        KillTimer(state.window, kRefreshTimer);
        for (const std::string& step : steps) {
          if (step[0] == '+')
            measured_step(step.substr(1));
          else
            run_step(step);
        }
        messages << "device today: " << steps.size() << " steps done\n";
        messages.flush();
      }
      break;
    }
  }
  if (ready) CloseHandle(ready);
  screen = nullptr;
  return 0;
}

}  // namespace today_screen
