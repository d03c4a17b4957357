// The file list's skin pictures and a device folder tree to browse, with names in several
// scripts, folders and files of every icon kind, and a storage card at the root.
#pragma once

#include "support/GalleryTestSupport.h"
#include "support/SkinTestSupport.h"

#include <ui/controls/list/ControlFileList.h>

#include <platform/kernel.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace filelist_test {

// The letter of filelist_pictures.txt that the picture's mask leaves out.
inline constexpr char kClear = '_';

inline std::vector<gallery_test::SourcePicture> pictures() {
  return gallery_test::read_picture_source(std::string(HALVANE_TEST_DATA) + "/filelist_pictures.txt");
}

inline const gallery_test::SourcePicture* picture(const std::vector<gallery_test::SourcePicture>& all,
                                                  const std::string& name) {
  for (const auto& p : all)
    if (p.name == name) return &p;
  return nullptr;
}

// Every picture as \skins\<name>.bmp; one with clear pixels also as its black-and-white mask
// \skins\<name>_1.bmp (white where the picture shows, black where it is left out).
inline void draw_pictures(const halvane_testing::TempDevice& dev) {
  for (const gallery_test::SourcePicture& p : pictures()) {
    const int width = static_cast<int>(p.rows.front().size());
    const int height = static_cast<int>(p.rows.size());
    auto letter = [&p](int x, int y) { return p.rows[static_cast<size_t>(y)][static_cast<size_t>(x)]; };
    dev.write_file("\\skins\\" + p.name + ".bmp", skin_test::bmp(width, height, [&](int x, int y) {
                     const auto colour = p.palette.find(letter(x, y));
                     EXPECT_NE(colour, p.palette.end()) << p.name << " " << x << "," << y;
                     return colour == p.palette.end() ? 0u : colour->second;
                   }));
    bool masked = false;
    for (const std::string& row : p.rows) masked |= row.find(kClear) != std::string::npos;
    if (masked)
      dev.write_file("\\skins\\" + p.name + "_1.bmp", skin_test::bmp(width, height, [&](int x, int y) {
                       return letter(x, y) == kClear ? 0x000000u : 0xFFFFFFu;
                     }));
  }
}

// \My Documents holds folders alpha, Bilder (with Urlaub and strand.jpg), Zeta, and files of
// every icon kind; \Storage Card is the device's storage card with a picture on it.
inline void build_tree(const halvane_testing::TempDevice& dev) {
  namespace fs = std::filesystem;
  const std::string docs = dev.root() + "/My Documents";
  for (const char* folder : {"alpha", "Bilder/Urlaub", "Zeta"}) fs::create_directories(docs + "/" + folder);
  dev.write_file("\\My Documents\\Bilder\\strand.jpg", "x");
  for (const char* file : {"\xC3\x84rger.txt", "\xE6\x97\xA5\xE6\x9C\xAC.png", "photo.JPG", "song.mp3", "map.kmz",
                           "route.zrq", "notes", "readme.txt"})
    dev.write_file(std::string("\\My Documents\\") + file, "x");
  fs::create_directories(dev.root() + "/Storage Card");
  dev.write_file("\\Storage Card\\Karte.gif", "x");
}

// The shown rows' texts, UTF-8.
inline std::vector<std::string> shown_texts(const ControlFileList& list) {
  std::vector<std::string> texts;
  for (int32_t index : list.shown()) {
    const std::u16string& text = list.entries()[static_cast<size_t>(index)].text;
    std::string out(text.size() * 3, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    texts.push_back(out);
  }
  return texts;
}

// The row of the shown entry with this text, -1 when none.
inline int32_t row_of(const ControlFileList& list, const std::u16string& text) {
  for (size_t row = 0; row < list.shown().size(); ++row)
    if (list.entries()[static_cast<size_t>(list.shown()[row])].text == text) return static_cast<int32_t>(row);
  return -1;
}

}  // namespace filelist_test
