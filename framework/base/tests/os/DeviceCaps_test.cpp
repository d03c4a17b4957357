/*
 * Checks screen geometry, device kind and cursor parsing against tables of expected answers.
 * compute_work_area gets its inputs as arguments and is called directly, while the answers drawn
 * from a device's conf text need a TempDevice in place first. Cursor handles are compared with
 * what LoadCursorW returns for the same id.
 */
#include <base/os/CursorHandle.h>
#include <base/os/DeviceCaps.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

namespace {

TEST(DeviceCaps, WorkAreaRule) {
  struct Case {
    Point screen;
    bool smartphone;
    bool panel_shown;
    int bar;
    Point work;
  } cases[] = {
      {{240, 320}, true, false, 27, {240, 266}},  {{176, 220}, true, false, 20, {176, 180}},
      {{320, 240}, true, false, 0, {320, 240}},   {{352, 416}, true, false, 40, {352, 336}},
      {{480, 640}, true, false, 54, {480, 532}},  {{480, 640}, false, false, 52, {480, 536}},
      {{240, 320}, false, false, 26, {240, 268}}, {{240, 320}, false, true, 26, {240, 162}},
  };
  // Used by the last case alone: its height, 188 - 26 = 162, replaces the 320 - 2 * 26 = 268
  // expected without a panel.
  RECT visible{0, 26, 240, 188};
  for (auto& c : cases) {
    // No case expects -1, so an output left unwritten fails.
    Point bar{-1, -1}, work{-1, -1};
    compute_work_area(c.screen, c.smartphone, c.panel_shown ? &visible : nullptr, bar, work);
    EXPECT_EQ(bar.x, 0);
    EXPECT_EQ(bar.y, c.bar) << c.screen.x << "x" << c.screen.y;
    EXPECT_EQ(work.x, c.work.x) << c.screen.x << "x" << c.screen.y;
    EXPECT_EQ(work.y, c.work.y) << c.screen.x << "x" << c.screen.y;
  }
}

// The cached answers are checked in fresh processes, one per device.
TEST(DeviceCaps, DeviceAnswersFromDeviceConf) {
  struct Case {
    const char* conf;
    bool smartphone, soft_keys;
    Point screen, bar, work;
  } cases[] = {
      {"platform=SmartPhone\nscreen=176x220\n", true, true, {176, 220}, {0, 20}, {176, 180}},
      {"platform=PocketPC\nscreen=480x640\nos_major=4\n", false, false, {480, 640}, {0, 52}, {480, 536}},
      {"platform=PocketPC\nscreen=240x320\nos_major=5\n", false, true, {240, 320}, {0, 26}, {240, 268}},
  };
  for (auto& c : cases) {
    halvane_testing::TempDevice device(c.conf);
    // Asked in the test process itself, where the expected answer turns from true to false between
    // cases, so it must follow the current device.
    EXPECT_EQ(static_capability_is_smartphone(), c.smartphone);
    auto result = halvane_testing::run_in_child(
        [&] {
          Point bar, work;
          get_work_area(bar, work, true);
          Point screen = screen_size();
          bool ok = is_smartphone() == c.smartphone && has_soft_keys() == c.soft_keys && screen.x == c.screen.x &&
                    screen.y == c.screen.y && bar.y == c.bar.y && work.x == c.work.x && work.y == c.work.y;
          // The exit code carries the verdict back to the parent, where the expectation is made.
          return ok ? 0 : 1;
        },
        10000);
    EXPECT_EQ(result.exit_code, 0) << c.conf << result.output;
  }
}

TEST(Cursors, NamesMapToSystemCursors) {
  struct Case {
    const char16_t* name;
    LPCWSTR id;
  } cases[] = {
      {u"ARROW", IDC_ARROW},     {u"HAND", IDC_HAND},
      {u"IBEAM", IDC_IBEAM},     {u"SIZENESW", IDC_SIZENESW},
      {u"SIZENS", IDC_SIZENS},   {u"SIZENWSE", IDC_SIZENWSE},
      {u"SIZEWE", IDC_SIZEWE},   {u"WAIT", IDC_WAIT},
      {u"SIZEALL", IDC_SIZEALL}, {u"NO", IDC_NO},
      {u"HELP", IDC_HELP},       {u"APPSTARTING", IDC_APPSTARTING},
  };
  for (auto& c : cases) {
    std::u16string name = c.name;
    CursorHandle handle;
    EXPECT_EQ(parse_cursor(handle, name.data(), name.data() + name.size()), name.data() + name.size());
    EXPECT_EQ(handle.get(), LoadCursorW(nullptr, c.id));
    EXPECT_NE(handle.get(), nullptr);
  }
  // Names match whole and by case: ARROWS fails although it begins with ARROW.
  for (std::u16string bad : {u"hand", u"", u"ARROWS", u"Wait"}) {
    // Starting from a real cursor shows that a failed parse also clears the handle.
    CursorHandle handle(LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_EQ(parse_cursor(handle, bad.data(), bad.data() + bad.size()), nullptr);
    EXPECT_EQ(handle.get(), nullptr);
  }
}

TEST(Cursors, ApplyShowsTheArrowWhenEmpty) {
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  // Setting the wait cursor first makes the arrow below a visible change, not a leftover.
  CursorHandle(wait).apply();
  EXPECT_EQ(GetCursor(), wait);
  CursorHandle().apply();
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
