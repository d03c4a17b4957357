// skinart DESCRIPTION OUTDIR: draws the pictures of a skin from a readable description into GIF
// files with black-and-white masks, once at the design size (NAME.gif, NAME_1.gif) and once at
// twice that size for skins shown at scale 2 (NAME_x2.gif, NAME_x2_1.gif), so that neither is an
// enlargement of the other.
//
// The description, one statement per line, '//' starting a comment:
//   colour NAME #RRGGBB              a name for a colour
//   picture NAME WIDTH HEIGHT        the shapes below it draw this picture (design pixels)
//   rect C X0 Y0 X1 Y1               a filled rectangle, right and bottom edges outside
//   ellipse C CX CY RX RY            a filled ellipse
// Coordinates are design pixels and may have fractions, which show at scale 2. Later shapes
// are drawn over earlier ones; what no shape covers is transparent.
#include "IconSheet.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxSide = 512;
constexpr size_t kMaxPictures = 256;
constexpr size_t kMaxShapes = 4096;

struct Shape {
  bool ellipse = false;
  uint32_t colour = 0;
  double n[4] = {0, 0, 0, 0};
};

struct Picture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<Shape> shapes;
};

bool parse_colour(const std::string& text, const std::map<std::string, uint32_t>& names, uint32_t& out) {
  if (text.size() == 7 && text[0] == '#') {
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str() + 1, &end, 16);
    if (*end) return false;
    out = static_cast<uint32_t>(value);
    return true;
  }
  auto it = names.find(text);
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

bool parse(std::istream& in, std::vector<Picture>& pictures, std::string& error) {
  std::map<std::string, uint32_t> colours;
  std::string line;
  size_t shapes = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (key == "colour") {
      std::string name, value;
      uint32_t colour = 0;
      if (!(words >> name >> value) || !parse_colour(value, {}, colour)) return fail("colour NAME #RRGGBB");
      colours[name] = colour;
    } else if (key == "picture") {
      Picture picture;
      if (!(words >> picture.name >> picture.width >> picture.height)) return fail("picture NAME WIDTH HEIGHT");
      if (picture.width < 1 || picture.height < 1 || picture.width > kMaxSide || picture.height > kMaxSide)
        return fail("picture sides must be 1 to " + std::to_string(kMaxSide));
      for (const Picture& other : pictures)
        if (other.name == picture.name) return fail("picture " + picture.name + " named twice");
      if (pictures.size() == kMaxPictures) return fail("too many pictures");
      pictures.push_back(picture);
    } else if (key == "rect" || key == "ellipse") {
      if (pictures.empty()) return fail("a shape before the first picture");
      if (++shapes > kMaxShapes) return fail("too many shapes");
      Shape shape;
      shape.ellipse = key == "ellipse";
      std::string colour;
      if (!(words >> colour) || !parse_colour(colour, colours, shape.colour)) return fail("unknown colour");
      for (double& n : shape.n)
        if (!(words >> n) || !std::isfinite(n)) return fail(key + " needs a colour and four numbers");
      pictures.back().shapes.push_back(shape);
    } else {
      return fail("unknown statement " + key);
    }
    std::string rest;
    if (words >> rest) return fail("unexpected " + rest);
  }
  return true;
}

// Each pixel takes the last shape that covers its centre, so the colours stay exactly those of
// the description, as a palette picture needs.
iconsheet::Image render(const Picture& picture, int scale) {
  iconsheet::Image image;
  image.width = picture.width * scale;
  image.height = picture.height * scale;
  image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double px = (x + 0.5) / scale;
      const double py = (y + 0.5) / scale;
      for (const Shape& s : picture.shapes) {
        bool inside;
        if (s.ellipse) {
          const double dx = (px - s.n[0]) / s.n[2];
          const double dy = (py - s.n[1]) / s.n[3];
          inside = s.n[2] > 0 && s.n[3] > 0 && dx * dx + dy * dy <= 1.0;
        } else {
          inside = s.n[0] <= px && px < s.n[2] && s.n[1] <= py && py < s.n[3];
        }
        if (inside)
          image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
              0xFF000000u | s.colour;
      }
    }
  }
  return image;
}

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
  std::vector<Picture> pictures;
  std::string error;
  if (!parse(in, pictures, error)) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  const std::string dir = argv[2];
  for (const Picture& picture : pictures) {
    for (int scale : {1, 2}) {
      const std::string stem = dir + "/" + picture.name + (scale == 1 ? "" : "_x2");
      const iconsheet::Image image = render(picture, scale);
      if (!write_gif(stem + ".gif", iconsheet::on_white(image))) return 1;
      if (!write_gif(stem + "_1.gif", iconsheet::opacity_mask(image, true))) return 1;
    }
  }
  return 0;
}
