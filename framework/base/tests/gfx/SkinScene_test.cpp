// A whole skin-like screen drawn by a window through pictures and fonts, captured from the
// device's screen and compared with its golden image (tests/data/scene/skin_scene.png).
//
// Run with HALVANE_UPDATE_GOLDEN=1 to write the capture as the golden image instead; look at
// the new picture before committing it.
#include "support/PictureTestFiles.h"

#include <base/gfx/Canvas.h>
#include <base/gfx/FontDescription.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>
#include <base/gfx/PictureRep.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace picture_test;

namespace {

const std::string kGoldenPath = std::string(HALVANE_TEST_DATA) + "/scene/skin_scene.png";
const std::u16string kSkin = u"\\skin\\scene.skin";

// A 16 x 16 background tile: diagonal stripes with a light dot.
Pixels tile_picture() {
  Pixels p = solid(16, 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) p.at(x, y) = (x + y) % 8 < 4 ? 0x2A3F5Fu : 0x33506Fu;
  p.at(3, 3) = p.at(11, 11) = 0x8FA8C8u;
  return p;
}

// A 24 x 24 frame: a dark outline, a 5-pixel bevel lit from the top left, and a lined middle of
// 12 x 12 that shows whether it was stretched or tiled.
Pixels frame_picture() {
  Pixels p = solid(24, 24, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const int edge = std::min(std::min(x, y), std::min(23 - x, 23 - y));
      const bool lit = x + y < 23;
      uint32_t c;
      if (edge == 0)
        c = 0x102030u;
      else if (edge < 6)
        c = lit ? 0xB8CCE0u - static_cast<uint32_t>(edge) * 0x0C0C0Cu
                : 0x506880u + static_cast<uint32_t>(edge) * 0x0A0A0Au;
      else
        c = (y - 6) % 4 == 0 ? 0xE2DCCCu : (x - 6) == 5 ? 0xE8E2D4u : 0xF4F0E6u;
      p.at(x, y) = c;
    }
  return p;
}

// A 32 x 32 disc, orange at the top to red at the bottom with a white highlight, and its alpha
// mask: opaque inside radius 11, fading to clear at radius 15.
Pixels icon_picture() {
  Pixels p = solid(32, 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t green = static_cast<uint32_t>(0xA0 - y * 4);
      p.at(x, y) = 0xF00000u | green << 8 | 0x20u;
      const int hx = x - 12, hy = y - 11;
      if (hx * hx + hy * hy <= 9) p.at(x, y) = 0xFFFFFFu;
    }
  return p;
}
Pixels icon_alpha() {
  Pixels p = solid(32, 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int dx = 2 * x - 31, dy = 2 * y - 31;  // doubled distance from the centre
      const int d2 = dx * dx + dy * dy;
      uint32_t a = d2 <= 22 * 22   ? 255
                   : d2 >= 30 * 30 ? 0
                                   : static_cast<uint32_t>(255 * (30 * 30 - d2) / (30 * 30 - 22 * 22));
      p.at(x, y) = a * 0x010101u;
    }
  return p;
}

PictureHandle nine_grid(const char16_t* name, bool stretch, Point a, Point b, Point c, Point d) {
  PictureHandle handle(kSkin, name, stretch);
  handle.set_outer_start(a);
  handle.set_inner_start(b);
  handle.set_inner_end(c);
  handle.set_outer_end(d);
  return handle;
}

FontHandle font(int size, bool bold, bool italic, const char16_t* face) {
  FontDescription d(1);
  d.size = size;
  d.bold = bold;
  d.italic = italic;
  d.face = face;
  return FontHandle(d);
}

// The boxes text goes into, where the comparison allows for the font rasteriser.
struct TextBox {
  Point position, size;
};
const TextBox kTitleBox{{64, 54}, {150, 22}};
const TextBox kLongBox{{64, 78}, {140, 18}};
const TextBox kCaptionBox{{20, 236}, {200, 20}};
const TextBox kFooterBox{{8, 296}, {224, 18}};

struct Scene {
  PictureHandle tile = nine_grid(u"tile", false, {0, 0}, {0, 0}, {16, 16}, {16, 16});
  PictureHandle panel = nine_grid(u"frame", true, {0, 0}, {6, 6}, {18, 18}, {24, 24});
  PictureHandle strip = nine_grid(u"frame", false, {0, 0}, {6, 6}, {18, 18}, {24, 24});
  PictureHandle icon = PictureHandle(kSkin, u"icon", true);
  FontHandle title = font(10, true, false, u"DejaVu Sans");
  FontHandle body = font(8, false, true, u"Liberation Serif");

