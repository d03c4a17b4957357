// The device's document programs: the word processor, the picture and PDF viewers, the media
// player and the file explorer that the shell's document types and folders name are all this
// one program, put into \Windows under each of their names. Started with a document's path, it
// shows a plain window with the document's name, what it is and its first lines of text (a
// folder's first entries). The window's title is the document's name, so that other processes
// find it ("DocumentView" is its class). Escape or WM_CLOSE ends it. Put into \Windows as the
// web browser, it shows the link it was given instead.
#include <platform/files.h>
#include <platform/gdi.h>
#include <platform/kernel.h>
#include <platform/user.h>

#include <algorithm>
#include <string>

#include "document_page.h"

namespace {

constexpr UINT_PTR kDeviceCheck = 1;
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kQuiet = RGB(96, 96, 96);

struct View {
  document_page::Page page;
  int scale = 1;
  HFONT normal = nullptr;
  HFONT bold = nullptr;
};

View g_view;

std::u16string widen(const char* utf8) {
  std::string bytes = utf8 ? utf8 : "";
  std::u16string out(bytes.size(), u'\0');
  int n = bytes.empty() ? 0
                        : MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                              static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

HFONT make_font(int scale, LONG weight) {
  LOGFONTW font{};
  font.lfHeight = -12 * scale;
  font.lfWeight = weight;
  return CreateFontIndirectW(&font);
}

// Draws one line at `y` across the client area; returns the top of the next.
int draw_line(HDC dc, const RECT& client, int y, const std::u16string& text, HFONT font, COLORREF colour) {
  const int margin = 6 * g_view.scale;
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, u"Ag", 2, &size);
  RECT line{client.left + margin, y, client.right - margin, y + size.cy};
  SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  return line.bottom + 2 * g_view.scale;
}

void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH paper = CreateSolidBrush(kPaper);
  FillRect(dc, &client, paper);
  DeleteObject(paper);
  SetBkMode(dc, TRANSPARENT);
  const int s = g_view.scale;
  int y = client.top + 4 * s;
  y = draw_line(dc, client, y, g_view.page.title, g_view.bold, kInk);
  y = draw_line(dc, client, y, g_view.page.kind, g_view.normal, kQuiet);
  RECT rule{client.left + 6 * s, y + s, client.right - 6 * s, y + 2 * s};
  HBRUSH grey = CreateSolidBrush(kQuiet);
  FillRect(dc, &rule, grey);
  DeleteObject(grey);
  y += 4 * s;
  for (const std::u16string& line : g_view.page.lines) {
    if (y >= client.bottom) break;
    y = draw_line(dc, client, y, line, g_view.normal, kInk);
  }
  EndPaint(window, &ps);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_TIMER:
      // On a desktop the device's folder can be taken away under a running program (a test's
      // device, say); its programs end with it rather than linger.
      if (wparam == kDeviceCheck && GetFileAttributesW(u"\\") == INVALID_FILE_ATTRIBUTES) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      KillTimer(window, kDeviceCheck);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Whether this copy of the program is the web browser, by the name it was started under.
bool is_browser() {
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string name(path, std::min<DWORD>(n, MAX_PATH));
  const size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  for (char16_t& c : name)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return name == u"iexplore.exe";
}

}  // namespace

int main(int argc, char** argv) {
  const std::u16string argument = document_page::document_of(widen(argc > 1 ? argv[1] : nullptr));
  g_view.page = is_browser() ? document_page::web_page(argument) : document_page::read(argument);
  HDC screen = GetDC(nullptr);
  g_view.scale = std::max(1, (screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96) / 96);
  if (screen) ReleaseDC(nullptr, screen);
  g_view.normal = make_font(g_view.scale, FW_NORMAL);
  g_view.bold = make_font(g_view.scale, FW_BOLD);

  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = u"DocumentView";
  if (!RegisterClassW(&wc)) return 1;
  // The whole screen, as the control panel's: this program shows no task bar of its own, so a
  // window on the work area alone would leave the bar's place unpainted.
  HWND window = CreateWindowExW(0, u"DocumentView", u"", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 1;
  SetForegroundWindow(window);
  // Named only once it is in front: whoever finds it by its name can send it keys at once.
  SetWindowTextW(window, g_view.page.title.c_str());
  SetTimer(window, kDeviceCheck, 1000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DeleteObject(g_view.normal);
  DeleteObject(g_view.bold);
  return 0;
}
