// Parsing and drawing of the icon description.
#include "IconSheet.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace iconsheet {
namespace {

// A cell is drawn in a square of this many units whatever its size in pixels.
constexpr double kUnits = 64.0;
// Samples per pixel along each axis.
constexpr int kSamples = 4;
// Bounds on what a description may ask for, so a mistaken one cannot run away.
constexpr int kMaxGrid = 32;
// Enough for a polygon of 128 points.
constexpr size_t kMaxShapeNumbers = 256;

// Splits at blanks, with quotes keeping a word together: icon "Zoom in" 2 0 gives four words. A
// quote counts only where a word begins; inside an unquoted word it is an ordinary character. When
// ok comes back false the words are incomplete and must not be used.
std::vector<std::string> split_words(const std::string& line, bool& ok) {
  std::vector<std::string> words;
  ok = true;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '#' && words.empty()) {
      break;  // a comment line; later '#'s begin colours
    } else if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        ok = false;
        return words;
      }
      // Quoted words are added even when empty, so callers that need a name must test for that.
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

bool parse_number(const std::string& word, double& value) {
  try {
    size_t used = 0;
    // stod throws when no number starts the word or it is out of range; `used` catches trailing
    // text, as in "12px". The value may have been overwritten even when the result is false.
    value = std::stod(word, &used);
    return used == word.size() && std::isfinite(value) && std::fabs(value) <= 1000.0;
  } catch (...) {
    return false;
  }
}

bool parse_int(const std::string& word, int& value) {
  double d = 0;
  // Whole values written as "3.0" are accepted, "3.5" is not. The bound of 1000 in parse_number
  // keeps the cast below in range.
  if (!parse_number(word, d) || d != std::floor(d)) return false;
  value = static_cast<int>(d);
  return true;
}

bool parse_hex_colour(const std::string& word, uint32_t& colour) {
  if (word.size() != 7 || word[0] != '#') return false;
  // Built up one digit at a time, so a bad digit leaves the colour partly filled; use it only when
  // the result is true.
  colour = 0;
  for (size_t i = 1; i < 7; ++i) {
    char c = word[i];
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v < 0) return false;
    colour = colour << 4 | static_cast<uint32_t>(v);
  }
  return true;
}

// A point in cell units, 0 to 64 across the cell, not in pixels.
struct Sample {
  double x;
  double y;
};

bool inside_ellipse(Sample p, double cx, double cy, double rx, double ry) {
  // A radius of zero or less covers nothing, which also avoids the division. A ring as thick as
  // its radius therefore has no hole.
  if (rx <= 0 || ry <= 0) return false;
  double dx = (p.x - cx) / rx;
  double dy = (p.y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

// Degrees clockwise from twelve o'clock, in [0, 360).
double clock_angle(Sample p, double cx, double cy) {
  // The arguments are swapped from the usual order so that zero points up: a point straight right
  // gives 90, and one straight left gives -90, which becomes 270.
  double a = std::atan2(p.x - cx, cy - p.y) * 180.0 / M_PI;
  return a < 0 ? a + 360.0 : a;
}

// Relies on parse_description having checked the count of numbers for each kind; the indexes are
// not tested here.
bool hits(const Shape& s, Sample p) {
  const std::vector<double>& n = s.numbers;
  switch (s.kind) {
    case Shape::kRect:
      // The right and bottom edges are left out, so two rectangles that share an edge never both
      // claim a sample on it.
      return p.x >= n[0] && p.x < n[2] && p.y >= n[1] && p.y < n[3];
    case Shape::kEllipse:
      return inside_ellipse(p, n[0], n[1], n[2], n[3]);
    case Shape::kRing: {
      // The ring is the outer ellipse without an inner one whose radii are both smaller by the
      // thickness n[4].
      if (!inside_ellipse(p, n[0], n[1], n[2], n[3]) || inside_ellipse(p, n[0], n[1], n[2] - n[4], n[3] - n[4]))
        return false;
      if (n.size() < 7) return true;
      double a = clock_angle(p, n[0], n[1]);
      // A start angle above the end angle means the arc passes twelve o'clock: from 300 to 60, the
      // angles 350 and 30 are in and 180 is out.
      return n[5] <= n[6] ? a >= n[5] && a <= n[6] : a >= n[5] || a <= n[6];
    }
    case Shape::kPolygon: {
      // Even-odd rule: each edge crossed to the right of the sample flips the answer, so an area
      // enclosed twice is a hole. The test on the two heights skips level edges, which also keeps
      // the division from being by zero.
      bool in = false;
      size_t count = n.size() / 2;
      for (size_t i = 0, j = count - 1; i < count; j = i++) {
        double xi = n[2 * i], yi = n[2 * i + 1], xj = n[2 * j], yj = n[2 * j + 1];
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi) in = !in;
      }
      return in;
    }
    case Shape::kLine: {
      double dx = n[2] - n[0], dy = n[3] - n[1];
      double length2 = dx * dx + dy * dy;
      // t is the place along the line nearest to the sample, held to 0 to 1 so the ends are round.
      // A line of no length uses t = 0 and becomes a dot.
      double t = length2 > 0 ? ((p.x - n[0]) * dx + (p.y - n[1]) * dy) / length2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      double ex = n[0] + t * dx - p.x, ey = n[1] + t * dy - p.y;
      // n[4] is the full width, so squared distances are compared with (n[4] / 2) squared: a width
      // of 6 allows 9.
      return ex * ex + ey * ey <= n[4] * n[4] / 4.0;
    }
  }
  return false;
}

// The colour of the topmost shape at the sample, with alpha 255; 0 where none is.
uint32_t colour_at(const Icon& icon, Sample p) {
  // Shapes given later lie on top, so the search runs backwards and stops at the first hit.
  for (auto s = icon.shapes.rbegin(); s != icon.shapes.rend(); ++s)
    if (hits(*s, p)) return 0xFF000000u | s->colour;
  return 0;
}

// Refuses the description at its 1-based `line`.
[[noreturn]] void fail(int line, const std::string& why) { throw tools::SourceError{line, why, {}}; }

}  // namespace

