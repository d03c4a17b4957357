// Pop-up menus: a table of menus with their items, and TrackPopupMenuEx, a modal loop that shows
// each open level as a plain top-level window in the device's own look.
//
// Menus are process-wide and reached only through their handles, which are never reused, so a
// stale or forged handle is simply not found. The table has its own lock, never held while a
// window procedure runs.
#include "windows/menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <platform/testing.h>

#include "windows/window_internal.h"

namespace user {
namespace {

// Bounds on what callers can build: texts longer than this are cut, menus longer or deeper
// are refused.
constexpr size_t kMaxText = 1024;
constexpr size_t kMaxItems = 1024;
constexpr int kMaxDepth = 16;
constexpr DWORD kErrorPopupAlreadyActive = 1446;
constexpr UINT kNoItem = 0xFFFFFFFFu;
constexpr const char16_t* kMenuClass = u"#32768";

struct Item {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
  UINT id = 0;
  HMENU submenu = nullptr;
  std::u16string text;
};

struct Menu {
  std::vector<Item> items;
  HMENU parent = nullptr;  // the menu that holds this one as a submenu
  uint64_t version = 0;    // bumped by every change, so an open menu knows to lay out again
};

struct Table {
  std::mutex lock;
  std::map<HMENU, Menu> menus;
  uintptr_t next = 0x6D000004;
};

Table& table() {
  static Table* t = new Table;  // outlives every static destructor that might destroy a menu
  return *t;
}

HMENU new_handle_locked(Table& t) {
  HMENU h = reinterpret_cast<HMENU>(t.next);
  t.next += 4;
  return h;
}

Menu* find_locked(Table& t, HMENU menu) {
  auto it = t.menus.find(menu);
  return it == t.menus.end() ? nullptr : &it->second;
}

Menu* find_or_fail_locked(Table& t, HMENU menu) {
  Menu* m = find_locked(t, menu);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// Levels above and below a menu; both bounded by kMaxDepth through AppendMenu's check.
int depth_locked(Table& t, HMENU menu) {
  int depth = 1;
  for (Menu* m = find_locked(t, menu); m && m->parent; m = find_locked(t, m->parent)) ++depth;
  return depth;
}

int height_locked(Table& t, HMENU menu) {
  Menu* m = find_locked(t, menu);
  if (!m) return 0;
  int below = 0;
  for (const Item& item : m->items)
    if (item.submenu) below = std::max(below, height_locked(t, item.submenu));
  return below + 1;
}

bool is_ancestor_or_self_locked(Table& t, HMENU candidate, HMENU menu) {
  for (HMENU h = menu; h;) {
    if (h == candidate) return true;
    Menu* m = find_locked(t, h);
    h = m ? m->parent : nullptr;
  }
  return false;
}

// Frees a menu and everything below it.
void destroy_tree_locked(Table& t, HMENU menu) {
  std::vector<HMENU> pending{menu};
  while (!pending.empty()) {
    HMENU h = pending.back();
    pending.pop_back();
    auto it = t.menus.find(h);
    if (it == t.menus.end()) continue;
    for (const Item& item : it->second.items)
      if (item.submenu) pending.push_back(item.submenu);
    t.menus.erase(it);
  }
}

struct Found {
  Menu* menu = nullptr;
  size_t index = 0;
};

// By position, or by command anywhere in the tree below (depth first, as the device searches).
Found find_item_locked(Table& t, HMENU menu, UINT position, UINT flags) {
  Menu* m = find_locked(t, menu);
  if (!m) return {};
  if (flags & MF_BYPOSITION) return position < m->items.size() ? Found{m, position} : Found{};
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& item = m->items[i];
    if (item.submenu) {
      Found inner = find_item_locked(t, item.submenu, position, flags);
      if (inner.menu) return inner;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == position) {
      return Found{m, i};
    }
  }
  return {};
}

BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy_submenu) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!find_or_fail_locked(t, menu)) return FALSE;
  Found f = find_item_locked(t, menu, position, flags);
  if (!f.menu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMENU sub = f.menu->items[f.index].submenu;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  ++f.menu->version;
  if (sub) {
    if (destroy_submenu) {
      destroy_tree_locked(t, sub);
    } else if (Menu* s = find_locked(t, sub)) {
      s->parent = nullptr;
    }
  }
  return TRUE;
}

