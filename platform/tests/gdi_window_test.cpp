// Window DCs, paint DCs and the screen the windows make.
#include <platform/gdi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "window_test_util.h"

using namespace wtest;

namespace {

class GdiWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    drain();
    register_classes();
  }
  halvane_testing::TempDevice device_{"screen=240x320\nbpp=16\n"};
  Windows windows_;
};

void fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void fill_client(HWND w, COLORREF c) {
  HDC dc = GetDC(w);
  fill(dc, RECT{-1000, -1000, 1000, 1000}, c);
  ReleaseDC(w, dc);
}

POINT client_origin(HWND w) {
  POINT p{0, 0};
  ClientToScreen(w, &p);
  return p;
}

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>((r << 16) | (g << 8) | b); }

TEST_F(GdiWindows, WindowDcIsOffsetAndClippedToItsWindow) {
  HWND top = windows_.add(make_window({}, WS_VISIBLE, nullptr, RECT{10, 20, 110, 100}));
  HWND child = windows_.add(make_window({}, WS_VISIBLE | WS_CHILD, top, RECT{5, 6, 35, 36}));
  HWND grandchild = windows_.add(make_window({}, WS_VISIBLE | WS_CHILD, child, RECT{20, 20, 60, 60}));
  fill_client(top, RGB(255, 255, 255));
  fill_client(child, RGB(255, 0, 0));
  fill_client(grandchild, RGB(0, 0, 255));  // reaches out of its parent: cut at the parent's edge
  POINT t = client_origin(top), c = client_origin(child);
  auto shot = halvane_testing::capture_screen();
  ASSERT_EQ(shot.width, 240);
  const RECT red{c.x, c.y, c.x + 30, c.y + 30}, blue{c.x + 20, c.y + 20, c.x + 30, c.y + 30};
  RECT client{};
  GetClientRect(top, &client);
  for (int y = t.y; y < t.y + client.bottom; ++y)
    for (int x = t.x; x < t.x + client.right; ++x) {
      POINT p{x, y};
      auto in = [p](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
      uint32_t expected = in(blue) ? rgb(0, 0, 255) : in(red) ? rgb(255, 0, 0) : rgb(255, 255, 255);
      ASSERT_EQ(shot.at(x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(shot.at(t.x - 1, t.y), 0u);
  // Reads keep to the window too.
  HDC dc = GetDC(child);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, 30, 0), CLR_INVALID);
  ReleaseDC(child, dc);
}

TEST_F(GdiWindows, BeginPaintDrawsOnlyInsideTheUpdateArea) {
  int paints = 0;
  HWND w = windows_.add(make_window(
      [&](HWND self, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(self, &ps);
        ++paints;
        fill(dc, RECT{0, 0, 100, 100}, RGB(0, 255, 0));
        // Removing the caller's clip does not lift the update area's.
        IntersectClipRect(dc, 0, 0, 1, 1);
        SelectClipRgn(dc, nullptr);
        fill(dc, RECT{0, 0, 100, 100}, RGB(0, 255, 0));
        EndPaint(self, &ps);
        return 0;
      },
      WS_VISIBLE, nullptr, RECT{0, 30, 100, 130}));
  halvane_testing::run_until_idle();
  fill_client(w, RGB(255, 255, 255));
  int before = paints;
  RECT update{10, 10, 20, 30};
  InvalidateRect(w, &update, FALSE);
  halvane_testing::run_until_idle();
  EXPECT_EQ(paints, before + 1);
  POINT o = client_origin(w);
  auto shot = halvane_testing::capture_screen();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      bool in = x >= 10 && x < 20 && y >= 10 && y < 30;
      ASSERT_EQ(shot.at(o.x + x, o.y + y), in ? rgb(0, 255, 0) : rgb(255, 255, 255)) << x << "," << y;
    }
}

TEST_F(GdiWindows, ScreenShowsVisibleWindowsInZOrder) {
  HWND a = windows_.add(make_window({}, WS_VISIBLE, nullptr, RECT{0, 0, 100, 100}));
  HWND b = windows_.add(make_window({}, WS_VISIBLE, nullptr, RECT{50, 50, 150, 150}));
  fill_client(a, RGB(255, 0, 0));
  fill_client(b, RGB(0, 255, 0));
  POINT oa = client_origin(a), ob = client_origin(b);
  auto shot = halvane_testing::capture_screen();
  EXPECT_EQ(shot.at(oa.x + 5, oa.y + 5), rgb(255, 0, 0));
  EXPECT_EQ(shot.at(ob.x + 5, ob.y + 5), rgb(0, 255, 0));  // b is on top where they overlap
  EXPECT_EQ(shot.at(200, 200), 0u);
  BringWindowToTop(a);
  shot = halvane_testing::capture_screen();
  EXPECT_EQ(shot.at(ob.x + 5, ob.y + 5), rgb(255, 0, 0));
  ShowWindow(a, SW_HIDE);
  shot = halvane_testing::capture_screen();
  EXPECT_EQ(shot.at(ob.x + 5, ob.y + 5), rgb(0, 255, 0));
  EXPECT_EQ(shot.at(oa.x + 5, oa.y + 5), 0u);
  // The screen DC reads the same picture.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, ob.x + 5, ob.y + 5), RGB(0, 255, 0));
  // Its pixels are the screen's at the moment they are read, however long ago it was taken.
  ShowWindow(a, SW_SHOW);
  BringWindowToTop(a);
  EXPECT_EQ(GetPixel(screen, ob.x + 5, ob.y + 5), RGB(255, 0, 0));
  ShowWindow(a, SW_HIDE);
  halvane_testing::DibTarget copy(1, 1, 0);
  ASSERT_TRUE(BitBlt(copy.dc(), 0, 0, 1, 1, screen, ob.x + 5, ob.y + 5, SRCCOPY));
  EXPECT_EQ(copy.at(0, 0), rgb(0, 255, 0));
  ReleaseDC(nullptr, screen);

  std::string path = device_.root() + "/shot.png";
  ASSERT_TRUE(halvane_testing::save_screen_png(path));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(halvane_testing::save_screen_png(device_.root() + "/missing/shot.png"));
}

// A window's surface goes with the window, also in a process that never reads the screen: a
// program that opens and closes pop-ups would otherwise keep every picture they drew.
TEST_F(GdiWindows, AWindowsSurfaceGoesWithTheWindow) {
  const size_t before = halvane_testing::window_surface_count();
  std::vector<HWND> made;
  for (int i = 0; i < 20; ++i) {
    made.push_back(make_window({}, WS_VISIBLE, nullptr, RECT{0, 0, 100, 100}));
    fill_client(made.back(), RGB(0, 0, 255));
    // A child paints on its top-level window's surface.
    fill_client(make_window({}, WS_VISIBLE | WS_CHILD, made.back(), RECT{5, 5, 20, 20}), RGB(255, 0, 0));
  }
  EXPECT_EQ(halvane_testing::window_surface_count(), before + made.size());
  for (HWND w : made) DestroyWindow(w);
  EXPECT_EQ(halvane_testing::window_surface_count(), before);
}

// The desktop display's library brings dozens of others with it; a headless process, which
// every test and measurement is, never loads it.
TEST_F(GdiWindows, AHeadlessProcessDoesNotLoadTheDesktopDisplay) {
  const char* mode = std::getenv("HALVANE_DISPLAY");
  if (mode && std::string(mode) == "sdl") GTEST_SKIP() << "the display is asked for";
  HWND w = windows_.add(make_window({}, WS_VISIBLE, nullptr, RECT{0, 0, 50, 50}));
  fill_client(w, RGB(1, 2, 3));
  EXPECT_EQ(halvane_testing::capture_screen().width, 240);
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(mapped.empty());
  EXPECT_EQ(mapped.find("libSDL2"), std::string::npos);
}

}  // namespace