  void paint(CanvasHolder& canvas) const {
    tile.draw(canvas, {0, 0}, {240, 320});
    panel.draw(canvas, {12, 40}, {216, 150});
    strip.draw(canvas, {12, 200}, {216, 90});
    icon.draw(canvas, {24, 50}, {32, 32});
    // Half over the panel's edge and half over the tiles: the blend shows both backgrounds.
    icon.draw(canvas, {176, 166}, {48, 48});
    title.draw_text(canvas, Color{0x10, 0x20, 0x50, 0}, u"Halvane", kTitleBox.position, kTitleBox.size, 0, 1);
    body.draw_text_ellipsis(canvas, Color{0x40, 0x30, 0x20, 0},
                            u"A launcher for the Today screen, with skins of its own", kLongBox.position, kLongBox.size,
                            0, 1);
    title.draw_text(canvas, Color{0x20, 0x30, 0x40, 0}, u"Programs", kCaptionBox.position, kCaptionBox.size, 1, 1);
    body.draw_text_ellipsis(canvas, Color{0xF0, 0xF0, 0xF0, 0},
                            u"Settings \u2022 Documents \u2022 Indicators \u2022 Help", kFooterBox.position,
                            kFooterBox.size, 2, 1);
  }
};

const Scene* painting = nullptr;

LRESULT CALLBACK scene_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (painting) {
      CanvasHolder canvas(new Canvas(dc, {0, 0}, {240, 320}));
      painting->paint(canvas);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(SkinScene, ScreenMatchesTheGoldenImage) {
  halvane_testing::TempDevice device("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n");
  device.write_file("\\skin\\scene.skin", zip({{"tile.bmp", bmp(tile_picture())},
                                               {"frame.bmp", bmp(frame_picture())},
                                               {"icon.bmp", bmp(icon_picture())},
                                               {"icon_8.bmp", bmp(icon_alpha())}}));
  Scene scene;
  ASSERT_TRUE(scene.icon.rep() && scene.icon.rep()->alpha());
  painting = &scene;
  WNDCLASSW wc{};
  wc.lpfnWndProc = scene_proc;
  wc.lpszClassName = u"SkinScene";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, u"scene", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  UpdateWindow(hwnd);
  halvane_testing::run_until_idle();
  // The screen as `device shot` takes it from the foreground program, which is this one.
  const std::string shot_path = device.host_path("\\temp\\shot.png");
  const bool shot_taken = halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"shot", shot_path});
  if (const char* update = std::getenv("HALVANE_UPDATE_GOLDEN"); update && *update) {
    std::filesystem::create_directories(std::filesystem::path(kGoldenPath).parent_path());
    EXPECT_TRUE(halvane_testing::save_screen_png(kGoldenPath));
  }
  painting = nullptr;
  DestroyWindow(hwnd);
  UnregisterClassW(wc.lpszClassName, nullptr);
  ASSERT_TRUE(shot_taken);

  halvane_testing::ScreenShot shot, golden_picture;
  ASSERT_TRUE(halvane_testing::load_png(shot_path, &shot)) << shot_path;
  ASSERT_TRUE(halvane_testing::load_png(kGoldenPath, &golden_picture)) << kGoldenPath;
  const int width = golden_picture.width, height = golden_picture.height;
  const std::vector<uint32_t>& golden = golden_picture.pixels;
  ASSERT_EQ(width, shot.width);
  ASSERT_EQ(height, shot.height);

  // Pictures, tiles, nine-grids and blending are integer arithmetic on fixed inputs: they match
  // exactly. Text comes from the host's FreeType, whose releases may grade the anti-aliased
  // edges of a glyph a little differently: inside each text box one pixel in 200 may differ
  // clearly, fewer than a single changed letter moves (some 30 pixels in the title).
  const TextBox boxes[] = {kTitleBox, kLongBox, kCaptionBox, kFooterBox};
  auto box_of = [&](int x, int y) {
    for (int i = 0; i < 4; ++i) {
      const TextBox& b = boxes[i];
      if (x >= b.position.x && y >= b.position.y && x < b.position.x + b.size.x && y < b.position.y + b.size.y)
        return i;
    }
    return -1;
  };
  int wrong_pictures = 0, wrong_text[4] = {};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t got = shot.at(x, y), want = golden[static_cast<size_t>(y) * width + x];
      const int box = box_of(x, y);
      if (box < 0)
        wrong_pictures += got != want;
      else
        wrong_text[box] += halvane_testing::channel_distance(got, want) > 0x30;
    }
  EXPECT_EQ(wrong_pictures, 0);
  for (int i = 0; i < 4; ++i)
    EXPECT_LE(wrong_text[i] * 200, boxes[i].size.x * boxes[i].size.y) << "text box " << i << ": " << wrong_text[i];
}

}  // namespace