std::u16string bounded_text(LPCWSTR text) {
  if (!text) return {};
  size_t n = 0;
  while (n < kMaxText && text[n]) ++n;
  return std::u16string(text, n);
}

// ---- The pop-up loop ----

// Colours of the device's menus (COLORREF).
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
// The item whose submenu is open while the choice goes on inside it.
constexpr COLORREF kOpenItem = RGB(192, 192, 192);

struct Metrics {
  int scale = 1;
  int border = 1;
  int row_height = 0;
  int separator_height = 0;
  int check_width = 0;
  int arrow_width = 0;  // the column at the right that holds a submenu's arrow, its margin included
  int gap = 0;          // between a text and its accelerator
};

// One open menu: the root or a submenu.
struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  std::vector<Item> items;  // as of the last layout
  std::vector<RECT> rows;   // client coordinates
  RECT screen{};
  int highlight = -1;
  uint64_t version = 0;
  int accel_right = 0;  // where accelerator texts end
};

struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  Metrics metrics;
  HFONT font = nullptr;
  std::vector<std::unique_ptr<Level>> levels;
  bool done = false;
  bool dismissed_by_tap = false;
  // The stroke that opened the menu (a tap-and-hold) is still down until its first lift: lifted
  // where it was held, it chooses nothing, or the item the menu opened over would be chosen.
  bool opening_stroke = true;
  bool pen_moved = false;
  UINT chosen = 0;
};

thread_local Tracker* t_tracker = nullptr;

bool selectable(const Item& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

std::vector<Item> snapshot(HMENU menu, uint64_t* version) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Menu* m = find_locked(t, menu);
  if (!m) return {};
  if (version) *version = m->version;
  return m->items;
}

bool menu_alive(HMENU menu, uint64_t* version) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Menu* m = find_locked(t, menu);
  if (m && version) *version = m->version;
  return m != nullptr;
}

