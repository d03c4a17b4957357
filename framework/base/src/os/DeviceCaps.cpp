/*
 * Answers questions about the device: screen size, smartphone or not, soft keys, and the area left
 * beside the system bars. The smartphone answer is asked of the system once and kept for the
 * process; the soft-key answer and the work area build on it.
 */
#include <base/os/DeviceCaps.h>

#include <base/io/Log.h>

#include <platform/shell.h>

#include <string>

Point screen_size() {
  HDC dc = GetDC(nullptr);
  Point size{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  ReleaseDC(nullptr, dc);
  return size;
}

bool static_capability_is_smartphone() {
  WCHAR buffer[200] = {};
  // A failed query leaves an empty type, which counts as not a smartphone.
  if (!SystemParametersInfoW(SPI_GETPLATFORMTYPE, 200, buffer, 0)) buffer[0] = 0;
  std::u16string type(buffer);
  get_log().write_text(u"static_capability_is_smartphone=").write_string(type).write_text(u"\n");
  std::u16string lower = type;
  if (!lower.empty()) CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
  return lower == u"smartphone";
}

bool is_smartphone() {
  static const bool kAnswer = static_capability_is_smartphone();
  return kAnswer;
}

bool has_soft_keys() {
  static const bool kAnswer = [] {
    if (is_smartphone()) return true;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExW(&version) && version.dwMajorVersion > 4;
  }();
  return kAnswer;
}

// Works from its arguments alone. A 240x320 smartphone has a bar of 27, so the work area is
// 240x266; otherwise, with a visible desktop ending at 240, one bar of 26 comes off and the height
// is 214.
void compute_work_area(Point screen, bool smartphone, const RECT* visible_desktop, Point& bar_size, Point& work_area) {
  int32_t bar = 0;
  if (smartphone) {
    switch (screen.x) {
      case 176:
        bar = 20;
        break;
      case 240:
        bar = 27;
        break;
      case 352:
        bar = 40;
        break;
      case 480:
        bar = 54;
        break;
      default:
        bar = 0;
        break;
    }
  } else {
    bar = screen.x < 480 ? 26 : 52;
  }
  bar_size = Point{0, bar};
  if (!smartphone && visible_desktop) {
    work_area = Point{visible_desktop->right, visible_desktop->bottom - bar};
    return;
  }
  // One bar at the top and one at the bottom.
  work_area = Point{screen.x, screen.y - 2 * bar};
}

void get_work_area(Point& bar_size, Point& work_area, bool use_input_panel) {
  bool smartphone = is_smartphone();
  // Declared at function level because visible may point into it until compute_work_area has run.
  SIPINFO sip{};
  const RECT* visible = nullptr;
  if (!smartphone && use_input_panel) {
    sip.cbSize = 48;
    if (SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0) && (sip.fdwFlags & SIPF_ON)) visible = &sip.rcVisibleDesktop;
  }
  compute_work_area(screen_size(), smartphone, visible, bar_size, work_area);
}
