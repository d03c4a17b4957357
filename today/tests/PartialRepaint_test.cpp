// The Today item repaints only what changed: a refresh of an unchanged list paints nothing, a
// gauge whose value moved repaints that gauge, a key repaints the old and the new selection;
// and what ends on the screen is what a repaint of the whole item would show. One process: a
// small stand-in Today window is the parent, the shipped skin is in \Windows.
#include "TodayFixture.h"

#include <today/FormTodayMain.h>
#include <today/TodayPlugin.h>
#include <today/TodayRegistry.h>

#include <base/io/Registry.h>
#include <platform/today.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace today_test;

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == TODAYM_GETCOLOR) return w == TODAYCOLOR_TEXT ? static_cast<LRESULT>(0x00563412) : 0;
  if (message == TODAYM_DRAWWATERMARK) {
    const auto* info = reinterpret_cast<const TODAYDRAWWATERMARKINFO*>(l);
    HBRUSH brush = CreateSolidBrush(0x00E0D0C0);
    FillRect(info->hdc, &info->rc, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(window, message, w, l);
}

int differing_pixels(const halvane_testing::ScreenShot& a, const halvane_testing::ScreenShot& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) count += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  return count;
}

class PartialRepaintTest : public TodayFixture {
 protected:
  void SetUp() override {
    TodayFixture::SetUp();
    std::ifstream in(HALVANE_TODAY_SKIN, std::ios::binary);
    std::ostringstream skin;
    skin << in.rdbuf();
    dev_.write_file("\\Windows\\OmbrixHalvane.skin", skin.str());
    dev_.write_file("\\My Documents\\a.txt", "a");
    registry_write_dword(today::kBacklightKey, u"BrightNess", 2);

    // Gauges and files among spare icons: rows of cells of several widths.
    std::string items = applet("apl_ind", "RAM") + applet("apl_ind", "Backlight");
    for (int i = 0; i < 24; ++i)
      items += i % 3 == 0   ? file_item("app_doc", "\\My Documents\\a.txt")
               : i % 3 == 1 ? file_item("app_pgm", "\\Windows\\missing.exe")
                            : applet("apl_ind", i % 2 ? "Battery" : "ROM");
    write_launch(launch_ini(items, "indent=\"4\""));

    WNDCLASSW host_class{};
    host_class.lpfnWndProc = host_procedure;
    host_class.lpszClassName = u"PartialRepaintHost";
    RegisterClassW(&host_class);
    host_ = CreateWindowExW(0, u"PartialRepaintHost", u"Today", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(host_, nullptr);
    record_.fEnabled = TRUE;
    record_.hinstDLL = GetModuleHandleW(nullptr);
    window_ = today::InitializeCustomItem(&record_, host_);
    ASSERT_NE(window_, nullptr);
    record_.hwndCustom = window_;
    // As the Today screen does: the height asked for, below its date line.
    ASSERT_EQ(query(), 1);
    MoveWindow(window_, 0, 20, 240, static_cast<int>(record_.cyp), TRUE);
    halvane_testing::run_until_idle();
  }

  void TearDown() override {
    today::delete_today_item();
    if (host_) DestroyWindow(host_);
  }

  LRESULT query() {
    return SendMessageW(window_, WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<WPARAM>(&record_), 0);
  }

  // The screen after the partial repaint, then after a repaint of the whole item.
  void expect_same_as_full_repaint(const std::string& step) {
    const halvane_testing::ScreenShot partial = halvane_testing::capture_screen();
    RECT client{};
    GetClientRect(window_, &client);
    SendMessageW(window_, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    halvane_testing::run_until_idle();
    const halvane_testing::ScreenShot full = halvane_testing::capture_screen();
    EXPECT_EQ(differing_pixels(partial, full), 0) << step;
  }

  // The area the next paint will cover, in the item window; empty when none is due.
  RECT update_area() const {
    RECT area{};
    if (!GetUpdateRect(window_, &area, FALSE)) return RECT{};
    return area;
  }

  HWND host_ = nullptr;
  HWND window_ = nullptr;
  TODAYLISTITEM record_{};
};

TEST_F(PartialRepaintTest, EachStepEndsOnTheScreenThatARepaintOfTheWholeItemShows) {
  const struct {
    const char* name;
    bool shows_a_change;
    std::function<void(HWND)> act;
  } steps[] = {
      {"selection", true, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0); }},
      {"right", true, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT, 0); }},
      {"right", true, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT, 0); }},
      {"down", true, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_DOWN, 0); }},
      {"backlight", true, [](HWND) { registry_write_dword(today::kBacklightKey, u"BrightNess", 7); }},
      {"down", false, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_DOWN, 0); }},
      {"left", false, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_LEFT, 0); }},
      {"up", false, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_UP, 0); }},
      {"up", false, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_UP, 0); }},
      {"up", false, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_UP, 0); }},
      {"right", false, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT, 0); }},
      {"lost selection", true, [](HWND w) { SendMessageW(w, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0); }},
  };
  expect_same_as_full_repaint("start");
  for (const auto& step : steps) {
    const halvane_testing::ScreenShot before = halvane_testing::capture_screen();
    step.act(window_);
    query();
    halvane_testing::run_until_idle();
    if (step.shows_a_change) {
      EXPECT_GT(differing_pixels(before, halvane_testing::capture_screen()), 0) << step.name << " changed nothing";
    }
    expect_same_as_full_repaint(step.name);
  }
}

