// The device's control-panel host: started with "LIBRARY,APPLET[,TAB]", it asks the library for
// the applet's name and shows a plain window naming the applet and the tab. The window's title
// is that text too, so that other processes find it ("CtlPnl" is its class). Escape or
// WM_CLOSE ends it.
#include <platform/cpl.h>
#include <platform/gdi.h>
#include <platform/user.h>

#include <string>
#include <vector>

namespace {

// UTF-8 never decodes to more UTF-16 units than it has bytes, so the byte count is room enough:
// "é" is two bytes and one unit. A failed conversion gives an empty string.
std::u16string widen(const std::string& utf8) {
  std::u16string out(utf8.size(), u'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                              static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Starts with one empty piece, so the result is never empty and main may read pieces[0] unchecked.
// Empty fields and blanks are kept: "a,,2" gives "a", "" and "2".
std::vector<std::u16string> split(const std::u16string& text) {
  std::vector<std::u16string> pieces(1);
  for (char16_t c : text) {
    if (c == u',')
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

// A number of at most four digits; -1 for anything else.
int small_number(const std::u16string& text) {
  // Four digits keep n at 9999 or less, so the sum below cannot overflow.
  if (text.empty() || text.size() > 4) return -1;
  int n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// Every failure on the way, from loading the library to the inquiry, ends in an empty name, which
// main replaces with "Applet N".
std::u16string applet_name(const std::u16string& library, int applet) {
  HMODULE module = LoadLibraryW(library.c_str());
  auto entry =
      module ? reinterpret_cast<APPLET_PROC>(reinterpret_cast<void*>(GetProcAddressW(module, u"CPlApplet"))) : nullptr;
  std::u16string name;
  // CPL_INIT comes first; when it answers 0, no other message is sent, not even CPL_EXIT.
  if (entry && entry(nullptr, CPL_INIT, 0, 0) != 0) {
    NEWCPLINFOW info{};
    // The size must be set before the inquiry: the applet library refuses a record whose size it
    // does not know.
    info.dwSize = sizeof info;
    if (applet >= 0 && applet < entry(nullptr, CPL_GETCOUNT, 0, 0) &&
        entry(nullptr, CPL_NEWINQUIRE, applet, reinterpret_cast<LPARAM>(&info)) == 0) {
      // The array was filled by the library, so a terminator is forced before it is read as a
      // string.
      info.szName[std::size(info.szName) - 1] = 0;
      name = info.szName;
    }
    // Balances the successful CPL_INIT even when the inquiry failed, and must precede FreeLibrary,
    // after which entry may point at unloaded code.
    entry(nullptr, CPL_EXIT, 0, 0);
  }
  if (module) FreeLibrary(module);
  return name;
}

// Filled by main before it creates the window, since a visible window can be painted at once.
std::u16string g_lines[3];

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT client;
      GetClientRect(window, &client);
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      FillRect(dc, &client, white);
      DeleteObject(white);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      RECT line = client;
      line.left += 8;
      line.top += 8;
      for (const std::u16string& text : g_lines) {
        line.bottom = line.top + 20;
        // DT_NOPREFIX keeps the "&" of a name such as "Clock & Alarms" from being taken as an
        // underline mark.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        line.top += 22;
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Ends the message loop in main. WM_CLOSE gets here too, because DefWindowProcW answers it
      // by destroying the window.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> pieces = split(widen(argc > 1 ? argv[1] : ""));
  std::u16string library = pieces[0];
  int applet = pieces.size() > 1 ? small_number(pieces[1]) : -1;
  int tab = pieces.size() > 2 ? small_number(pieces[2]) : -1;
  // The library is loaded only when both it and a valid applet number were given.
  std::u16string name = library.empty() || applet < 0 ? std::u16string() : applet_name(library, applet);
  if (name.empty()) name = applet < 0 ? u"Control Panel" : u"Applet " + widen(std::to_string(applet));
  std::u16string title = tab >= 0 ? name + u", tab " + widen(std::to_string(tab)) : name;
  g_lines[0] = u"Control Panel";
  g_lines[1] = name;
  g_lines[2] = tab >= 0 ? u"Tab " + widen(std::to_string(tab)) : u"";

  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = u"CtlPnl";
  if (!RegisterClassW(&wc)) return 1;
  HWND window = CreateWindowExW(0, u"CtlPnl", title.c_str(), WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 1;
  SetForegroundWindow(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
