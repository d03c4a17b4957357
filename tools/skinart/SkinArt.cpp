/*
 * Reads a description of small pictures and draws each one pixel by pixel. parse resolves colour
 * names and checks the number count of each shape, so the drawing code can index a shape's numbers
 * without checks. render maps each pixel back to design units and applies the shapes in order,
 * asking covers_sharp once at the centre or covers_smooth at a grid of samples. A pixel's alpha is
 * 0 until a shape draws it and 255 from then on, and the blending depends on that.
 */
#include "SkinArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace skinart {

namespace {

// Samples per pixel side for the smooth shapes' coverage.
constexpr int kGrid = 4;

// Takes #RRGGBB or a name from `names`; `out` is left alone on failure. The colour statement
// passes an empty map, so a name cannot be defined through another name.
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

// One statement word with the count of colours and then numbers that parse reads after it. The
// covers functions and shade use fixed indices into those numbers, so a count here must match
// them.
struct KindInfo {
  const char* word;
  Shape::Kind kind;
  int colours;
  int numbers;
};
constexpr KindInfo kKinds[] = {
    {"rect", Shape::kRect, 1, 4},
    {"ellipse", Shape::kEllipse, 1, 4},
    {"gradient", Shape::kGradient, 2, 4},
    {"round", Shape::kRound, 1, 5},
    {"roundgradient", Shape::kRoundGradient, 2, 5},
    {"line", Shape::kLine, 1, 5},
    {"triangle", Shape::kTriangle, 1, 6},
};

// Points are in design units. A rectangle from 0 to 2 takes the centres 0.5 and 1.5 but not 2.5,
// so rectangles that share an edge never share a pixel. An ellipse with a radius of zero or less
// covers nothing.
bool covers_sharp(const Shape& s, double px, double py) {
  if (s.kind == Shape::kEllipse) {
    const double dx = (px - s.n[0]) / s.n[2];
    const double dy = (py - s.n[1]) / s.n[3];
    return s.n[2] > 0 && s.n[3] > 0 && dx * dx + dy * dy <= 1.0;
  }
  return s.n[0] <= px && px < s.n[2] && s.n[1] <= py && py < s.n[3];
}

bool covers_smooth(const Shape& s, double px, double py) {
  switch (s.kind) {
    case Shape::kRound:
    case Shape::kRoundGradient: {
      if (!(s.n[0] <= px && px < s.n[2] && s.n[1] <= py && py < s.n[3])) return false;
      // Holds the radius to half the shorter side: a 20 by 10 rectangle with R 8 gets 5. Together
      // with the test above, which lets only positive sides through, this keeps the bounds of the
      // next two clamps in order.
      const double r = std::clamp(s.n[4], 0.0, std::min(s.n[2] - s.n[0], s.n[3] - s.n[1]) / 2);
      // The nearest point of the rectangle shrunk by r; being within r of it is what rounds the
      // corners.
      const double cx = std::clamp(px, s.n[0] + r, s.n[2] - r);
      const double cy = std::clamp(py, s.n[1] + r, s.n[3] - r);
      return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
    }
    case Shape::kLine: {
      const double ax = s.n[0], ay = s.n[1], dx = s.n[2] - ax, dy = s.n[3] - ay;
      // The squared length, which spares a square root. A line whose ends coincide keeps t at 0
      // and draws a round dot.
      const double length = dx * dx + dy * dy;
      const double t = length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
      const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
      // Compares squares: half the width, squared, is W * W / 4.
      return ex * ex + ey * ey <= s.n[4] * s.n[4] / 4;
    }
    case Shape::kTriangle: {
      // Its sign tells on which side of the edge from corner a to corner b the point lies.
      // Accepting all signs alike, either way, lets the corners be given in both turning
      // directions.
      auto side = [&](int a, int b) {
        return (s.n[2 * b] - s.n[2 * a]) * (py - s.n[2 * a + 1]) -
               (s.n[2 * b + 1] - s.n[2 * a + 1]) * (px - s.n[2 * a]);
      };
      const double d0 = side(0, 1), d1 = side(1, 2), d2 = side(2, 0);
      return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
    }
    default:
      return false;
  }
}

// Blends each channel and rounds to nearest: from 0 to 255 at a share of 0.25 gives 64. The result
// is opaque whatever the alpha of the inputs.
uint32_t mix(uint32_t from, uint32_t to, double share) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(a + (b - a) * share)) << shift;
  }
  return out;
}

// A gradient's colour at height `py`, from its first colour at the top edge to its second at
// the bottom edge.
uint32_t shade(const Shape& s, double py) {
  // Heights are pixel centres, so a gradient four pixels high at scale 1 uses the shares 0.125,
  // 0.375, 0.625 and 0.875 and shows neither end colour pure.
  const double share = s.n[3] > s.n[1] ? std::clamp((py - s.n[1]) / (s.n[3] - s.n[1]), 0.0, 1.0) : 0.0;
  return mix(s.colour, s.colour2, share);
}