// The device's system font, at the screen's density.
HFONT make_font(int scale) {
  LOGFONTW lf{};
  lf.lfHeight = -12 * scale;
  lf.lfWeight = FW_NORMAL;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// A text and its accelerator, which follows a tab character.
std::pair<std::u16string, std::u16string> split_label(const std::u16string& text) {
  size_t tab = text.find(u'\t');
  if (tab == std::u16string::npos) return {text, {}};
  return {text.substr(0, tab), text.substr(tab + 1)};
}

// Measured as it is drawn: '&' marks a mnemonic.
int label_width(HDC dc, const std::u16string& s) {
  if (s.empty()) return 0;
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
  return r.right - r.left;
}

Metrics measure_metrics(HDC dc) {
  Metrics m;
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  m.scale = std::max(1, dpi / 96);
  SIZE line{};
  GetTextExtentPoint32W(dc, u"Ag", 2, &line);
  m.row_height = std::max<int>(line.cy, 1) + 6 * m.scale;
  m.separator_height = 5 * m.scale;
  m.check_width = 14 * m.scale;
  m.arrow_width = 16 * m.scale;
  m.gap = 12 * m.scale;
  return m;
}

// Sizes a level to its items; the position is the caller's.
SIZE lay_out(Tracker& tracker, Level& level) {
  const Metrics& m = tracker.metrics;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = dc ? SelectObject(dc, tracker.font) : nullptr;
  int text_w = 0, accel_w = 0;
  for (const Item& item : level.items) {
    if (item.flags & MF_SEPARATOR) continue;
    auto [label, accel] = split_label(item.text);
    text_w = std::max(text_w, label_width(dc, label));
    accel_w = std::max(accel_w, label_width(dc, accel));
  }
  if (dc) {
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
  int width = 2 * m.border + m.check_width + text_w + (accel_w ? m.gap + accel_w : 0) + m.arrow_width;
  width = std::max(width, 40 * m.scale);
  level.rows.clear();
  int y = m.border;
  for (const Item& item : level.items) {
    int h = (item.flags & MF_SEPARATOR) ? m.separator_height : m.row_height;
    level.rows.push_back(RECT{m.border, y, width - m.border, y + h});
    y += h;
  }
  level.accel_right = width - m.border - m.arrow_width;
  return SIZE{width, y + m.border};
}

int screen_width() { return std::max(1, GetSystemMetrics(SM_CXSCREEN)); }
int screen_height() { return std::max(1, GetSystemMetrics(SM_CYSCREEN)); }

// Keeps a rectangle of the given size on the screen; larger than the screen, it is cut.
RECT keep_on_screen(int x, int y, int width, int height) {
  int sw = screen_width(), sh = screen_height();
  width = std::min(width, sw);
  height = std::min(height, sh);
  x = std::clamp(x, 0, sw - width);
  y = std::clamp(y, 0, sh - height);
  return RECT{x, y, x + width, y + height};
}

void offset(RECT* r, LONG dx, LONG dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

bool intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The root's place from the point and the alignment flags; it avoids the excluded rectangle
// when it can (beside it, or below or above it with TPM_VERTICAL).
RECT place_root(SIZE size, int x, int y, UINT flags, const RECT* exclude) {
  int left = x, top = y;
  if (flags & TPM_RIGHTALIGN)
    left = x - size.cx;
  else if (flags & TPM_CENTERALIGN)
    left = x - size.cx / 2;
  if (flags & TPM_BOTTOMALIGN)
    top = y - size.cy;
  else if (flags & TPM_VCENTERALIGN)
    top = y - size.cy / 2;
  RECT r = keep_on_screen(left, top, size.cx, size.cy);
  if (exclude && intersects(r, *exclude)) {
    int sw = screen_width(), sh = screen_height();
    if (flags & TPM_VERTICAL) {
      if (exclude->bottom + size.cy <= sh)
        top = exclude->bottom;
      else if (exclude->top - size.cy >= 0)
        top = exclude->top - size.cy;
    } else {
      if (exclude->right + size.cx <= sw)
        left = exclude->right;
      else if (exclude->left - size.cx >= 0)
        left = exclude->left - size.cx;
    }
    r = keep_on_screen(left, top, size.cx, size.cy);
  }
  return r;
}

// A submenu opens beside its item: to the right, or to the left when the right has no room.
RECT place_submenu(SIZE size, const RECT& parent, const RECT& item_on_screen, int border) {
  int left = parent.right;
  if (left + size.cx > screen_width() && parent.left - size.cx >= 0) left = parent.left - size.cx;
  return keep_on_screen(left, item_on_screen.top - border, size.cx, size.cy);
}

void fill(HDC dc, RECT r, COLORREF colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void draw_check(HDC dc, const RECT& row, int scale, COLORREF colour) {
  int s = scale;
  int x = row.left + 3 * s, mid = (row.top + row.bottom) / 2;
  // A tick two pixels thick (more on dense screens): down to the right, then up.
  for (int i = 0; i < 3 * s; ++i) fill(dc, RECT{x + i, mid + i - s, x + i + 1, mid + i + s}, colour);
  for (int i = 0; i < 5 * s; ++i)
    fill(dc, RECT{x + 3 * s + i, mid + 3 * s - i - s - 1, x + 3 * s + i + 1, mid + 3 * s - i + s - 1}, colour);
}

// At the right of its column, so that most of the column lies between the arrow and the text.
void draw_arrow(HDC dc, const RECT& row, int scale, COLORREF colour) {
  int a = 3 * scale;
  int x = row.right - 4 * scale - a - 1, mid = (row.top + row.bottom) / 2;
  for (int c = 0; c <= a; ++c) fill(dc, RECT{x + c, mid - (a - c), x + c + 1, mid + (a - c) + 1}, colour);
}

void paint_level(const Tracker& tracker, const Level& level, HDC dc) {
  const Metrics& m = tracker.metrics;
  // While a submenu of this level is open, its item is marked in a lighter way, so that the
  // highlight inside the submenu, which lies level with it, reads as the submenu's own.
  const bool child_open = !tracker.levels.empty() && tracker.levels.back().get() != &level;
  RECT client{};
  GetClientRect(level.window, &client);
  fill(dc, client, kWhite);
  fill(dc, RECT{0, 0, client.right, 1}, kBlack);
  fill(dc, RECT{0, client.bottom - 1, client.right, client.bottom}, kBlack);
  fill(dc, RECT{0, 0, 1, client.bottom}, kBlack);
  fill(dc, RECT{client.right - 1, 0, client.right, client.bottom}, kBlack);
  HGDIOBJ old = SelectObject(dc, tracker.font);
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < level.items.size() && i < level.rows.size(); ++i) {
    const Item& item = level.items[i];
    const RECT& row = level.rows[i];
    if (item.flags & MF_SEPARATOR) {
      int y = (row.top + row.bottom) / 2;
      fill(dc, RECT{row.left + 2 * m.scale, y, row.right - 2 * m.scale, y + 1}, kGrey);
      continue;
    }
    bool highlighted = static_cast<int>(i) == level.highlight;
    bool open = highlighted && child_open;
    COLORREF ink = (item.flags & (MF_GRAYED | MF_DISABLED)) ? kGrey : highlighted && !open ? kWhite : kBlack;
    if (highlighted) fill(dc, row, open ? kOpenItem : kBlack);
    if (item.flags & MF_CHECKED) draw_check(dc, row, m.scale, ink);
    auto [label, accel] = split_label(item.text);
    SetTextColor(dc, ink);
    RECT text{row.left + m.check_width, row.top, level.accel_right, row.bottom};
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (!accel.empty())
      DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    if (item.flags & MF_POPUP) draw_arrow(dc, row, m.scale, ink);
  }
  SelectObject(dc, old);
}

Level* level_of(HWND hwnd) {
  if (!t_tracker) return nullptr;
  for (auto& level : t_tracker->levels)
    if (level->window == hwnd) return level.get();
  return nullptr;
}

LRESULT CALLBACK menu_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Level* level = level_of(hwnd);
      if (dc && level) paint_level(*t_tracker, *level, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void ensure_class() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = menu_window_proc;
    wc.lpszClassName = kMenuClass;
    RegisterClassW(&wc);
  });
}

void redraw(Level& level) {
  if (!level.window) return;
  InvalidateRect(level.window, nullptr, FALSE);
  UpdateWindow(level.window);
}

void set_highlight(Level& level, int highlight) {
  if (level.highlight == highlight) return;
  level.highlight = highlight;
  redraw(level);
}

int first_selectable(const Level& level, int from, int step) {
  int n = static_cast<int>(level.items.size());
  for (int k = 0, i = from; k < n; ++k, i = (i + step + n) % n)
    if (selectable(level.items[static_cast<size_t>(i)])) return i;
  return -1;
}

void close_levels_above(Tracker& tracker, size_t keep) {
  if (tracker.levels.size() <= keep) return;
  while (tracker.levels.size() > keep) {
    HWND window = tracker.levels.back()->window;
    tracker.levels.pop_back();
    if (window && IsWindow(window)) DestroyWindow(window);
  }
  // The item whose submenu closed is marked as the choice again.
  if (!tracker.levels.empty()) redraw(*tracker.levels.back());
}

void end_tracking(Tracker& tracker, UINT chosen) {
  tracker.done = true;
  tracker.chosen = chosen;
}

// Shows a level whose items and rows are set, at `where`.
bool show_level(Tracker& tracker, Level& level, const RECT& where) {
  level.screen = where;
  HWND top_owner = tracker.owner;
  while (top_owner && (GetWindowLongW(top_owner, GWL_STYLE) & WS_CHILD)) top_owner = GetParent(top_owner);
  // Owned by the owner's window, so that it goes when the owner goes; disabled, since it never
  // takes the activation (the owner holds the capture while the menu is shown).
  level.window =
      CreateWindowExW(WS_EX_TOPMOST, kMenuClass, u"", WS_POPUP | WS_DISABLED, where.left, where.top,
                      where.right - where.left, where.bottom - where.top, top_owner, nullptr, nullptr, nullptr);
  if (!level.window) return false;
  ShowWindow(level.window, SW_SHOWNA);
  UpdateWindow(level.window);
  return true;
}

bool notify_init(Tracker& tracker, HMENU menu, WORD position) {
  if (!(tracker.flags & TPM_NONOTIFY))
    SendMessageW(tracker.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(position, FALSE));
  return IsWindow(tracker.owner) && menu_alive(menu, nullptr);
}

// Opens the submenu of the highlighted item of the innermost level.
void open_submenu(Tracker& tracker, bool highlight_first) {
  Level& parent = *tracker.levels.back();
  if (parent.highlight < 0) return;
  const Item& item = parent.items[static_cast<size_t>(parent.highlight)];
  if (!item.submenu || !selectable(item)) return;
  HMENU sub = item.submenu;
  RECT item_rect = parent.rows[static_cast<size_t>(parent.highlight)];
  offset(&item_rect, parent.screen.left, parent.screen.top);
  size_t depth = tracker.levels.size();
  if (!notify_init(tracker, sub, static_cast<WORD>(parent.highlight))) {
    if (!IsWindow(tracker.owner)) end_tracking(tracker, 0);
    return;
  }
  if (tracker.done || tracker.levels.size() != depth) return;
  auto level = std::make_unique<Level>();
  level->menu = sub;
  level->items = snapshot(sub, &level->version);
  if (level->items.empty()) return;  // nothing to show
  SIZE size = lay_out(tracker, *level);
  if (highlight_first) level->highlight = first_selectable(*level, 0, 1);
  Level* raw = level.get();
  tracker.levels.push_back(std::move(level));
  if (!show_level(tracker, *raw, place_submenu(size, parent.screen, item_rect, tracker.metrics.border))) {
    end_tracking(tracker, 0);
    return;
  }
  redraw(parent);
}

void choose(Tracker& tracker, Level& level) {
  if (level.highlight < 0) return;
  const Item& item = level.items[static_cast<size_t>(level.highlight)];
  if (!selectable(item)) return;
  if (item.submenu) {
    if (&level == tracker.levels.back().get()) open_submenu(tracker, true);
    return;
  }
  end_tracking(tracker, item.id);
}

void on_key(Tracker& tracker, UINT vk) {
  Level& level = *tracker.levels.back();
  switch (vk) {
    case VK_UP:
    case VK_DOWN: {
      int n = static_cast<int>(level.items.size());
      int step = vk == VK_DOWN ? 1 : -1;
      int from = level.highlight < 0 ? (step > 0 ? 0 : n - 1) : (level.highlight + step + n) % n;
      int next = first_selectable(level, from, step);
      if (next >= 0) set_highlight(level, next);
      break;
    }
    case VK_RIGHT:
      if (level.highlight >= 0 && level.items[static_cast<size_t>(level.highlight)].submenu)
        open_submenu(tracker, true);
      break;
    case VK_LEFT:
      if (tracker.levels.size() > 1) close_levels_above(tracker, tracker.levels.size() - 1);
      break;
    case VK_RETURN:
      choose(tracker, level);
      break;
    case VK_ESCAPE:
      // One level at a time, as the back key steps back.
      if (tracker.levels.size() > 1)
        close_levels_above(tracker, tracker.levels.size() - 1);
      else
        end_tracking(tracker, 0);
      break;
  }
}

// The innermost open level under a screen point, and the item there (-1 for none).
Level* hit(Tracker& tracker, POINT p, int* row) {
  for (auto it = tracker.levels.rbegin(); it != tracker.levels.rend(); ++it) {
    Level& level = **it;
    if (p.x < level.screen.left || p.x >= level.screen.right || p.y < level.screen.top || p.y >= level.screen.bottom)
      continue;
    *row = -1;
    POINT c{p.x - level.screen.left, p.y - level.screen.top};
    for (size_t i = 0; i < level.rows.size(); ++i) {
      const RECT& r = level.rows[i];
      if (c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom) *row = static_cast<int>(i);
    }
    return &level;
  }
  return nullptr;
}

size_t index_of(const Tracker& tracker, const Level* level) {
  for (size_t i = 0; i < tracker.levels.size(); ++i)
    if (tracker.levels[i].get() == level) return i;
  return tracker.levels.size();
}

// Points at an item: it is highlighted when it can be chosen, and a submenu item opens its menu.
void point_at(Tracker& tracker, Level& level, int row) {
  size_t index = index_of(tracker, &level);
  bool opens_child = row >= 0 && row == level.highlight && index + 1 < tracker.levels.size();
  if (!opens_child) close_levels_above(tracker, index + 1);
  int highlight = (row >= 0 && selectable(level.items[static_cast<size_t>(row)])) ? row : -1;
  set_highlight(level, highlight);
  if (highlight >= 0 && level.items[static_cast<size_t>(highlight)].submenu && !opens_child)
    open_submenu(tracker, false);
}

void on_stylus(Tracker& tracker, UINT message, POINT p) {
  int row = -1;
  Level* level = hit(tracker, p, &row);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      tracker.opening_stroke = false;
      if (!level) {
        end_tracking(tracker, 0);  // a tap outside every open menu dismisses them all
        tracker.dismissed_by_tap = true;
        return;
      }
      point_at(tracker, *level, row);
      break;
    case WM_MOUSEMOVE:
      tracker.pen_moved = true;
      if (level)
        point_at(tracker, *level, row);
      else if (!tracker.levels.empty())
        set_highlight(*tracker.levels.back(), -1);
      break;
    case WM_LBUTTONUP:
      if (std::exchange(tracker.opening_stroke, false) && !tracker.pen_moved) break;
      // Lifting on an item chooses it, also after a drag from where the menu was opened.
      if (level && row >= 0 && selectable(level->items[static_cast<size_t>(row)]) &&
          !level->items[static_cast<size_t>(row)].submenu)
        end_tracking(tracker, level->items[static_cast<size_t>(row)].id);
      break;
  }
}

