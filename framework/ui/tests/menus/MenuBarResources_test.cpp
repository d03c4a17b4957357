// The framework's own resources that its menu bars load: every module that links the framework
// carries bars 117-121 and 1117-1121 and the toolbar bitmaps 115 and 125 (this test program too).
#include <platform/commctrl.h>
#include <platform/shell.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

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
