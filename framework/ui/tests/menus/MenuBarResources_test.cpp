// The framework's own resources that its menu bars load: every module that links the framework
// carries bars 117-121 and 1117-1121 and the toolbar bitmaps 115 and 125 (this test program too),
// the bitmaps drawn at build time from data/icons/toolbar.txt.
#include <platform/commctrl.h>
#include <platform/shell.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

LRESULT CALLBACK plain_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(FrameworkMenuBarResources, EveryPoolIdMakesABarWithItsPlaceholderButtons) {
  halvane_testing::TempDevice device;
  WNDCLASSW wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = u"FrameworkMenuBarResources";
  RegisterClassW(&wc);
  HWND parent =
      CreateWindowExW(0, wc.lpszClassName, u"", WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  size_t menus = halvane_testing::live_menu_count();
  const struct {
    UINT first;
    int buttons;
    int first_command;
  } pools[] = {{117, 1, 40011}, {1117, 2, 40000}};
  for (const auto& pool : pools) {
    for (UINT id = pool.first; id < pool.first + 5; ++id) {
      SCOPED_TRACE(id);
      SHMENUBARINFO info{36, parent, 0, id, GetModuleHandleW(nullptr), 0, 0, nullptr, 0};
      ASSERT_TRUE(SHCreateMenuBar(&info));
      EXPECT_EQ(SendMessageW(info.hwndMB, TB_BUTTONCOUNT, 0, 0), pool.buttons);
      TBBUTTON b{};
      SendMessageW(info.hwndMB, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&b));
      EXPECT_EQ(b.idCommand, pool.first_command);
      EXPECT_EQ(b.iBitmap, I_IMAGENONE);
      DestroyWindow(info.hwndMB);
    }
  }
  EXPECT_EQ(halvane_testing::live_menu_count(), menus);
  // The toolbar images: 16 and 32 pixels square.
  for (auto [id, size] : {std::pair{115, 16}, std::pair{125, 32}}) {
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
    ASSERT_NE(bitmap, nullptr) << id;
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(bitmap, sizeof bm, &bm));
    EXPECT_EQ(bm.bmHeight, size);
    EXPECT_EQ(bm.bmWidth % size, 0);
    EXPECT_GT(bm.bmWidth, 0);
    DeleteObject(bitmap);
  }
  DestroyWindow(parent);
  DestroyWindow(FindWindowW(u"tray", u"tray"));  // the bars brought the task bar up
}

}  // namespace

// The toolbar bitmaps hold the same four images (add, delete, up, down) at 16 and 32 pixels on
// the bar's face colour, and the 32-pixel one is drawn for its size, not the 16-pixel one doubled.
TEST(FrameworkMenuBarResources, TheLargeToolbarBitmapIsDrawnForItsSize) {
  halvane_testing::TempDevice device("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n");
  std::vector<uint32_t> pixels[2];
  for (int i = 0; i < 2; ++i) {
    const int size = i == 0 ? 16 : 32;
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(i == 0 ? 115 : 125));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(bitmap, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 4 * size);
    halvane_testing::DibTarget target(4 * size, size);
    HDC source = CreateCompatibleDC(target.dc());
    HGDIOBJ previous = SelectObject(source, bitmap);
    BitBlt(target.dc(), 0, 0, 4 * size, size, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(bitmap);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < 4 * size; ++x) pixels[i].push_back(target.at(x, y));
    // Each image has ink and the face colour around it.
    for (int image = 0; image < 4; ++image) {
      int ink = 0;
      for (int y = 0; y < size; ++y)
        for (int x = image * size; x < (image + 1) * size; ++x) ink += target.at(x, y) == 0;
      EXPECT_GT(ink, size * size / 10) << size << " " << image;
      EXPECT_EQ(target.at(image * size, 0), 0xC0C0C0u) << size << " " << image;
    }
  }
  int differ = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 128; ++x)
      differ += pixels[1][static_cast<size_t>(y * 128 + x)] != pixels[0][static_cast<size_t>(y / 2 * 64 + x / 2)];
  EXPECT_GT(differ, 0) << "the 32-pixel images are the 16-pixel ones doubled";
}
