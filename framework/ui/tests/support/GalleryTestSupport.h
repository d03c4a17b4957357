// The pictures of gallery.skinsrc, drawn on the device from their readable source
// (tests/data/gallery_pictures.txt) at scale 1 and, every pixel doubled, at scale 2.
#pragma once

#include "support/SkinTestSupport.h"

#include <ui/forms/Form.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace gallery_test {

struct SourcePicture {
  std::string name;
  std::map<char, uint32_t> palette;
  std::vector<std::string> rows;
};

// Reads the blocks of the source; a malformed block fails the test that reads it.
inline std::vector<SourcePicture> read_picture_source(const std::string& path) {
  std::vector<SourcePicture> pictures;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::string line;
  SourcePicture* open = nullptr;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    if (open == nullptr) {
      EXPECT_EQ(line.rfind("picture ", 0), 0u) << line;
      pictures.push_back(SourcePicture{line.substr(8), {}, {}});
      open = &pictures.back();
    } else if (line == "end") {
      EXPECT_FALSE(open->rows.empty()) << open->name;
      open = nullptr;
    } else if (line.size() == 9 && line[1] == ' ' && line[2] == '#') {
      open->palette[line[0]] = static_cast<uint32_t>(std::stoul(line.substr(3), nullptr, 16));
    } else {
      EXPECT_TRUE(open->rows.empty() || open->rows.front().size() == line.size()) << open->name << ": " << line;
      open->rows.push_back(line);
    }
  }
  EXPECT_EQ(open, nullptr) << "a picture without its end";
  return pictures;
}

// Every picture as \skins\<name>.bmp and \skins\<name>_x2.bmp.
inline void draw_pictures(const halvane_testing::TempDevice& dev) {
  for (const SourcePicture& p : read_picture_source(std::string(HALVANE_TEST_DATA) + "/gallery_pictures.txt")) {
    const int width = static_cast<int>(p.rows.front().size());
    const int height = static_cast<int>(p.rows.size());
    auto pixel = [&p](int x, int y) {
      const auto colour = p.palette.find(p.rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
      EXPECT_NE(colour, p.palette.end()) << p.name << " " << x << "," << y;
      return colour == p.palette.end() ? 0u : colour->second;
    };
    dev.write_file("\\skins\\" + p.name + ".bmp", skin_test::bmp(width, height, pixel));
    dev.write_file("\\skins\\" + p.name + "_x2.bmp",
                   skin_test::bmp(2 * width, 2 * height, [&](int x, int y) { return pixel(x / 2, y / 2); }));
  }
}

// Delivers the queued input as a form's modal loop does (a Pocket PC's keys reach the form only
// through its pump), then lets the rest settle.
inline void pump_input() {
  MSG message{};
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) pump_message(message);
  halvane_testing::run_until_idle();
}

}  // namespace gallery_test