TEST_F(PartialRepaintTest, AnUnchangedRefreshPaintsNothingAndAMovedGaugeOrAKeyOnlyItsCells) {
  today::FormTodayMain& form = *today::today_owner()->form();
  today::ListIcons& list = form.list_icons();
  // The window's origin in the form: the item fills its window.
  auto bounds = [&](size_t index) {
    Point p, s;
    EXPECT_TRUE(list.item_bounds(index, p, s));
    return RECT{p.x, p.y, p.x + s.x, p.y + s.y};
  };
  auto covers = [](const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
  };
  auto area_of = [](const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); };

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(query(), 0);
    EXPECT_EQ(update_area().right, 0) << "refresh " << i;
    EXPECT_EQ(halvane_testing::run_until_idle(), 0) << "refresh " << i;
  }

  // The backlight gauge is item 1: only its cell.
  registry_write_dword(today::kBacklightKey, u"BrightNess", 6);
  query();
  RECT area = update_area();
  EXPECT_TRUE(covers(area, bounds(1)));
  EXPECT_EQ(area_of(area), area_of(bounds(1)));
  halvane_testing::run_until_idle();

  // A key: the old and the new selection, nothing of the rows below.
  SendMessageW(window_, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
  halvane_testing::run_until_idle();
  SendMessageW(window_, WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT, 0);
  area = update_area();
  EXPECT_TRUE(covers(area, bounds(0)));
  EXPECT_TRUE(covers(area, bounds(1)));
  EXPECT_LT(area.bottom, list.cells().back().y) << "the rows below stay";
  halvane_testing::run_until_idle();
}

TEST_F(PartialRepaintTest, AGaugeOffTheScreenIsAskedForOnceAndShowsTheFreshValueWhenInSight) {
  // Backlight gauges at the top and, below a long list, far under the Today screen's bottom.
  constexpr int kFiles = 300;
  std::string items = applet("apl_ind", "Backlight");
  for (int i = 0; i < kFiles; ++i) items += file_item("app_doc", "\\My Documents\\a.txt");
  items += applet("apl_ind", "Backlight");
  write_launch(launch_ini(items, "indent=\"4\""), 20'000'000);
  query();
  MoveWindow(window_, 0, 20, 240, static_cast<int>(record_.cyp), TRUE);
  halvane_testing::run_until_idle();
  today::ListIcons& list = today::today_owner()->form()->list_icons();
  ASSERT_EQ(list.cells().size(), size_t{kFiles + 2});
  const int32_t screen_bottom = 320 - 20;
  ASSERT_GT(list.cells().back().y, screen_bottom) << "the last gauge must lie off the screen";
  Point top_at, top_size;
  ASSERT_TRUE(list.item_bounds(0, top_at, top_size));
  // The first refresh asks for the gauge that was never drawn.
  query();
  halvane_testing::run_until_idle();

  for (int brightness : {3, 5}) {
    registry_write_dword(today::kBacklightKey, u"BrightNess", brightness);
    query();
    RECT area = update_area();
    EXPECT_LE(area.left, top_at.x) << brightness;
    EXPECT_LE(area.top, top_at.y) << brightness;
    EXPECT_GE(area.bottom, top_at.y + top_size.y) << brightness << ": the gauge in sight repaints";
    EXPECT_LE(area.bottom, screen_bottom) << brightness << ": the one off the screen is not asked for again";
    halvane_testing::run_until_idle();
    // Unchanged refreshes ask for nothing, though the last gauge was never drawn.
    for (int i = 0; i < 3; ++i) {
      query();
      EXPECT_EQ(update_area().right, 0) << brightness << ", refresh " << i;
      halvane_testing::run_until_idle();
    }
  }

  // Brought into sight, the last gauge shows what a repaint of the whole item shows.
  MoveWindow(window_, 0, 20 - static_cast<int>(record_.cyp) + 300, 240, static_cast<int>(record_.cyp), TRUE);
  halvane_testing::run_until_idle();
  expect_same_as_full_repaint("in sight");
}

}  // namespace
