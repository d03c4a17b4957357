// iconsheet DESCRIPTION OUTDIR: draws the applet and indicator icons of the description into
// the three sheets the icon catalogue cuts up, with the masks that let them draw over any
// background: a black-and-white "_1" mask beside each GIF, an alpha "_8" mask beside the PNG.
// With a third argument it also writes a PNG of the three sheets enlarged to one size, for a
// person to look at.
#include "IconSheet.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << "iconsheet: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

// The sheets one above the other, each enlarged to 64-pixel cells, on a light background
// that shows what is left clear.
iconsheet::Image preview(const std::vector<iconsheet::Image>& sheets) {
  iconsheet::Image out;
  const int gap = 8;
  out.width = sheets.back().width;
  for (const auto& sheet : sheets) out.height += sheet.height * (out.width / sheet.width) + gap;
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0xFFE8E0D0u);
  int top = 0;
  for (const auto& sheet : sheets) {
    const int zoom = out.width / sheet.width;
    for (int y = 0; y < sheet.height * zoom; ++y) {
      for (int x = 0; x < out.width; ++x) {
        uint32_t p = sheet.pixels[static_cast<size_t>(y / zoom) * static_cast<size_t>(sheet.width) + static_cast<size_t>(x / zoom)];
        uint32_t a = p >> 24;
        uint32_t& d = out.pixels[static_cast<size_t>(top + y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)];
        uint32_t mixed = 0;
        for (int shift = 0; shift < 24; shift += 8)
          mixed |= (((p >> shift & 0xFF) * a + (d >> shift & 0xFF) * (255 - a)) / 255) << shift;
        d = 0xFF000000u | mixed;
      }
    }
    top += sheet.height * zoom + gap;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: iconsheet DESCRIPTION OUTDIR [PREVIEW.png]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "iconsheet: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  iconsheet::Description description;
  std::string error;
  if (!iconsheet::parse_description(text, description, error)) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  const std::string dir = argv[2];
  std::vector<uint8_t> bytes;
  std::vector<iconsheet::Image> sheets;
  for (int cell : {16, 32}) {
    iconsheet::Image sheet = iconsheet::render_sheet(description, cell, false);
    sheets.push_back(sheet);
    const std::string stem = dir + "/icons_" + std::to_string(cell);
    if (!iconsheet::encode_gif(iconsheet::on_white(sheet), bytes)) {
      std::cerr << "iconsheet: more than 256 colours in the " << cell << "-pixel sheet\n";
      return 1;
    }
    if (!write_file(stem + ".gif", bytes)) return 1;
    iconsheet::encode_gif(iconsheet::opacity_mask(sheet, true), bytes);
    if (!write_file(stem + "_1.gif", bytes)) return 1;
  }
  iconsheet::Image large = iconsheet::render_sheet(description, 64, true);
  iconsheet::encode_png(iconsheet::on_white(large), bytes);
  if (!write_file(dir + "/icons_64.png", bytes)) return 1;
  iconsheet::encode_png(iconsheet::opacity_mask(large, false), bytes);
  if (!write_file(dir + "/icons_64_8.png", bytes)) return 1;
  if (argc == 4) {
    sheets.push_back(large);
    iconsheet::encode_png(preview(sheets), bytes);
    if (!write_file(argv[3], bytes)) return 1;
  }
  return 0;
}
