// Screens compared with golden images (tests/data/...png) that a person looked at. Run with
// HALVANE_UPDATE_GOLDEN=1 to write the captures as the golden images instead; look at them
// before committing.
#pragma once

#include <gtest/gtest.h>
#include <platform/testing.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace golden_screen {

// The screen of the foreground program (this one) as `device shot` takes it.
inline bool take(const std::string& shot_path) {
  return halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"shot", shot_path});
}

// Loads the shot and its golden image (writing the golden one first when asked to), both of
// the screen's size; false after a failed assertion.
inline bool load(const std::string& shot_path, const std::string& golden_path, int width, int height,
                 halvane_testing::ScreenShot* shot, halvane_testing::ScreenShot* golden) {
  if (const char* update = std::getenv("HALVANE_UPDATE_GOLDEN"); update && *update) {
    std::filesystem::create_directories(std::filesystem::path(golden_path).parent_path());
    std::filesystem::copy_file(shot_path, golden_path, std::filesystem::copy_options::overwrite_existing);
  }
  bool ok = halvane_testing::load_png(shot_path, shot) && halvane_testing::load_png(golden_path, golden);
  EXPECT_TRUE(ok) << shot_path << " or " << golden_path;
  EXPECT_EQ(shot->width, width);
  EXPECT_EQ(shot->height, height);
  EXPECT_EQ(golden->width, shot->width);
  EXPECT_EQ(golden->height, shot->height);
  return ok && shot->width == width && shot->height == height && golden->width == width && golden->height == height;
}

// Pictures and fills inside `area` match exactly. Text comes from the host's FreeType, whose
// releases may grade anti-aliased edges a little differently: inside the text boxes one pixel in
// 200 may differ clearly, fewer than one changed letter moves.
inline void expect_same(const halvane_testing::ScreenShot& shot, const halvane_testing::ScreenShot& golden, RECT area,
                        const std::vector<RECT>& text_boxes) {
  int wrong_pictures = 0, wrong_text = 0, text_area = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t got = shot.at(x, y), want = golden.at(x, y);
      bool in_text = false;
      for (const RECT& r : text_boxes) in_text |= x >= r.left && y >= r.top && x < r.right && y < r.bottom;
      if (in_text) {
        ++text_area;
        wrong_text += halvane_testing::channel_distance(got, want) > 0x30;
      } else {
        wrong_pictures += got != want;
      }
    }
  EXPECT_EQ(wrong_pictures, 0);
  EXPECT_LE(wrong_text * 200, text_area) << wrong_text;
}

}  // namespace golden_screen