// A menu changed while it is shown (by the owner, from a message the loop handled): lay the
// level out again where it is. A menu that was destroyed ends the loop.
void follow_changes(Tracker& tracker) {
  for (size_t i = 0; i < tracker.levels.size() && !tracker.done; ++i) {
    Level& level = *tracker.levels[i];
    uint64_t version = 0;
    if (!menu_alive(level.menu, &version) || !level.window || !IsWindow(level.window)) {
      end_tracking(tracker, 0);
      return;
    }
    if (version == level.version) continue;
    level.items = snapshot(level.menu, &level.version);
    if (level.items.empty()) {
      end_tracking(tracker, 0);
      return;
    }
    SIZE size = lay_out(tracker, level);
    if (level.highlight >= static_cast<int>(level.items.size()) ||
        (level.highlight >= 0 && !selectable(level.items[static_cast<size_t>(level.highlight)])))
      level.highlight = -1;
    close_levels_above(tracker, i + 1);
    level.screen = keep_on_screen(level.screen.left, level.screen.top, size.cx, size.cy);
    MoveWindow(level.window, level.screen.left, level.screen.top, level.screen.right - level.screen.left,
               level.screen.bottom - level.screen.top, FALSE);
    redraw(level);
  }
}

bool is_key_message(UINT m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP ||
         m == WM_SYSCHAR || m == WM_IME_COMPOSITION;
}