// Reads line by line, carrying three things forward: the grid, the colours named so far and the
// latest icon, to which each shape line is added. A name or icon must therefore come before the
// lines that use it.
Description parse_description(const std::string& text) {
  Description out;
  std::map<std::string, uint32_t> colours;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    bool quoted_ok = true;
    std::vector<std::string> w = split_words(line, quoted_ok);
    if (!quoted_ok) fail(number, "unterminated quote");
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "grid") {
      if (w.size() != 3 || !parse_int(w[1], out.columns) || !parse_int(w[2], out.rows) || out.columns < 1 ||
          out.rows < 1 || out.columns > kMaxGrid || out.rows > kMaxGrid)
        fail(number, "grid takes two counts from 1 to 32");
      continue;
    }
    if (key == "colour") {
      uint32_t c = 0;
      if (w.size() != 3 || !parse_hex_colour(w[2], c)) fail(number, "colour takes a name and #RRGGBB");
      // A name given again changes only the shapes after it, since each shape stores the colour
      // value and not the name.
      colours[w[1]] = c;
      continue;
    }
    if (key == "icon") {
      Icon icon;
      // A column count of 0 serves as the mark that no grid has been read.
      if (out.columns == 0) fail(number, "icon before grid");
      if (w.size() != 4 || w[1].empty() || !parse_int(w[2], icon.column) || !parse_int(w[3], icon.row))
        fail(number, "icon takes a name, a column and a row");
      icon.name = w[1];
      if (icon.column < 0 || icon.row < 0 || icon.column >= out.columns || icon.row >= out.rows)
        fail(number, "icon cell outside the grid");
      // Names and cells are both kept unique, so no two icons draw into the same pixels.
      for (const Icon& other : out.icons) {
        if (other.name == icon.name) fail(number, "icon " + icon.name + " given twice");
        if (other.column == icon.column && other.row == icon.row) fail(number, "cell taken by " + other.name);
      }
      out.icons.push_back(std::move(icon));
      continue;
    }
    // The count of numbers after the colour; -1 marks the polygon, whose count varies.
    static const std::map<std::string, std::pair<Shape::Kind, int>> kKinds = {
        {"rect", {Shape::kRect, 4}},     {"ellipse", {Shape::kEllipse, 4}}, {"ring", {Shape::kRing, 5}},
        {"poly", {Shape::kPolygon, -1}}, {"line", {Shape::kLine, 5}},
    };
    auto kind = kKinds.find(key);
    if (kind == kKinds.end()) fail(number, "unknown word " + key);
    if (out.icons.empty()) fail(number, key + " before the first icon");
    if (w.size() < 2) fail(number, key + " needs a colour");
    Shape shape;
    shape.kind = kind->second.first;
    // Named colours are tried first, and only an unknown name is read as #RRGGBB.
    auto named = colours.find(w[1]);
    if (named != colours.end())
      shape.colour = named->second;
    else if (!parse_hex_colour(w[1], shape.colour))
      fail(number, "unknown colour " + w[1]);
    // The test for at least two words above keeps this subtraction from wrapping round.
    if (w.size() - 2 > kMaxShapeNumbers) fail(number, "too many numbers");
    for (size_t i = 2; i < w.size(); ++i) {
      double v = 0;
      if (!parse_number(w[i], v)) fail(number, "not a number: " + w[i]);
      shape.numbers.push_back(v);
    }
    size_t count = shape.numbers.size();
    int wanted = kind->second.second;
    // A polygon needs at least three points as pairs; a ring takes 5 numbers, or 7 with a start
    // and end angle.
    bool fits = wanted < 0 ? count >= 6 && count % 2 == 0
                           : count == static_cast<size_t>(wanted) || (shape.kind == Shape::kRing && count == 7);
    if (!fits) fail(number, "wrong count of numbers for " + key);
    out.icons.back().shapes.push_back(std::move(shape));
  }
  // Catches empty text as well; a grid without icons is accepted.
  if (out.columns == 0) fail(number, "no grid");
  return out;
}

