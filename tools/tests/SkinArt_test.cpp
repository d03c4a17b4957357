// The skin pictures' drawing tool: what each statement draws at scale 1 and 2, how the smooth
// shapes' edges meet what is under them, and the descriptions it refuses.
#include "SkinArt.h"
#include "Refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kClear = 0;

// The one picture of `text` drawn at `scale`; fails the test when the text is refused.
iconsheet::Image draw(const std::string& text, int scale) {
  std::vector<skinart::Picture> pictures;
  EXPECT_EQ(tools::refusal([&] { pictures = skinart::parse(text); }), "");
  if (pictures.size() != 1) return {};
  return skinart::render(pictures[0], scale);
}

uint32_t at(const iconsheet::Image& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

TEST(SkinArt, EachStatementColoursThePixelsItCovers) {
  const struct {
    const char* what;
    const char* shape;
    int scale;
    int x, y;
    uint32_t want;
  } cases[] = {
      // Sharp shapes keep the description's colour exactly; edges right and bottom are outside.
      {"rect inside", "rect c 1 1 3 3", 1, 2, 2, 0xFF102030},
      {"rect right edge", "rect c 1 1 3 3", 1, 3, 2, kClear},
      {"rect within a pixel at scale 1", "rect c 0.6 0.6 1.4 1.4", 1, 0, 0, kClear},
      {"rect within a pixel, beside", "rect c 0.6 0.6 1.4 1.4", 1, 1, 1, kClear},
      {"rect within a pixel at scale 2", "rect c 0.6 0.6 1.4 1.4", 2, 1, 1, 0xFF102030},
      {"ellipse centre", "ellipse c 4 4 2 2", 1, 4, 4, 0xFF102030},
      {"ellipse outside", "ellipse c 4 4 2 2", 1, 6, 6, kClear},
      // A gradient takes its colour at the pixel's centre: a quarter and three quarters down.
      {"gradient top", "gradient black white 0 0 8 2", 1, 3, 0, 0xFF404040},
      {"gradient bottom", "gradient black white 0 0 8 2", 1, 3, 1, 0xFFBFBFBF},
      {"gradient below", "gradient black white 0 0 8 2", 1, 3, 2, kClear},
      // A rounded rectangle leaves its corners clear and its middle in its own colour.
      {"round corner", "round c 0 0 8 8 3", 1, 0, 0, kClear},
      {"round edge middle", "round c 0 0 8 8 3", 1, 0, 4, 0xFF102030},
      {"round corner at scale 2", "round c 0 0 8 8 3", 2, 0, 0, kClear},
      {"round no radius", "round c 0 0 8 8 0", 1, 0, 0, 0xFF102030},
      {"round gradient top", "roundgradient black white 0 0 8 2 1", 1, 3, 0, 0xFF404040},
      {"round gradient corner", "roundgradient black white 0 0 8 8 3", 1, 0, 0, kClear},
      // A line covers its stroke, ends included, and nothing away from it.
      {"line on stroke", "line c 1 4 7 4 2", 1, 4, 4, 0xFF102030},
      {"line off stroke", "line c 1 4 7 4 2", 1, 4, 1, kClear},
      {"line diagonal", "line c 0 0 8 8 2", 2, 8, 8, 0xFF102030},
      // A triangle fills the same whichever way round its corners are given.
      {"triangle clockwise", "triangle c 0 0 8 0 0 8", 1, 1, 1, 0xFF102030},
      {"triangle anticlockwise", "triangle c 0 0 0 8 8 0", 1, 1, 1, 0xFF102030},
      {"triangle beyond hypotenuse", "triangle c 0 0 8 0 0 8", 1, 6, 6, kClear},
  };
  for (const auto& c : cases) {
    const std::string text =
        "colour c #102030\ncolour black #000000\ncolour white #FFFFFF\npicture p 8 8\n" + std::string(c.shape) + "\n";
    const iconsheet::Image image = draw(text, c.scale);
    ASSERT_EQ(image.width, 8 * c.scale) << c.what;
    EXPECT_EQ(at(image, c.x, c.y), c.want) << c.what << std::hex << " got " << at(image, c.x, c.y);
  }
}

// Over a drawn pixel a smooth edge blends by the share it covers; over a clear one it draws
// in full or not at all, since a mask is black or white.
TEST(SkinArt, SmoothEdgesBlendOnlyOverWhatIsDrawn) {
  // A circle of radius 4 in an 8 x 8 picture: its corner pixel (0.5 covered at most) and the
  // pixel beside it on the top row.
  const std::string circle = "round white 0 0 8 8 4\n";
  const iconsheet::Image over_black =
      draw("colour black #000000\ncolour white #FFFFFF\npicture p 8 8\nrect black 0 0 8 8\n" + circle, 1);
  const iconsheet::Image over_clear = draw("colour white #FFFFFF\npicture p 8 8\n" + circle, 1);
  EXPECT_EQ(at(over_black, 0, 0), 0xFF000000u) << "nothing of the circle in the corner";
  const uint32_t edge = at(over_black, 1, 0);
  EXPECT_GT(edge & 0xFF, 0u);
  EXPECT_LT(edge & 0xFF, 0xFFu) << "a shade between black and white";
  EXPECT_EQ(edge & 0xFF, (edge >> 8) & 0xFF) << "a grey";
  EXPECT_EQ(at(over_black, 4, 4), 0xFFFFFFFFu);
  for (int x = 0; x < 8; ++x) {
    const uint32_t p = at(over_clear, x, 0);
    EXPECT_TRUE(p == kClear || p == 0xFFFFFFFFu) << x << std::hex << " " << p;
  }
  EXPECT_EQ(at(over_clear, 0, 0), kClear);
  EXPECT_EQ(at(over_clear, 3, 0), 0xFFFFFFFFu);
}

TEST(SkinArt, RefusesWhatItCannotDraw) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"rect red 0 0 1 1", "line 1: a shape before the first picture"},
      {"picture p 4 4\nrect nocolour 0 0 1 1", "line 2: unknown colour"},
      {"colour red #FF0000\npicture p 4 4\nround red 0 0 4 4", "line 3: round needs 1 colour(s) and 5 numbers"},
      {"colour red #FF0000\npicture p 4 4\ngradient red 0 0 4 4", "line 3: unknown colour"},
      {"colour red #FF0000\npicture p 4 4\nline red 0 0 4 4 nan", "line 3: line needs"},
      {"colour red #FF0000\npicture p 4 4\ntriangle red 0 0 4 0 0 1e300", "line 3: triangle needs"},
      {"colour red #FF0000\npicture p 4 4\nrect red 0 0 4 4 4", "line 3: unexpected 4"},
      {"picture p 513 1", "line 1: picture sides must be 1 to 512"},
      {"picture p 0 1", "line 1: picture sides must be 1 to 512"},
      {"picture p 1 1\npicture p 2 2", "line 2: picture p named twice"},
      {"colour red FF0000", "line 1: colour NAME #RRGGBB"},
      {"circle red 1 1 1", "line 1: unknown statement circle"},
  };
  for (const auto& c : cases) {
    const std::string error = tools::refusal([&] { skinart::parse(c.text); });
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
  }
}

// Every allocation the description drives is bounded: the pictures' count, their sides and the
// shapes in all.
TEST(SkinArt, BoundsThePicturesAndShapesADescriptionAsksFor) {
  std::string many_pictures, many_shapes = "colour red #FF0000\npicture p 1 1\n";
  for (size_t i = 0; i <= skinart::kMaxPictures; ++i) many_pictures += "picture p" + std::to_string(i) + " 1 1\n";
  for (size_t i = 0; i <= skinart::kMaxShapes; ++i) many_shapes += "rect red 0 0 1 1\n";
  std::string error = tools::refusal([&] { skinart::parse(many_pictures); });
  EXPECT_NE(error.find("too many pictures"), std::string::npos) << error;
  error = tools::refusal([&] { skinart::parse(many_shapes); });
  EXPECT_NE(error.find("too many shapes"), std::string::npos) << error;
}

}  // namespace
