// MessageBox: a modal loop around a plain dialog window with an OK button. It looks like the
// device's own boxes in the simplest way: a caption bar, the text, one button.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <platform/testing.h>

#include "windows/window_internal.h"

namespace user {
namespace {

// Longer texts are cut: the box only has to show what fits on the screen.
constexpr size_t kMaxText = 4096;
// Colours of the box (COLORREF).
constexpr COLORREF kFrame = RGB(0, 0, 0);
constexpr COLORREF kCaptionBar = RGB(0, 0, 128);
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr COLORREF kBody = RGB(255, 255, 255);
constexpr COLORREF kBodyText = RGB(0, 0, 0);
constexpr COLORREF kButtonFace = RGB(192, 192, 192);

// Lives on MessageBoxW's stack. `t_boxes` holds only a pointer to it, so the entry has to be
// erased before that call returns.
struct Box {
  std::u16string caption;
  std::u16string text;
  std::vector<std::u16string> lines;  // the text broken to the box's width
  int scale = 1;                      // 1 at 96 dpi, 2 at 192
  int caption_height = 0;
  int line_height = 0;
  RECT ok{};  // client coordinates
  bool pressed = false;
  bool done = false;
  int result = 0;
};

// The boxes open on this thread, innermost last.
thread_local std::map<HWND, Box*> t_boxes;

// Gives null for a window without an entry: one still inside CreateWindowExW, one whose entry is
// already erased, or one of another thread, as the map is per thread.
Box* box_of(HWND hwnd) {
  auto it = t_boxes.find(hwnd);
  return it == t_boxes.end() ? nullptr : it->second;
}

// The caller deletes the font. A negative height asks for character height rather than cell
// height: 12 pixels at scale 1, 24 at scale 2.
HFONT make_font(int scale, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = -12 * scale;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

int text_width(HDC dc, const std::u16string& s) {
  SIZE size{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
  return size.cx;
}

// Breaks at line ends and, greedily, at spaces; a word wider than the box is cut anywhere.
std::vector<std::u16string> wrap(HDC dc, const std::u16string& text, int width, size_t max_lines) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // Equality is let through so that empty text, or text ending in a line break, still yields a
  // last empty line. For "a\r\n", `start` becomes 3, equal to the size, and a blank line follows
  // "a".
  while (start <= text.size() && lines.size() < max_lines) {
    size_t end = text.find_first_of(u"\r\n", start);
    std::u16string para = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    std::u16string line;
    size_t i = 0;
    while (i < para.size() && lines.size() < max_lines) {
      size_t word_end = para.find(u' ', i);
      if (word_end == std::u16string::npos) word_end = para.size();
      std::u16string candidate =
          line.empty() ? para.substr(i, word_end - i) : line + u" " + para.substr(i, word_end - i);
      // A word that fits joins the line, and `i` steps over the space after it. Past the last word
      // `i` goes beyond the paragraph, which ends the loop.
      if (text_width(dc, candidate) <= width) {
        line = candidate;
        i = word_end + 1;
        continue;
      }
      // The full line is stored but `i` stays, so the same word is tried again at the start of an
      // empty line.
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
        continue;
      }
      // One word alone is too wide: as many characters as fit (at least one).
      size_t n = 1;
      while (i + n < word_end && text_width(dc, para.substr(i, n + 1)) <= width) ++n;
      // The rest of the cut word is taken up as a word of its own on the next pass. Taking at
      // least one character guarantees progress.
      lines.push_back(para.substr(i, n));
      i += n;
    }
    // An empty paragraph gives an empty line, which keeps the blank lines of the text.
    if (lines.size() < max_lines && (!line.empty() || para.empty())) lines.push_back(line);
    if (end == std::u16string::npos) break;
    // A "\r\n" pair counts as one break: in "a\r\nb" the break is at 1 and the next paragraph
    // starts at 3. A lone "\r" or "\n" moves on by one.
    start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
  }
  return lines;
}

void fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Four fills one pixel thick, all inside `r`. Right and bottom are exclusive, so those edges lie
// at `right - 1` and `bottom - 1`.
void frame(HDC dc, RECT r, COLORREF colour) {
  fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, colour);
  fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
  fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
  fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

// Later fills cover earlier ones: the body, the caption bar over it, then the frame, so that the
// border stays whole around the bar.
void paint(HWND hwnd, HDC dc, const Box& box) {
  RECT client{};
  GetClientRect(hwnd, &client);
  int pad = 6 * box.scale;
  fill(dc, client, kBody);
  fill(dc, RECT{0, 0, client.right, box.caption_height}, kCaptionBar);
  frame(dc, client, kFrame);
  SetBkMode(dc, TRANSPARENT);

  HFONT bold = make_font(box.scale, true);
  HGDIOBJ old = SelectObject(dc, bold);
  SetTextColor(dc, kCaptionText);
  RECT caption{pad, 0, client.right - pad, box.caption_height};
  DrawTextW(dc, box.caption.c_str(), -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

  HFONT normal = make_font(box.scale, false);
  SelectObject(dc, normal);
  SetTextColor(dc, kBodyText);
  int y = box.caption_height + pad;
  for (const auto& line : box.lines) {
    RECT r{pad, y, client.right - pad, y + box.line_height};
    DrawTextW(dc, line.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    y += box.line_height;
  }

  fill(dc, box.ok, kButtonFace);
  frame(dc, box.ok, kFrame);
  // A pressed button shows a second frame one pixel further in, which makes its border look
  // thicker.
  if (box.pressed) frame(dc, RECT{box.ok.left + 1, box.ok.top + 1, box.ok.right - 1, box.ok.bottom - 1}, kFrame);
  RECT label = box.ok;
  DrawTextW(dc, u"OK", -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The DC's first font goes back before the two fonts are deleted, since a font must not be
  // deleted while it is selected.
  SelectObject(dc, old);
  DeleteObject(bold);
  DeleteObject(normal);
}

// The coordinates are signed: with the mouse captured, a point left of or above the window comes
// as a negative number and counts as outside.
bool inside(const RECT& r, LPARAM lparam) {
  int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Only marks the answer. The loop in MessageBoxW sees `done` after the message is dispatched and
// destroys the window itself.
void finish(Box& box, int result) {
  box.done = true;
  box.result = result;
}

// Sizes the box to its text, centred on the screen, and places the button.
void lay_out(HWND hwnd, Box& box) {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  // Whole steps only: 96 dpi gives 1, 131 still 1, 192 gives 2. Below 96 the division gives 0,
  // which is raised to 1.
  box.scale = std::max(1, dpi / 96);
  int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  int margin = 8 * box.scale, pad = 6 * box.scale;
  int width = std::max(screen_w - 2 * margin, 40);
  box.caption_height = 20 * box.scale;
  int button_w = 56 * box.scale, button_h = 22 * box.scale;
  HFONT font = make_font(box.scale, false);
  HGDIOBJ old = SelectObject(screen, font);
  SIZE line{};
  GetTextExtentPoint32W(screen, u"Ag", 2, &line);
  box.line_height = std::max<int>(line.cy, 1);
  // Height of all but the text: at scale 1 it is 20 + 18 + 22 + 2 = 62 pixels. What the screen has
  // left, divided by the line height, limits the lines.
  int fixed = box.caption_height + 3 * pad + button_h + 2;
  size_t max_lines = static_cast<size_t>(std::max(1, (screen_h - 2 * margin - fixed) / box.line_height));
  box.lines = wrap(screen, box.text, width - 2 * pad, max_lines);
  SelectObject(screen, old);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  int height = fixed + static_cast<int>(box.lines.size()) * box.line_height;
  int x = (screen_w - width) / 2, y = std::max(0, (screen_h - height) / 2);
  MoveWindow(hwnd, x, y, width, height, FALSE);
  int top = height - pad - button_h;
  // On a screen 240 wide at scale 1 the box is 224 wide, so the button runs from 84 to 140.
  box.ok = RECT{(width - button_w) / 2, top, (width - button_w) / 2 + button_w, top + button_h};
}

}  // namespace

// Procedure of the built-in "#32770" class. A window of that class which MessageBoxW did not make
// has no Box and gets the default handling.
LRESULT CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Box* box = box_of(hwnd);
  if (!box) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paint(hwnd, dc, *box);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, since `paint` fills the whole client area itself.
      return 1;
    case WM_KEYDOWN:
      // The action key and, since there is no Cancel button, Escape answer OK.
      if (wparam == VK_RETURN || wparam == VK_ESCAPE) finish(*box, IDOK);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (inside(box->ok, lparam)) {
        box->pressed = true;
        // With the capture held, the button-up arrives here even when it happens outside the box.
        SetCapture(hwnd);
        InvalidateRect(hwnd, &box->ok, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (box->pressed) {
        // Cleared before the capture is released, so that a WM_CAPTURECHANGED caused by the
        // release finds no press to undo.
        box->pressed = false;
        ReleaseCapture();
        InvalidateRect(hwnd, &box->ok, FALSE);
        if (inside(box->ok, lparam)) finish(*box, IDOK);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (box->pressed && reinterpret_cast<HWND>(lparam) != hwnd) {
        box->pressed = false;
        InvalidateRect(hwnd, &box->ok, FALSE);
      }
      return 0;
    case WM_CLOSE:
      // Ends the loop with an answer instead of letting the default handling destroy the window.
      finish(*box, IDOK);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace user

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT) {
  using namespace user;
  HWND top_owner = nullptr;
  if (owner) {
    if (!IsWindow(owner)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    top_owner = owner;
    while (GetWindowLongW(top_owner, GWL_STYLE) & WS_CHILD) top_owner = GetParent(top_owner);
  }
  Box box;
  box.caption = caption ? caption : u"Error";
  box.text = text ? text : u"";
  if (box.text.size() > kMaxText) box.text.resize(kMaxText);
  // Noted before the owner is disabled, because EnableWindow takes the focus away from a window
  // inside it.
  HWND previous_focus = GetFocus();
  HWND hwnd =
      CreateWindowExW(0, u"#32770", box.caption.c_str(), WS_POPUP, 0, 0, 0, 0, top_owner, nullptr, nullptr, nullptr);
  if (!hwnd) return 0;
  // Messages sent during creation went to the default handling. From here on dialog_proc finds the
  // box, which it needs before the first paint.
  t_boxes[hwnd] = &box;
  lay_out(hwnd, box);
  // An owner that was already disabled, by an outer modal loop for instance, is left alone here
  // and stays disabled afterwards.
  bool disabled_owner = top_owner && IsWindowEnabled(top_owner);
  if (disabled_owner) EnableWindow(top_owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  UpdateWindow(hwnd);

  bool quit = false;
  WPARAM quit_code = 0;
  while (!box.done && IsWindow(hwnd)) {
    MSG m;
    // No window filter: the thread's other windows go on receiving their messages while the box is
    // open.
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT was meant for the outer loop. Its code is kept and posted again once the box is
      // gone, and the call returns 0.
      quit = true;
      quit_code = m.wParam;
      break;
    }
    if (got < 0) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }

  // The owner comes back before the box goes, so that it is the one that is activated.
  if (disabled_owner && IsWindow(top_owner)) EnableWindow(top_owner, TRUE);
  if (top_owner && IsWindow(top_owner)) SetForegroundWindow(top_owner);
  t_boxes.erase(hwnd);
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  if (previous_focus && IsWindow(previous_focus)) SetFocus(previous_focus);
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  return box.done ? box.result : 0;
}

namespace halvane_testing {

std::u16string message_box_text(HWND box) {
  const user::Box* shown = user::box_of(box);
  return shown ? shown->text : std::u16string();
}

}  // namespace halvane_testing