// Draws each icon into its own cell, testing 16 samples per pixel. `cell` is the side in pixels
// and must be at least 1, as it divides the units. At 16 pixels a pixel spans 4 units, and the
// first one is sampled at 0.5, 1.5, 2.5 and 3.5.
Image render_sheet(const Description& description, int cell, bool smooth) {
  Image image;
  image.width = description.columns * cell;
  image.height = description.rows * cell;
  // Cells without an icon keep this 0, which is fully transparent.
  image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
  const double unit = kUnits / cell;
  for (const Icon& icon : description.icons) {
    for (int y = 0; y < cell; ++y) {
      for (int x = 0; x < cell; ++x) {
        uint32_t samples[kSamples * kSamples];
        int n = 0;
        for (int sy = 0; sy < kSamples; ++sy)
          for (int sx = 0; sx < kSamples; ++sx)
            samples[n++] = colour_at(icon, {(x + (sx + 0.5) / kSamples) * unit, (y + (sy + 0.5) / kSamples) * unit});
        uint32_t result = 0;
        if (smooth) {
          // Colour averaged over the covered samples, alpha by coverage.
          uint32_t r = 0, g = 0, b = 0, covered = 0;
          for (uint32_t s : samples) {
            // A covered sample has alpha 255 even when black, so alpha tells it from an empty one.
            if (!(s >> 24)) continue;
            r += s >> 16 & 0xFF;
            g += s >> 8 & 0xFF;
            b += s & 0xFF;
            ++covered;
          }
          if (covered) {
            // Rounded to nearest: 4 covered samples of 16 give (1020 + 8) / 16 = 64. The colours
            // are divided by the covered count alone, so an edge fades without turning darker.
            uint32_t a = (covered * 255 + n / 2) / static_cast<uint32_t>(n);
            result = a << 24 | (r / covered) << 16 | (g / covered) << 8 | b / covered;
          }
        } else {
          // The most frequent sample; on a tie the first met.
          int best = 0;
          // Empty samples take part in the vote, so a pixel that is mostly uncovered becomes
          // transparent. No blended colours arise this way.
          for (int i = 0; i < n; ++i) {
            int count = static_cast<int>(std::count(samples, samples + n, samples[i]));
            if (count > best) {
              best = count;
              result = samples[i];
            }
          }
        }
        size_t at = static_cast<size_t>(icon.row * cell + y) * static_cast<size_t>(image.width) +
                    static_cast<size_t>(icon.column * cell + x);
        image.pixels[at] = result;
      }
    }
  }
  return image;
}

Image on_white(const Image& image) {
  Image out = image;
  // There is no blending: a pixel with any opacity at all gets its full colour, and only alpha 0
  // turns white.
  for (uint32_t& p : out.pixels) p = p >> 24 ? 0xFF000000u | (p & 0xFFFFFF) : 0xFFFFFFFFu;
  return out;
}

Image opacity_mask(const Image& image, bool threshold) {
  Image out = image;
  for (uint32_t& p : out.pixels) {
    uint32_t a = p >> 24;
    // With the threshold, 127 becomes 0 and 128 becomes 255, leaving a mask of pure black and
    // white.
    if (threshold) a = a >= 128 ? 255 : 0;
    p = 0xFF000000u | a << 16 | a << 8 | a;
  }
  return out;
}

std::string cells_source(const Description& description) {
  // Names go into u"" literals: quotes and backslashes escaped, control bytes as octal escapes,
  // the bytes of UTF-8 sequences as they are.
  auto literal = [](const std::string& text) {
    std::string out = "u\"";
    // Read as unsigned, so bytes of UTF-8 sequences are 0x80 and above and do not fall under the
    // control test.
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        // Always three digits, the most an octal escape can take, so a digit that follows in the
        // name is not drawn into it: byte 1 followed by "7" is written \0017.
        const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                              static_cast<char>('0' + (c & 7)), '\0'};
        out += octal;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  };
  std::string out = "// Written by tools/iconsheet from the icon description; edit that instead.\n";
  out += "constexpr int kIconGridColumns = " + std::to_string(description.columns) + ";\n";
  out += "constexpr int kIconGridRows = " + std::to_string(description.rows) + ";\n";
  out += "constexpr IconSheetFile kIconSheetFiles[] = {\n";
  for (const SheetFile& sheet : kSheetFiles)
    out += "    {" + std::to_string(sheet.cell) + ", " + literal(sheet.file) + "},\n";
  out += "};\nconstexpr IconCell kIconCells[] = {\n";
  // Icons are written in the order of the description, with names passed through the same escaping
  // as the file names.
  for (const Icon& icon : description.icons)
    out += "    {" + literal(icon.name) + ", " + std::to_string(icon.column) + ", " + std::to_string(icon.row) + "},\n";
  return out + "};\n";
}

}  // namespace iconsheet