bool is_stylus_message(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_MOUSEMOVE;
}

bool local_window_of_this_thread(HWND hwnd) {
  State& s = state();
  auto q = current_queue();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = user::find_locked(hwnd);
  return w && w->queue == q;
}

}  // namespace

BOOL track_popup_menu(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params,
                      WORD root_init_position) {
  if (!menu_alive(menu, nullptr)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!owner || !local_window_of_this_thread(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (params && params->cbSize != sizeof(TPMPARAMS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (t_tracker) {
    SetLastError(kErrorPopupAlreadyActive);
    return FALSE;
  }
  ensure_class();
  Tracker tracker;
  tracker.owner = owner;
  tracker.flags = flags;
  t_tracker = &tracker;
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  tracker.font = make_font(std::max(1, dpi / 96));
  HGDIOBJ old = screen ? SelectObject(screen, tracker.font) : nullptr;
  tracker.metrics = measure_metrics(screen);
  if (screen) {
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
  }

  bool quit = false;
  WPARAM quit_code = 0;
  if (notify_init(tracker, menu, root_init_position)) {
    auto root = std::make_unique<Level>();
    root->menu = menu;
    root->items = snapshot(menu, &root->version);
    if (!root->items.empty()) {
      SIZE size = lay_out(tracker, *root);
      // Without a stylus the menu is worked by keys only, so the first item starts highlighted.
      WCHAR kind[16] = {};
      if (SystemParametersInfoW(SPI_GETPLATFORMTYPE, 16, kind, 0) && std::u16string(kind) == u"SmartPhone")
        root->highlight = first_selectable(*root, 0, 1);
      Level* raw = root.get();
      tracker.levels.push_back(std::move(root));
      RECT exclude = params ? params->rcExclude : RECT{};
      if (!show_level(tracker, *raw, place_root(size, x, y, flags, params ? &exclude : nullptr)))
        end_tracking(tracker, 0);
      // The owner holds the capture, so every tap, on the menu or outside it, reaches this loop
      // and none activates another window while the menu is shown.
      HWND previous_capture = GetCapture();
      while (!tracker.done) {
        follow_changes(tracker);
        if (tracker.done) break;
        if (!IsWindow(owner)) {
          end_tracking(tracker, 0);
          break;
        }
        if (GetCapture() != owner) SetCapture(owner);
        MSG m;
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got == 0) {
          quit = true;
          quit_code = m.wParam;
          break;
        }
        if (got < 0) break;
        if (is_key_message(m.message)) {
          if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) on_key(tracker, static_cast<UINT>(m.wParam));
          continue;
        }
        if (is_stylus_message(m.message)) {
          POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
          if (m.hwnd) ClientToScreen(m.hwnd, &p);
          on_stylus(tracker, m.message, p);
          continue;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      // The tap that dismissed the menu ends here: its lift does not reach the owner.
      if (tracker.dismissed_by_tap) {
        MSG up;
        PeekMessageW(&up, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE);
      }
      if (previous_capture != owner && GetCapture() == owner) ReleaseCapture();
    }
  }
  close_levels_above(tracker, 0);
  t_tracker = nullptr;
  DeleteObject(tracker.font);
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  UINT chosen = tracker.done ? tracker.chosen : 0;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

bool shown_menu_item_rect(HMENU menu, int position, RECT* rect) {
  if (!t_tracker || !rect) return false;
  for (auto& level : t_tracker->levels) {
    if (level->menu != menu) continue;
    if (position < 0 || static_cast<size_t>(position) >= level->rows.size()) return false;
    *rect = level->rows[static_cast<size_t>(position)];
    offset(rect, level->screen.left, level->screen.top);
    return true;
  }
  return false;
}

}  // namespace user

using user::table;

HMENU CreatePopupMenu() {
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  HMENU h = user::new_handle_locked(t);
  t.menus.emplace(h, user::Menu{});
  return h;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Menu* m = find_or_fail_locked(t, menu);
  if (!m) return FALSE;
  if (m->items.size() >= kMaxItems) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  Item item;
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  if (flags & MF_SEPARATOR) {
    item.flags = MF_SEPARATOR;
  } else {
    item.text = bounded_text(text);
  }
  if (item.flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(id);
    Menu* s = find_locked(t, sub);
    // A submenu has one parent, and the tree never loops back on itself nor grows past the bound.
    if (!s || s->parent || is_ancestor_or_self_locked(t, sub, menu) ||
        depth_locked(t, menu) + height_locked(t, sub) > kMaxDepth) {
      SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    s->parent = menu;
    item.submenu = sub;
  } else if (!(item.flags & MF_SEPARATOR)) {
    item.id = static_cast<UINT>(id);
  }
  m->items.push_back(std::move(item));
  ++m->version;
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Menu* m = find_or_fail_locked(t, menu);
  if (!m) return FALSE;
  // A submenu destroyed on its own leaves no item behind that points at it.
  if (Menu* parent = find_locked(t, m->parent)) {
    auto& items = parent->items;
    items.erase(std::remove_if(items.begin(), items.end(), [&](const Item& i) { return i.submenu == menu; }),
                items.end());
    ++parent->version;
  }
  destroy_tree_locked(t, menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return user::menu_alive(menu, nullptr) ? TRUE : FALSE; }

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return user::remove_item(menu, position, flags, true); }

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return user::remove_item(menu, position, flags, false); }

int GetMenuItemCount(HMENU menu) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Menu* m = find_or_fail_locked(t, menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Menu* m = find_or_fail_locked(t, menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return kNoItem;
  const Item& item = m->items[static_cast<size_t>(position)];
  return item.submenu ? kNoItem : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Menu* m = find_or_fail_locked(t, menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].submenu;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!find_or_fail_locked(t, menu)) return kNoItem;
  Found f = find_item_locked(t, menu, id, flags);
  if (!f.menu) return kNoItem;
  const Item& item = f.menu->items[f.index];
  UINT state = item.flags;
  if (item.submenu)
    if (Menu* s = find_locked(t, item.submenu))
      state |= static_cast<UINT>(std::min<size_t>(s->items.size(), 0xFF)) << 8;
  return state;
}

int GetMenuStringW(HMENU menu, UINT id, LPWSTR buffer, int size, UINT flags) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!find_or_fail_locked(t, menu)) return 0;
  Found f = find_item_locked(t, menu, id, flags);
  if (!f.menu) return 0;
  const std::u16string& text = f.menu->items[f.index].text;
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!find_or_fail_locked(t, menu)) return kNoItem;
  Found f = find_item_locked(t, menu, id, check);
  if (!f.menu) return kNoItem;
  Item& item = f.menu->items[f.index];
  DWORD previous = item.flags & MF_CHECKED;
  item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  ++f.menu->version;
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
  using namespace user;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!find_or_fail_locked(t, menu)) return static_cast<BOOL>(kNoItem);
  Found f = find_item_locked(t, menu, id, enable);
  if (!f.menu) return static_cast<BOOL>(kNoItem);
  Item& item = f.menu->items[f.index];
  UINT previous = item.flags & (MF_GRAYED | MF_DISABLED);
  item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  ++f.menu->version;
  return static_cast<BOOL>(previous);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
  return user::track_popup_menu(menu, flags, x, y, owner, params, 0);
}

namespace halvane_testing {

size_t live_menu_count() {
  auto& t = user::table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.menus.size();
}

bool menu_item_rect(HMENU menu, int position, RECT* rect) { return user::shown_menu_item_rect(menu, position, rect); }

}  // namespace halvane_testing
