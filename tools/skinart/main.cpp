// skinart DESCRIPTION OUTDIR: draws the pictures of a skin from a readable description (see
// SkinArt.h for its statements) into GIF files with black-and-white masks, once at the design
// size (NAME.gif, NAME_1.gif) and once at twice that size for skins shown at scale 2
// (NAME_x2.gif, NAME_x2_1.gif).
#include "SkinArt.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool write_gif(const std::string& path, const iconsheet::Image& image) {
  std::vector<uint8_t> bytes;
  if (!iconsheet::encode_gif(image, bytes)) {
    std::cerr << "skinart: more than 256 colours in " << path << "\n";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << "skinart: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: skinart DESCRIPTION OUTDIR\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "skinart: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<skinart::Picture> pictures;
  std::string error;
  if (!skinart::parse(text.str(), pictures, error)) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  const std::string dir = argv[2];
  for (const skinart::Picture& picture : pictures) {
    for (int scale : {1, 2}) {
      const std::string stem = dir + "/" + picture.name + (scale == 1 ? "" : "_x2");
      const iconsheet::Image image = skinart::render(picture, scale);
      if (!write_gif(stem + ".gif", iconsheet::on_white(image))) return 1;
      if (!write_gif(stem + "_1.gif", iconsheet::opacity_mask(image, true))) return 1;
    }
  }
  return 0;
}