// Refuses the description at its 1-based `line`.
[[noreturn]] void fail(int line, const std::string& why) { throw tools::SourceError{line, why, {}}; }

}  // namespace

std::vector<Picture> parse(const std::string& text) {
  std::vector<Picture> pictures;
  std::map<std::string, uint32_t> colours;
  std::istringstream in(text);
  std::string line;
  size_t shapes = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    const KindInfo* kind = nullptr;
    for (const KindInfo& k : kKinds)
      if (key == k.word) kind = &k;
    if (key == "colour") {
      std::string name, value;
      uint32_t colour = 0;
      if (!(words >> name >> value) || !parse_colour(value, {}, colour)) fail(number, "colour NAME #RRGGBB");
      // Naming a colour again changes it for later lines only, since shapes store the resolved
      // value.
      colours[name] = colour;
    } else if (key == "picture") {
      Picture picture;
      if (!(words >> picture.name >> picture.width >> picture.height)) fail(number, "picture NAME WIDTH HEIGHT");
      if (picture.width < 1 || picture.height < 1 || picture.width > kMaxSide || picture.height > kMaxSide)
        fail(number, "picture sides must be 1 to " + std::to_string(kMaxSide));
      // Names must be unique because the output files are named after them.
      for (const Picture& other : pictures)
        if (other.name == picture.name) fail(number, "picture " + picture.name + " named twice");
      if (pictures.size() == kMaxPictures) fail(number, "too many pictures");
      pictures.push_back(picture);
    } else if (kind) {
      if (pictures.empty()) fail(number, "a shape before the first picture");
      // Counted over the whole description, not per picture.
      if (++shapes > kMaxShapes) fail(number, "too many shapes");
      Shape shape;
      shape.kind = kind->kind;
      for (int c = 0; c < kind->colours; ++c) {
        std::string colour;
        if (!(words >> colour) || !parse_colour(colour, colours, c == 0 ? shape.colour : shape.colour2))
          fail(number, "unknown colour");
      }
      shape.n.resize(static_cast<size_t>(kind->numbers));
      // Negative numbers and points outside the picture are accepted, as render visits only the
      // picture's own pixels.
      for (double& n : shape.n)
        if (!(words >> n) || !std::isfinite(n) || std::fabs(n) > 4 * kMaxSide)
          fail(number, key + " needs " + std::to_string(kind->colours) + " colour(s) and " +
                           std::to_string(kind->numbers) + " numbers of at most " + std::to_string(4 * kMaxSide));
      pictures.back().shapes.push_back(shape);
    } else {
      fail(number, "unknown statement " + key);
    }
    // A leftover word is refused, so a shape with one number too many does not pass unnoticed.
    std::string rest;
    if (words >> rest) fail(number, "unexpected " + rest);
  }
  return pictures;
}

// The sharp shapes take each pixel whose centre they cover, so their colours stay exactly those
// of the description, as a palette picture needs; only the smooth shapes' edges add shades.
iconsheet::Image render(const Picture& picture, int scale) {
  iconsheet::Image image;
  image.width = picture.width * scale;
  image.height = picture.height * scale;
  image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t& pixel =
          image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
      // The pixel's centre in design units: at scale 2, pixel 3 lies at 1.75.
      const double px = (x + 0.5) / scale;
      const double py = (y + 0.5) / scale;
      for (const Shape& s : picture.shapes) {
        if (s.kind == Shape::kRect || s.kind == Shape::kEllipse) {
          if (covers_sharp(s, px, py)) pixel = 0xFF000000u | s.colour;
        } else if (s.kind == Shape::kGradient) {
          if (covers_sharp(s, px, py)) pixel = shade(s, py);
        } else {
          // Counts the covered samples out of 16, spaced a quarter of a pixel apart.
          int inside = 0;
          for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i)
              inside += covers_smooth(s, (x + (i + 0.5) / kGrid) / scale, (y + (j + 0.5) / kGrid) / scale);
          if (inside == 0) continue;
          // The shade is taken once at the pixel's centre, not for each sample.
          const uint32_t colour = s.kind == Shape::kRoundGradient ? shade(s, py) : 0xFF000000u | s.colour;
          // With 4 of 16 samples inside, a drawn pixel moves a quarter of the way to the new
          // colour, while a clear one stays clear until 8 are inside.
          if (pixel >> 24)
            pixel = mix(pixel, colour, static_cast<double>(inside) / (kGrid * kGrid));
          else if (2 * inside >= kGrid * kGrid)
            pixel = colour;
        }
      }
    }
  }
  return image;
}

}  // namespace skinart
