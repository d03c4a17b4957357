// Menu bars: SHCreateMenuBar builds a bar window at the bottom of the screen from a module's
// menu-bar template. On a Pocket PC it is a command bar of buttons that the program rebuilds
// with the toolbar messages; on a Smartphone its first two buttons are the soft keys, and it
// takes the back key. Drawn plainly, in the device's own look.
#include <platform/commctrl.h>
#include <platform/shell.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "kernel/device.h"
#include "kernel/resources.h"
#include "shell/menubar.h"
#include "windows/menu.h"
#include "windows/window_internal.h"

namespace {

// The device's record is 36 bytes (nine 32-bit fields); ours has 64-bit pointers.
constexpr DWORD kDeviceMenuBarInfoSize = 36;
// The device's TBBUTTONINFO has eight 32-bit units, as state, style and width share one. Both this
// size and our own are accepted in cbSize.
constexpr UINT kDeviceButtonInfoSize = 32;
// Bounds of what a program may put on a bar.
constexpr size_t kMaxButtons = 256;
// Counts the images of all bitmaps added to a bar together.
constexpr size_t kMaxImages = 1024;
// Also ends the reading of a program's text that has no terminator.
constexpr size_t kMaxText = 256;

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kGreyInk = RGB(128, 128, 128);
constexpr COLORREF kPressedFace = RGB(0, 0, 128);
constexpr COLORREF kPressedInk = RGB(255, 255, 255);

using device::has_soft_keys;
using device::smartphone;

// Whole multiples only: 96 dpi gives 1, 131 still 1, 192 gives 2. The minimum of 1 keeps sizes
// from vanishing below 96 dpi.
int scale() { return std::max(1, device::dpi() / 96); }

struct Button {
  // The iString in here stays 0, because the text is kept in the field below; TB_GETBUTTON puts a
  // pointer to it back into the copy it hands out.
  TBBUTTON b{};
  std::u16string text;
  bool owns_menu = false;  // dwData is a pop-up menu that goes with the button
  RECT rect{};             // client coordinates; empty when hidden
};

struct Image {
  // Not owned here: Bar::bitmaps holds each handle once, and destroy_bar deletes it from there.
  HBITMAP bitmap;  // shared by the images of one CommandBar_AddBitmap
  int x;
  int width;
  int height;
};

// The state of one bar window. t_bars owns it, and a running message handler or pop-up holds a
// second reference, so it can outlive its window for a short while.
struct Bar {
  HWND hwnd = nullptr;
  HWND parent = nullptr;
  HWND top = nullptr;  // the parent's top-level window, whose keys the bar may take
  HINSTANCE resources = nullptr;
  bool soft_keys = false;
  bool smartphone = false;
  COLORREF face = kFace;
  std::vector<Button> buttons;
  std::vector<Image> images;
  std::vector<HBITMAP> bitmaps;
  // This and key_down are indexes into buttons, -1 for none; deleting a button resets both.
  int pressed = -1;           // the button under the stylus
  int key_down = -1;          // the soft key held down
  HMENU tracking = nullptr;   // the pop-up menu shown now
  std::vector<HMENU> doomed;  // menus to destroy once the pop-up is closed
  // Set by destroy_bar, so that activate knows after its pop-up that the window is gone.
  bool destroyed = false;
};

// Bars live on the thread that made them; their window procedure runs there.
thread_local std::map<HWND, std::shared_ptr<Bar>> t_bars;

// Returns a shared pointer so that the Bar survives its removal from the map while a caller still
// works with it. On any thread but the bar's own the result is null.
std::shared_ptr<Bar> bar_of(HWND hwnd) {
  auto it = t_bars.find(hwnd);
  return it == t_bars.end() ? nullptr : it->second;
}

// Where the soft keys and the back key of a top-level window go, read by the key router under
// the window system's lock (so nothing here calls into the window system while it holds this).
struct Route {
  HWND bar;
  bool soft_keys;
  bool back;
  DWORD back_flags;  // SHMBOF_* after SHCMBM_OVERRIDEKEY
};
std::mutex g_routes_lock;
// Allocated once and not freed, so no destructor can pull the map away from a thread that still
// routes keys while the process ends. Callers must hold g_routes_lock.
std::map<HWND, Route>& routes() {
  static auto* r = new std::map<HWND, Route>;
  return *r;
}

// A later bar for the same top-level window replaces the earlier one's route.
void set_route(HWND top, const Route& route) {
  std::lock_guard<std::mutex> g(g_routes_lock);
  routes()[top] = route;
}

// Removes only entries that still name this bar, so destroying an old bar leaves the route of its
// replacement alone.
void drop_routes_of(HWND bar) {
  std::lock_guard<std::mutex> g(g_routes_lock);
  for (auto it = routes().begin(); it != routes().end();)
    it = it->second.bar == bar ? routes().erase(it) : std::next(it);
}

// SHCMBM_OVERRIDEKEY of the back key: the bar takes it from now on.
bool override_back(HWND bar, DWORD mask, DWORD value) {
  std::lock_guard<std::mutex> g(g_routes_lock);
  for (auto& [top, r] : routes()) {
    if (r.bar != bar) continue;
    // Bits in the mask are taken from value, the others stay: flags 01 with mask 10 and value 10
    // become 11.
    r.back_flags = (r.back_flags & ~mask) | (value & mask);
    r.back = true;
    return true;
  }
  // Reached when no route names this bar, for example because a newer bar has taken over the
  // window.
  return false;
}

// Returns a copy, so the caller can post messages without holding the lock.
std::optional<Route> route_of_bar(HWND bar) {
  std::lock_guard<std::mutex> g(g_routes_lock);
  for (auto& [top, r] : routes())
    if (r.bar == bar) return r;
  return std::nullopt;
}

// Gives the bar that takes the key, or null when none does. The soft keys need soft_keys in the
// route; the back key needs back, which a Pocket PC bar gets through override_back.
HWND route_key(HWND top, UINT vk) {
  std::lock_guard<std::mutex> g(g_routes_lock);
  auto it = routes().find(top);
  if (it == routes().end()) return nullptr;
  const Route& r = it->second;
  if ((vk == VK_TSOFT1 || vk == VK_TSOFT2) && r.soft_keys) return r.bar;
  if (vk == VK_TBACK && r.back) return r.bar;
  return nullptr;
}

// A text a program hands over: at most `limit` units, up to its terminator or `count`.
std::u16string bounded_text(const WCHAR* text, int count) {
  // A null text gives an empty one, and a count of zero or less means that only the terminator and
  // kMaxText end it.
  std::u16string out;
  if (!text) return out;
  size_t limit = count > 0 ? std::min<size_t>(static_cast<size_t>(count), kMaxText) : kMaxText;
  for (size_t i = 0; i < limit && text[i]; ++i) out.push_back(text[i]);
  return out;
}

std::u16string button_text(const Bar& bar, INT_PTR string) {
  // One field carries two things: a value above 0xFFFF is a pointer to text, 1 to 0xFFFF is a
  // string resource of the bar's module. The text is copied at once, so the pointer has to be
  // valid only during the call.
  if (string > 0xFFFF) return bounded_text(reinterpret_cast<const WCHAR*>(string), -1);
  if (string > 0) return resources::load_string(bar.resources, static_cast<WORD>(string)).value_or(u"");
  return u"";
}

// The menu on the screen must not be destroyed under track_popup_menu, so it waits in doomed until
// activate has finished with it.
void destroy_menu_later(Bar& bar, HMENU menu) {
  if (!menu) return;
  if (menu == bar.tracking)
    bar.doomed.push_back(menu);
  else
    DestroyMenu(menu);
}

// Takes the pop-up menu of a drop-down button when it is one and no other button owns it.
void adopt_menu(Bar& bar, Button& button) {
  button.owns_menu = false;
  if (!(button.b.fsStyle & TBSTYLE_DROPDOWN) || !button.b.dwData) return;
  HMENU menu = reinterpret_cast<HMENU>(button.b.dwData);
  // dwData can be any number the program chose, so it counts as a menu only if the window system
  // knows it as one.
  if (!IsMenu(menu)) return;
  // With two owners the same menu would be destroyed twice. A button that shares a menu without
  // owning it sends its plain command when tapped.
  for (const Button& other : bar.buttons)
    if (&other != &button && other.owns_menu && other.b.dwData == button.b.dwData) return;
  button.owns_menu = true;
}

// Has to run before the button is erased or its dwData replaced, as the handle would be lost
// otherwise.
void release_menu(Bar& bar, Button& button) {
  if (button.owns_menu) destroy_menu_later(bar, reinterpret_cast<HMENU>(button.b.dwData));
  button.owns_menu = false;
}

// Pop-up menus of a template's menu entry.
HMENU build_menu(const std::vector<resources::MenuEntry>& entries) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  for (const auto& e : entries) {
    switch (e.type) {
      case resources::MenuEntry::Type::item:
        AppendMenuW(menu, MF_STRING | e.flags, e.command, e.text.c_str());
        break;
      case resources::MenuEntry::Type::separator:
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        break;
      case resources::MenuEntry::Type::popup:
        // Submenus are built first, by recursion. Once appended, a submenu is destroyed together
        // with its parent; if appending fails, nobody else has it and it is destroyed here.
        if (HMENU sub = build_menu(e.children)) {
          if (!AppendMenuW(menu, MF_POPUP | e.flags, reinterpret_cast<UINT_PTR>(sub), e.text.c_str())) DestroyMenu(sub);
        }
        break;
    }
  }
  return menu;
}

