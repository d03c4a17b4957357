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

// Throws tools::SourceError naming the picture's file when it cannot be written.
void write_gif(const std::string& path, const iconsheet::Image& image) {
  std::vector<uint8_t> bytes;
  if (!iconsheet::encode_gif(image, bytes)) throw tools::SourceError{0, "more than 256 colours", path};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw tools::SourceError{0, "cannot write", path};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: skinart DESCRIPTION OUTDIR\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return tools::report({0, "cannot read", {}}, argv[1]);
  std::ostringstream text;
  text << in.rdbuf();
  try {
    const std::string dir = argv[2];
    for (const skinart::Picture& picture : skinart::parse(text.str())) {
      for (int scale : {1, 2}) {
        const std::string stem = dir + "/" + picture.name + (scale == 1 ? "" : "_x2");
        const iconsheet::Image image = skinart::render(picture, scale);
        write_gif(stem + ".gif", iconsheet::on_white(image));
        write_gif(stem + "_1.gif", iconsheet::opacity_mask(image, true));
      }
    }
  } catch (const tools::SourceError& error) {
    return tools::report(error, argv[1]);
  }
  return 0;
}