HFONT bar_font(bool bold) {
  LOGFONTW lf{};
  // A negative height sets the size of the characters themselves, without the extra line spacing.
  // The caller must delete the font.
  lf.lfHeight = -12 * scale();
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

int text_width(HDC dc, const std::u16string& text) {
  SIZE size{};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

bool visible(const Button& b) { return !(b.b.fsState & TBSTATE_HIDDEN); }
// Tells whether a tap or key may act on the button; paint also greys the text of those that fail.
bool usable(const Button& b) {
  return visible(b) && !(b.b.fsStyle & TBSTYLE_SEP) && (b.b.fsState & TBSTATE_ENABLED) &&
         !(b.b.fsState & TBSTATE_INDETERMINATE);
}

// Null when the button has no image or its index is out of range. The pointer goes into a vector
// and is valid only until images are added.
const Image* image_of(const Bar& bar, const Button& b) {
  if (b.b.iBitmap < 0 || static_cast<size_t>(b.b.iBitmap) >= bar.images.size()) return nullptr;
  return &bar.images[static_cast<size_t>(b.b.iBitmap)];
}

// Button rectangles: on a Smartphone the two soft keys share the bar; on a Pocket PC buttons
// follow each other from the left, as wide as their image and text.
void lay_out(Bar& bar) {
  RECT client{};
  GetClientRect(bar.hwnd, &client);
  int s = scale(), pad = 4 * s;
  if (bar.smartphone) {
    int key = 0;
    for (auto& b : bar.buttons) {
      b.rect = RECT{};
      // Hidden buttons and separators take no half, and any button after the second visible one
      // keeps an empty rectangle, which hit and paint pass over.
      if (!visible(b) || (b.b.fsStyle & TBSTYLE_SEP) || key >= 2) continue;
      // The second key takes the rest of an odd width: 177 pixels are split into 88 and 89.
      int half = client.right / 2;
      b.rect = key == 0 ? RECT{0, 0, half, client.bottom} : RECT{half, 0, client.right, client.bottom};
      ++key;
    }
    return;
  }
  HDC dc = GetDC(nullptr);
  HFONT font = bar_font(false);
  HGDIOBJ old = dc ? SelectObject(dc, font) : nullptr;
  int x = 0;
  for (auto& b : bar.buttons) {
    b.rect = RECT{};
    if (!visible(b)) continue;
    int width;
    if (b.b.fsStyle & TBSTYLE_SEP) {
      width = 6 * s;
    } else {
      const Image* image = image_of(bar, b);
      // At scale 1 a button with a 16-pixel image and a 30-pixel text is 4 + 16 + 4 + 30 + 4 = 58
      // wide, and 8 more with an arrow.
      width = pad;
      if (image) width += image->width + pad;
      if (!b.text.empty()) width += (dc ? text_width(dc, b.text) : 0) + pad;
      if ((b.b.fsStyle & TBSTYLE_DROPDOWN) && !(b.b.fsStyle & TBSTYLE_NO_DROPDOWN_ARROW)) width += 8 * s;
      // At least as wide as the bar is high, so that a button without text or image can still be
      // hit.
      width = std::max(width, client.bottom);
    }
    b.rect = RECT{x, 0, x + width, client.bottom};
    x += width;
  }
  if (dc) {
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
  DeleteObject(font);
}

// Has to follow each change of buttons, texts or images: the stored rectangles serve painting, hit
// tests and TB_GETRECT alike and are not computed anywhere else.
void changed(Bar& bar) {
  lay_out(bar);
  InvalidateRect(bar.hwnd, nullptr, FALSE);
}

void fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Draws from the rectangles lay_out stored and changes nothing in the bar.
void paint(const Bar& bar, HDC dc) {
  RECT client{};
  GetClientRect(bar.hwnd, &client);
  fill(dc, client, bar.face);
  // One line of ink along the top edge sets the bar off from the window above.
  fill(dc, RECT{0, 0, client.right, 1}, kInk);
  HFONT font = bar_font(bar.smartphone);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  HDC images = CreateCompatibleDC(dc);
  for (size_t i = 0; i < bar.buttons.size(); ++i) {
    const Button& b = bar.buttons[i];
    RECT r = b.rect;
    if (r.right <= r.left) continue;
    if (b.b.fsStyle & TBSTYLE_SEP) {
      int mid = (r.left + r.right) / 2;
      fill(dc, RECT{mid, r.top + 4, mid + 1, r.bottom - 3}, kGreyInk);
      continue;
    }
    // A button looks pressed under the stylus, while its soft key is held, or when the program set
    // that state itself.
    bool pressed = static_cast<int>(i) == bar.pressed || static_cast<int>(i) == bar.key_down ||
                   (b.b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED));
    if (pressed) fill(dc, RECT{r.left + 1, r.top + 2, r.right - 1, r.bottom - 1}, kPressedFace);
    SetTextColor(dc, pressed ? kPressedInk : usable(b) ? kInk : kGreyInk);
    RECT inner{r.left + 4 * scale(), r.top + 1, r.right - 4 * scale(), r.bottom};
    if (const Image* image = image_of(bar, b); image && images) {
      HGDIOBJ was = SelectObject(images, image->bitmap);
      // Centred, and one pixel lower because of the line at the top: a 16-pixel image in a
      // 26-pixel bar starts at 10 / 2 + 1 = 6.
      int y = (r.top + r.bottom - image->height) / 2 + 1;
      BitBlt(dc, inner.left, y, image->width, image->height, images, image->x, 0, SRCCOPY);
      // Puts the old bitmap back, since a bitmap can be selected into only one device context at a
      // time and cannot be deleted while it is selected.
      SelectObject(images, was);
      inner.left += image->width + 4 * scale();
    }
    if (!b.text.empty()) {
      UINT align = bar.smartphone ? DT_CENTER : DT_LEFT;
      DrawTextW(dc, b.text.c_str(), static_cast<int>(b.text.size()), &inner,
                align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if ((b.b.fsStyle & TBSTYLE_DROPDOWN) && !(b.b.fsStyle & TBSTYLE_NO_DROPDOWN_ARROW)) {
      // A small triangle pointing up: the menu opens above the bar.
      int cx = r.right - 6 * scale(), cy = (r.top + r.bottom) / 2;
      // Each row is two pixels wider than the one above: 1, 3 and 5 at scale 1.
      for (int row = 0; row < 3 * scale(); ++row)
        fill(dc, RECT{cx - row, cy - 1 + row, cx + row + 1, cy + row}, pressed ? kPressedInk : kInk);
    }
  }
  if (images) DeleteDC(images);
  SelectObject(dc, old);
  DeleteObject(font);
}

// The right and bottom edges do not belong to a button, so neighbours share no pixel and an empty
// rectangle is not hit. Returns -1 outside all buttons.
int hit(const Bar& bar, LPARAM lparam) {
  POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  for (size_t i = 0; i < bar.buttons.size(); ++i) {
    const RECT& r = bar.buttons[i].rect;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

// What a tap on a button (or its soft key) does: its command to the parent, or its pop-up
// menu above it. The parent may rebuild or destroy the bar meanwhile.
void activate(const std::shared_ptr<Bar>& bar, size_t index) {
  if (index >= bar->buttons.size() || !usable(bar->buttons[index])) return;
  // A copy, because the messages handled during the pop-up may change or empty the vector.
  Button b = bar->buttons[index];
  HWND parent = bar->parent;
  HMENU menu = b.owns_menu ? reinterpret_cast<HMENU>(b.b.dwData) : nullptr;
  if (!menu) {
    // Posted rather than sent, so the parent handles the command after this bar's handler has
    // returned and is free to destroy the bar.
    PostMessageW(parent, WM_COMMAND, MAKEWPARAM(b.b.idCommand, 0), reinterpret_cast<LPARAM>(bar->hwnd));
    return;
  }
  if (bar->tracking) return;  // one pop-up at a time
  RECT on_screen = b.rect;
  MapWindowPoints(bar->hwnd, nullptr, reinterpret_cast<POINT*>(&on_screen), 2);
  RECT client{};
  GetClientRect(bar->hwnd, &client);
  // The right soft key's menu lines up with the right edge of its button, so that it opens towards
  // the middle of the screen.
  bool right = (b.rect.left + b.rect.right) / 2 > client.right / 2 && bar->smartphone;
  UINT flags = TPM_BOTTOMALIGN | TPM_RETURNCMD | (right ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  // From here until it is cleared, destroy_menu_later puts this menu aside instead of destroying
  // it.
  bar->tracking = menu;
  InvalidateRect(bar->hwnd, nullptr, FALSE);
  // The parent hears WM_INITMENUPOPUP with the button's command, as on the device.
  BOOL command = user::track_popup_menu(menu, flags, right ? on_screen.right : on_screen.left, on_screen.top, parent,
                                        nullptr, static_cast<WORD>(b.b.idCommand));
  bar->tracking = nullptr;
  // Runs after tracking is cleared, when the pop-up is closed, and also if the bar was destroyed
  // meanwhile; the shared pointer keeps the list alive for this.
  for (HMENU m : bar->doomed) DestroyMenu(m);
  bar->doomed.clear();
  if (!bar->destroyed) InvalidateRect(bar->hwnd, nullptr, FALSE);
  // Zero means the menu was closed without a choice. The parent may have gone while it was open.
  if (command && IsWindow(parent)) PostMessageW(parent, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

int find_button(const Bar& bar, WPARAM which, bool by_index) {
  if (by_index) return which < bar.buttons.size() ? static_cast<int>(which) : -1;
  // The first match wins when several buttons have one command. The cast to UINT keeps a negative
  // command from being widened with its sign: -1 is compared as 0xFFFFFFFF.
  for (size_t i = 0; i < bar.buttons.size(); ++i)
    if (static_cast<WPARAM>(static_cast<UINT>(bar.buttons[i].b.idCommand)) == which) return static_cast<int>(i);
  return -1;
}

bool insert_button(Bar& bar, size_t at, const TBBUTTON& given) {
  if (bar.buttons.size() >= kMaxButtons) return false;
  Button b;
  b.b = given;
  b.text = button_text(bar, given.iString);
  b.b.iString = 0;
  // A position past the end appends, so any large index can serve as "at the end".
  at = std::min(at, bar.buttons.size());
  auto it = bar.buttons.insert(bar.buttons.begin() + static_cast<std::ptrdiff_t>(at), std::move(b));
  // Called on the stored button, since adopt_menu tells the button from the others by its address.
  adopt_menu(bar, *it);
  return true;
}

LRESULT set_button_info(Bar& bar, WPARAM which, const TBBUTTONINFOW* info) {
  if (!info || (info->cbSize != kDeviceButtonInfoSize && info->cbSize != sizeof(TBBUTTONINFOW))) return FALSE;
  int i = find_button(bar, which, info->dwMask & TBIF_BYINDEX);
  if (i < 0) return FALSE;
  Button& b = bar.buttons[static_cast<size_t>(i)];
  DWORD mask = info->dwMask;
  if (mask & TBIF_TEXT) b.text = bounded_text(info->pszText, info->cchText);
  if (mask & TBIF_STATE) b.b.fsState = info->fsState;
  if (mask & TBIF_COMMAND) b.b.idCommand = info->idCommand;
  if (mask & TBIF_IMAGE) b.b.iBitmap = info->iImage;
  if (mask & TBIF_STYLE) b.b.fsStyle = info->fsStyle;
  // Setting the same value again must not release the menu: it would be destroyed while the button
  // goes on using its handle.
  if ((mask & TBIF_LPARAM) && info->lParam != b.b.dwData) {
    release_menu(bar, b);
    b.b.dwData = info->lParam;
  }
  // A new style can turn a button into a drop-down whose dwData already named a menu, so ownership
  // is looked at again after either change. A menu already owned stays owned.
  if (mask & (TBIF_LPARAM | TBIF_STYLE)) {
    bool owned = b.owns_menu;
    if (!owned) adopt_menu(bar, b);
  }
  changed(bar);
  return TRUE;
}

// Returns the button's index, or -1 on failure, and fills in only the fields named in the mask.
LRESULT get_button_info(const Bar& bar, WPARAM which, TBBUTTONINFOW* info) {
  if (!info || (info->cbSize != kDeviceButtonInfoSize && info->cbSize != sizeof(TBBUTTONINFOW))) return -1;
  int i = find_button(bar, which, info->dwMask & TBIF_BYINDEX);
  if (i < 0) return -1;
  const Button& b = bar.buttons[static_cast<size_t>(i)];
  DWORD mask = info->dwMask;
  if (mask & TBIF_STATE) info->fsState = b.b.fsState;
  if (mask & TBIF_COMMAND) info->idCommand = b.b.idCommand;
  if (mask & TBIF_IMAGE) info->iImage = b.b.iBitmap;
  if (mask & TBIF_STYLE) info->fsStyle = b.b.fsStyle;
  if (mask & TBIF_LPARAM) info->lParam = b.b.dwData;
  if (mask & TBIF_SIZE) info->cx = static_cast<WORD>(b.rect.right - b.rect.left);
  if ((mask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
    // cchText counts the terminator: with 10, at most 9 units are copied and the text is cut
    // silently.
    size_t n = std::min(b.text.size(), static_cast<size_t>(info->cchText - 1));
    std::copy_n(b.text.begin(), n, info->pszText);
    info->pszText[n] = 0;
  }
  return i;
}

// Runs on WM_DESTROY. The routes go first, so that the key router stops choosing this window. A
// menu still on the screen is only marked here, and activate destroys it once its pop-up returns.
void destroy_bar(Bar& bar) {
  bar.destroyed = true;
  drop_routes_of(bar.hwnd);
  for (auto& b : bar.buttons) release_menu(bar, b);
  bar.buttons.clear();
  for (HBITMAP h : bar.bitmaps) DeleteObject(h);
  bar.bitmaps.clear();
  bar.images.clear();
}

void soft_key(const std::shared_ptr<Bar>& bar, UINT message, UINT vk) {
  // The n-th soft key is the n-th button that is no separator.
  size_t wanted = vk == VK_TSOFT1 ? 0 : 1, seen = 0;
  int index = -1;
  for (size_t i = 0; i < bar->buttons.size(); ++i) {
    if (bar->buttons[i].b.fsStyle & TBSTYLE_SEP) continue;
    if (seen++ == wanted) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (message == WM_KEYDOWN) {
    // A key held down repeats WM_KEYDOWN; the comparison with key_down lets only the first one
    // repaint.
    if (index >= 0 && usable(bar->buttons[static_cast<size_t>(index)]) && bar->key_down != index) {
      bar->key_down = index;
      InvalidateRect(bar->hwnd, nullptr, FALSE);
    }
    return;
  }
  // The key acts when it is released, so that its release is not left for a pop-up menu.
  bool was_down = bar->key_down == index && index >= 0;
  // Cleared before activate, which may run a pop-up for a long time, so that the button does not
  // stay drawn as held.
  bar->key_down = -1;
  InvalidateRect(bar->hwnd, nullptr, FALSE);
  if (was_down) activate(bar, static_cast<size_t>(index));
}

void back_key(const Bar& bar, UINT message) {
  auto route = route_of_bar(bar.hwnd);
  DWORD flags = route ? route->back_flags : 0;
  bool up = message == WM_KEYUP;
  // The parent hears of both press and release, and MOD_KEYUP in the low word marks the release.
  if (flags & SHMBOF_NOTIFY) PostMessageW(bar.parent, WM_HOTKEY, VK_TBACK, MAKELPARAM(up ? MOD_KEYUP : 0, VK_TBACK));
  // Going back happens on release only, unless the program switched it off. Both flags are
  // independent, so a program can be notified and still have the default action.
  if (!(flags & SHMBOF_NODEFAULT) && up) SHNavigateBack();
}

LRESULT CALLBACK bar_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // This reference keeps the Bar alive to the end of the message, even if its handler destroys the
  // window. Messages that arrive while the window is being created find no Bar yet and get the
  // default handling.
  auto bar = bar_of(hwnd);
  if (!bar) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paint(*bar, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Says that the background is done, as paint fills the whole client area; erasing it first
      // would flicker.
      return 1;
    case WM_SIZE:
      changed(*bar);
      return 0;
    case WM_LBUTTONDOWN:
    // The second of two quick taps arrives as a double click and has to press the button like the
    // first.
    case WM_LBUTTONDBLCLK: {
      int i = hit(*bar, lparam);
      if (i >= 0 && usable(bar->buttons[static_cast<size_t>(i)])) {
        bar->pressed = i;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int was = bar->pressed;
      if (was < 0) return 0;
      // Reset before ReleaseCapture, so that the WM_CAPTURECHANGED it causes finds no press left
      // to cancel.
      bar->pressed = -1;
      ReleaseCapture();
      InvalidateRect(hwnd, nullptr, FALSE);
      // Sliding off the button before lifting the stylus cancels the tap.
      if (hit(*bar, lparam) == was) activate(bar, static_cast<size_t>(was));
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the release will not arrive here and the press is
      // dropped.
      if (bar->pressed >= 0 && reinterpret_cast<HWND>(lparam) != hwnd) {
        bar->pressed = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (wparam == VK_TSOFT1 || wparam == VK_TSOFT2)
        soft_key(bar, message, static_cast<UINT>(wparam));
      else if (wparam == VK_TBACK)
        back_key(*bar, message);
      return 0;
    case WM_CHAR:
      return 0;
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(bar->buttons.size());
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(lparam);
      if (!out || wparam >= bar->buttons.size()) return FALSE;
      const Button& b = bar->buttons[wparam];
      *out = b.b;
      // Points into the bar's own string: valid until that button's text changes or buttons are
      // added or removed.
      out->iString = b.text.empty() ? 0 : reinterpret_cast<INT_PTR>(b.text.c_str());
      return TRUE;
    }
    case TB_INSERTBUTTON: {
      auto* given = reinterpret_cast<const TBBUTTON*>(lparam);
      if (!given || !insert_button(*bar, wparam, *given)) return FALSE;
      changed(*bar);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      if (wparam >= bar->buttons.size()) return FALSE;
      release_menu(*bar, bar->buttons[wparam]);
      bar->buttons.erase(bar->buttons.begin() + static_cast<std::ptrdiff_t>(wparam));
      // The indexes after the deleted button have shifted, so a press under way would otherwise
      // act on the wrong one.
      bar->pressed = bar->key_down = -1;
      changed(*bar);
      return TRUE;
    }
    case TB_COMMANDTOINDEX:
      return find_button(*bar, wparam, false);
    case TB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(lparam);
      int i = find_button(*bar, wparam, false);
      if (!out || i < 0) return FALSE;
      *out = bar->buttons[static_cast<size_t>(i)].rect;
      return TRUE;
    }
    case TB_SETBUTTONINFO:
      return set_button_info(*bar, wparam, reinterpret_cast<const TBBUTTONINFOW*>(lparam));
    case TB_GETBUTTONINFO:
      return get_button_info(*bar, wparam, reinterpret_cast<TBBUTTONINFOW*>(lparam));
    case SHCMBM_OVERRIDEKEY: {
      if (wparam != VK_TBACK) return FALSE;
      // The low word is the mask and the high word the new flags.
      return override_back(hwnd, LOWORD(lparam), HIWORD(lparam)) ? TRUE : FALSE;
    }
    case WM_DESTROY:
      destroy_bar(*bar);
      return 0;
    case WM_NCDESTROY:
      // The last message of the window. WM_DESTROY has freed the contents before, and the object
      // itself goes when the last reference does.
      t_bars.erase(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

namespace shell {

// Tells whether the lParam of a message to a menu bar points to a structure. The class name is
// compared without case, which requires kMenuBarClass to be in lower case; a unit outside ASCII is
// compared as 0 and so does not match.
bool carries_structure(std::u16string_view class_name, UINT message) {
  if (class_name.size() != std::char_traits<char16_t>::length(kMenuBarClass)) return false;
  for (size_t i = 0; i < class_name.size(); ++i)
    if (std::tolower(static_cast<int>(class_name[i] < 128 ? class_name[i] : 0)) != kMenuBarClass[i]) return false;
  switch (message) {
    case TB_GETBUTTON:
    case TB_INSERTBUTTON:
    case TB_GETRECT:
    case TB_GETBUTTONINFO:
    case TB_SETBUTTONINFO:
      return true;
  }
  return false;
}

void install_key_router() {
  static std::once_flag once;
  std::call_once(once, [] { user::set_key_router(route_key); });
}

}  // namespace shell

namespace {

// The class is registered once per process. A failure is remembered as 0, and each later call
// returns it without another attempt.
ATOM register_bar_class() {
  static std::once_flag once;
  static ATOM atom = 0;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = bar_proc;
    wc.lpszClassName = shell::kMenuBarClass;
    atom = RegisterClassW(&wc);
  });
  return atom;
}

// The parent's top-level window when the parent is a window of this thread.
HWND local_top_level(HWND parent) {
  auto& s = user::state();
  auto self = user::current_queue();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = user::find_locked(parent);
  // A parent of another thread is refused, since the bar is kept in t_bars of the calling thread
  // and its window procedure runs there.
  if (!w || w->queue != self) return nullptr;
  return user::top_level_of_locked(parent);
}

}  // namespace

// Creates the window first, then its Bar, buttons, key route and images, and shows it last. The
// checks before the window is created leave nothing to undo.
BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (!info || (info->cbSize != kDeviceMenuBarInfoSize && info->cbSize != sizeof(SHMENUBARINFO))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared first, so that after a failure the program does not find an old handle here.
  info->hwndMB = nullptr;
  HWND top = local_top_level(info->hwndParent);
  if (!top) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!info->hInstRes || info->nToolBarId == 0 || info->nToolBarId > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  auto bar_template = resources::load_menubar(info->hInstRes, static_cast<WORD>(info->nToolBarId));
  if (!bar_template) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  if (!register_bar_class()) return FALSE;

  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  int bar_height = std::max<int>(work.top, 1);  // as high as the task bar
  // Sits at the lower edge of the screen: with a height of 320 and a work area starting at 26, it
  // covers rows 294 to 319. kExNoActivate and the later SW_SHOWNOACTIVATE leave the activation
  // with the program's window.
  HWND hwnd = CreateWindowExW(user::kExNoActivate, shell::kMenuBarClass, u"", WS_POPUP, 0, height - bar_height, width,
                              bar_height, info->hwndParent, nullptr, nullptr, nullptr);
  if (!hwnd) return FALSE;

  auto bar = std::make_shared<Bar>();
  bar->hwnd = hwnd;
  bar->parent = info->hwndParent;
  bar->top = top;
  bar->resources = info->hInstRes;
  bar->smartphone = smartphone();
  bar->soft_keys = has_soft_keys();
  if (info->dwFlags & SHCMBF_COLORBK) bar->face = info->clrBk;
  // Must come before images are added, because CommandBar_AddBitmap finds the bar through this
  // map.
  t_bars[hwnd] = bar;

  std::vector<HMENU> submenus(bar_template->menu.size(), nullptr);
  for (const auto& t : bar_template->buttons) {
    TBBUTTON b{};
    b.iBitmap = t.image;
    b.idCommand = t.command;
    b.fsState = t.state;
    b.fsStyle = t.style;
    if (t.submenu >= 0) {
      // The template was checked: the position names a popup of the menu.
      const auto& popup = bar_template->menu[static_cast<size_t>(t.submenu)];
      b.dwData = reinterpret_cast<DWORD_PTR>(build_menu(popup.children));
    }
    // This string has to live until insert_button has copied it, as iString below is a bare
    // pointer to it.
    std::u16string text = t.string_id ? button_text(*bar, t.string_id) : t.text;
    b.iString = text.empty() ? 0 : reinterpret_cast<INT_PTR>(text.c_str());
    // A refused button did not enter the bar, so nobody else would destroy its menu.
    if (!insert_button(*bar, bar->buttons.size(), b) && b.dwData) DestroyMenu(reinterpret_cast<HMENU>(b.dwData));
  }
  // On a Smartphone the back key goes to the bar from the start; on a Pocket PC only after
  // SHCMBM_OVERRIDEKEY.
  set_route(top, Route{hwnd, bar->soft_keys, bar->smartphone, 0});
  shell::install_key_router();
  // The bitmap is loaded once just to learn its height, which then serves as the width of each
  // image too: a 64 x 16 strip holds four images. CommandBar_AddBitmap loads its own copy. A bar
  // whose bitmap fails is still created, without images.
  if (info->nBmpId > 0 && info->cBmpImages > 0) {
    BITMAP bm{};
    HBITMAP probe = LoadBitmapW(info->hInstRes, MAKEINTRESOURCEW(info->nBmpId));
    if (probe && GetObjectW(probe, sizeof bm, &bm))
      CommandBar_AddBitmap(hwnd, info->hInstRes, info->nBmpId, info->cBmpImages, bm.bmHeight, bm.bmHeight);
    if (probe) DeleteObject(probe);
  }
  changed(*bar);
  if (!(info->dwFlags & SHCMBF_HIDDEN)) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  shell::ensure_tray();
  info->hwndMB = hwnd;
  return TRUE;
}

// Adds a strip of equally wide images and returns the index of the first, which buttons use in
// iBitmap, or -1 on failure. Earlier images keep their indexes.
int CommandBar_AddBitmap(HWND bar_window, HINSTANCE module, int bitmap_id, int images, int width, int height) {
  auto bar = bar_of(bar_window);
  if (!bar || bar->destroyed || bitmap_id <= 0 || bitmap_id > 0xFFFF || images <= 0 || width <= 0 || height <= 0 ||
      bar->images.size() + static_cast<size_t>(images) > kMaxImages) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(bitmap_id));
  if (!bitmap) return -1;
  BITMAP bm{};
  // The strip must really contain all the images, or painting would read outside it. The product
  // is taken in 64 bits because two large ints could overflow.
  if (!GetObjectW(bitmap, sizeof bm, &bm) || static_cast<int64_t>(images) * width > bm.bmWidth ||
      height > bm.bmHeight) {
    DeleteObject(bitmap);
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  int first = static_cast<int>(bar->images.size());
  // From here on the bar owns the bitmap, and its images only refer to it. The third image of a
  // strip 16 wide starts at x = 32.
  bar->bitmaps.push_back(bitmap);
  for (int i = 0; i < images; ++i) bar->images.push_back(Image{bitmap, i * width, width, height});
  changed(*bar);
  return first;
}
