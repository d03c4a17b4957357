/*
 * Draws skin pictures into memory bitmaps and compares the result, pixel by pixel, with a model of
 * the nine-grid worked out here on its own. The fixture writes a skin archive to a temporary
 * device and hands back a PictureHandle with its grid set; a Target supplies a known background
 * and a canvas to draw on. expected_pixel then maps a destination point back to a bitmap pixel
 * through expected_axis, once per axis, and lets a test's own function combine that pixel with the
 * background. Hit tests and the single-axis mapping are held to the same geometry, since taps must
 * land where drawing shows something.
 */
#include "support/PictureTestFiles.h"

#include <base/gfx/Blitter.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/HDCSelector.h>
#include <base/gfx/PictureHandle.h>
#include <base/gfx/PictureRep.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace picture_test;

namespace {

const char* const kDeviceConf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0;

// A 32-bit top-down DIB selected into a memory DC, read back through its memory.
class Target {
 public:
  // The background goes in before the canvas exists, so whatever differs from it afterwards was
  // put there by drawing. Rows of 32-bit pixels need no padding, which is why y * width + x finds
  // a pixel.
  Target(int width, int height, const std::function<uint32_t(int, int)>& background) : target_(width, height) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) target_.pixels()[y * width + x] = background(x, y);
    canvas_.reset(new Canvas(target_.dc(), {0, 0}, {width, height}));
  }
  // The canvas draws on the DC that target_ owns, so it has to go first. Destroying the members in
  // reverse order would do the same; the explicit reset keeps it true should they be reordered.
  ~Target() { canvas_.reset(); }
  uint32_t at(int x, int y) const { return target_.at(x, y); }
  // The whole 32-bit word, fourth byte included, for comparisons where that byte matters too.
  uint32_t word(int x, int y) const { return target_.pixels()[y * target_.width() + x]; }
  CanvasHolder& canvas() { return canvas_; }
  HDC dc() const { return target_.dc(); }

 private:
  halvane_testing::DibTarget target_;
  CanvasHolder canvas_;
};

// The nine-grid written out once more, per axis: the bitmap coordinate that drawing puts at
// `offset` of a destination `extent` long, or -1 where it puts nothing.
int expected_axis(int offset, int extent, int a, int b, int c, int d, bool stretch) {
  // Lengths of the near and the far border in bitmap pixels; without shrinking they are drawn at
  // exactly this length.
  int first = b - a, second = d - c;
  // Borders that don't fit share the loss, the far one taking the odd pixel. Two borders of 10 in
  // an extent of 7 are 13 too long: the near one loses 6 and keeps 4, the far one loses 7 and
  // keeps 3.
  if (first + second > extent) {
    const int excess = first + second - extent;
    first -= excess / 2;
    second -= (excess + 1) / 2;
  }
  // A border shorter than its share of the loss goes below zero, and the other one pays the rest,
  // so that the two still add up to the extent. Borders 0 and 10 in an extent of 4 become -3 and
  // 7, then 0 and 4.
  if (first < 0) second += first, first = 0;
  if (second < 0) first += second, second = 0;
  // A shrunk border loses pixels on its inner side: the near one counts up from a, the far one
  // back from d, so the outer edges of the bitmap always show.
  if (offset < first) return a + offset;
  if (offset >= extent - second) return d - (extent - offset);
  // An offset that gets here lies between the borders, so middle is at least 1 and the division is
  // sound. With borders of 10, a source middle of 10..20 and an extent of 100, offset 50 stretches
  // to 10 + 40 * 10 / 80 = 15, and tiles to 10 + 40 % 10 = 10.
  const int middle = extent - first - second, source = c - b;
  if (source <= 0) return -1;
  return stretch ? b + (offset - first) * source / middle : b + (offset - first) % source;
}

// The grid in bitmap pixels: a to b is the near border, b to c the middle, c to d the far border,
// on both axes, each range without its end. For a picture loaded at scale 2 these are pixels of
// the doubled bitmap.
struct Geometry {
  Point a, b, c, d;
  bool stretch;
};

// What a picture drawn at (position, size) should leave at (x, y): `blend` combines the
// background with the bitmap pixel found, `background` stays where nothing is drawn.
uint32_t expected_pixel(int x, int y, Point position, Point size, const Geometry& g, uint32_t background,
                        const std::function<uint32_t(int, int, uint32_t)>& blend) {
  if (x < position.x || y < position.y || x >= position.x + size.x || y >= position.y + size.y) return background;
  const int sx = expected_axis(x - position.x, size.x, g.a.x, g.b.x, g.c.x, g.d.x, g.stretch);
  const int sy = expected_axis(y - position.y, size.y, g.a.y, g.b.y, g.c.y, g.d.y, g.stretch);
  // One axis without a source is enough to leave the background, so an empty middle leaves a whole
  // cross undrawn and only the four corners show.
  if (sx < 0 || sy < 0) return background;
  return blend(sx, sy, background);
}

// Gives each pixel of the targets used here a colour of its own, so a pixel copied from the wrong
// place shows up. Green carries into red from x = 86 on and blue wraps from y = 52 on, but neither
// makes two positions alike at these sizes.
uint32_t background_at(int x, int y) {
  return 0x800000u | static_cast<uint32_t>(x * 3) << 8 | static_cast<uint32_t>(y * 5 & 0xFF);
}

class PictureDrawingTest : public testing::Test {
 protected:
  PictureDrawingTest() : device_(kDeviceConf) {}

  // Makes a picture from an archive of its own, so that no two pictures of a test share a path.
  // The suffix picks the kind of mask: "_1" is black and white, "_8" is alpha.
  PictureHandle picture(const Pixels& image, const Geometry& g, const Pixels* mask = nullptr,
                        const char* mask_suffix = "_1", int scale = 1) {
    std::vector<std::pair<std::string, std::string>> entries{{"pic.bmp", bmp(image)}};
    if (mask) entries.push_back({std::string("pic") + mask_suffix + ".bmp", bmp(*mask)});
    device_.write_file("\\skin\\s" + std::to_string(++skins_) + ".skin", zip(entries));
    // The number is written as a single digit here, so it matches the file name above for up to
    // nine pictures in a test; the nine-grid cases use all nine.
    PictureHandle handle(u"\\skin\\s" + std::u16string(1, char16_t(u'0' + skins_)) + u".skin", u"pic", g.stretch,
                         scale);
    handle.set_outer_start(g.a);
    handle.set_inner_start(g.b);
    handle.set_inner_end(g.c);
    handle.set_outer_end(g.d);
    return handle;
  }

  halvane_testing::TempDevice device_;
  int skins_ = 0;
};

TEST_F(PictureDrawingTest, NineGridsStretchTileAndShrink) {
  const Pixels source = traced_picture(30, 30);
  const Geometry frame{{0, 0}, {10, 10}, {20, 20}, {30, 30}, true};
  const Geometry tiled{{0, 0}, {10, 10}, {20, 20}, {30, 30}, false};
  // The cases cover each branch of expected_axis: borders that fit, borders cut evenly and
  // unevenly, a near border of length 0, and a middle that is stretched, tiled, one pixel wide or
  // empty. Tiled over 45 x 39, the middle of 25 x 19 ends in cut tiles of 5 columns and 9 rows.
  struct Case {
    const char* name;
    Geometry geometry;
    Point position, size;
  } cases[] = {
      {"stretched 100 x 50", frame, {0, 0}, {100, 50}},
      {"stretched by uneven ratios", frame, {3, 2}, {47, 33}},
      {"shrunk to 12 x 12", frame, {0, 0}, {12, 12}},
      {"shrunk to an odd 7 x 5", frame, {5, 5}, {7, 5}},
      {"tiled 45 x 39", tiled, {1, 1}, {45, 39}},
      {"right border only, 4 wide", {{0, 0}, {0, 0}, {20, 30}, {30, 30}, true}, {0, 0}, {4, 30}},
      {"a cell of the sheet", {{10, 5}, {12, 7}, {18, 13}, {20, 15}, false}, {0, 0}, {30, 20}},
      {"empty middle tiled", {{0, 0}, {10, 10}, {10, 10}, {30, 30}, false}, {0, 0}, {60, 60}},
      {"one-pixel middle", {{0, 0}, {4, 4}, {5, 5}, {30, 30}, true}, {2, 3}, {70, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureHandle handle = picture(source, c.geometry);
    // Larger than any of the cases, so the pixels around the picture are checked to have stayed as
    // they were.
    Target target(110, 70, background_at);
    handle.draw(target.canvas(), c.position, c.size);
    auto copy = [&](int sx, int sy, uint32_t) { return source.at(sx, sy); };
    int wrong = 0;
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 110; ++x)
        if (target.at(x, y) != expected_pixel(x, y, c.position, c.size, c.geometry, background_at(x, y), copy)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

// Parts of one opaque colour are filled rather than stretched or tiled: every byte of the target,
// the fourth included, ends as the blits of the nine-grid leave it.
TEST_F(PictureDrawingTest, PlainPartsEndAsTheirBlitsWould) {
  // The odd pixel at (4, 4), in the image or in the mask, lies in the middle part (2 to 6), so
  // just that part stops being plain while the borders around it stay so.
  Pixels plain = solid(8, 8, 0x3366CC);
  Pixels speckled = plain;
  speckled.at(4, 4) = 0x3366CD;
  const Pixels opaque = solid(8, 8, kWhite);
  Pixels holed = opaque;
  holed.at(4, 4) = kBlack;
  const Geometry stretched{{0, 0}, {2, 2}, {6, 6}, {8, 8}, true};
  const Geometry tiled{{0, 0}, {2, 2}, {6, 6}, {8, 8}, false};
  struct Case {
    const char* name;
    const Pixels* image;
    const Pixels* mask;
    Geometry geometry;
    bool png_beside;  // a 32-bit picture with its own fourth byte
  } cases[] = {
      {"plain, opaque mask, stretched", &plain, &opaque, stretched, false},
      {"plain, opaque mask, tiled", &plain, &opaque, tiled, false},
      {"plain, no mask", &plain, nullptr, stretched, false},
      {"plain, one clear mask pixel", &plain, &holed, stretched, false},
      {"one pixel off the colour", &speckled, &opaque, tiled, false},
      {"plain 32-bit picture", &plain, nullptr, stretched, true},
  };
  // A fourth byte that is neither 0 nor 0xFF makes a difference visible when a fill and a blit
  // leave different values there.
  auto with_fourth_byte = [](int x, int y) { return 0x5A000000u | background_at(x, y); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureHandle handle;
    if (c.png_beside) {
      device_.write_file("\\png\\pic.png", png(*c.image));
      handle = PictureHandle(u"\\png\\pic.png", c.geometry.stretch, 1);
      handle.set_outer_start(c.geometry.a);
      handle.set_inner_start(c.geometry.b);
      handle.set_inner_end(c.geometry.c);
      handle.set_outer_end(c.geometry.d);
    } else {
      handle = picture(*c.image, c.geometry, c.mask);
    }
    Target drawn(90, 60, with_fourth_byte), blitted(90, 60, with_fourth_byte);
    // Twice: the second drawing finds what the first learnt of the parts.
    for (int round = 0; round < 2; ++round) handle.draw(drawn.canvas(), {3, 4}, {80, 50});
    PictureRep* rep = handle.rep();
    // GDI allows a bitmap in only one memory DC at a time, so these selections wait until the
    // draws above are done.
    HDCSelector image(blitted.dc(), rep->image());
    HDCSelector mask(blitted.dc(), rep->mask());
    // The reference repeats the blits as often as the handle drew. draw_nine_grid takes the end
    // corner where draw takes a size: {3, 4} plus {80, 50} is {83, 54}.
    for (int round = 0; round < 2; ++round)
      draw_nine_grid(Blitter{blitted.dc(), image.dc(), mask.dc(), SRCCOPY}, {3, 4}, {83, 54}, handle.grid(),
                     rep->picture_scale());
    int wrong = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 90; ++x) wrong += drawn.word(x, y) != blitted.word(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PictureDrawingTest, SpotChecksOfTheGrid) {
  const Pixels source = traced_picture(30, 30);
  PictureHandle shrunk = picture(source, {{0, 0}, {10, 10}, {20, 20}, {30, 30}, true});
  Target target(40, 40, background_at);
  shrunk.draw(target.canvas(), {0, 0}, {12, 12});
  EXPECT_EQ(target.at(6, 0), traced(24, 0));  // the top-right corner's source starts at x = 24
  EXPECT_EQ(target.at(5, 5), traced(5, 5));
  EXPECT_EQ(target.at(11, 11), traced(29, 29));

  // With b.y at 0 and c.y at 30 there is no top or bottom border, and at a height of 30 the rows
  // come out one to one; only x is tiled.
  PictureHandle tiles = picture(source, {{0, 0}, {10, 0}, {20, 30}, {30, 30}, false});
  tiles.draw(target.canvas(), {0, 0}, {45, 30});  // middle 25: tiles of 10, 10 and 5
  for (int x : {10, 20, 30}) EXPECT_EQ(target.at(x, 3), traced(10, 3)) << x;
  EXPECT_EQ(target.at(34, 3), traced(14, 3));
  EXPECT_EQ(target.at(35, 3), traced(20, 3));
}

TEST_F(PictureDrawingTest, OnePixelStripsAtScaleTwo) {
  // A 9 x 9 frame whose middle is one pixel, loaded at scale 2: strips of two bitmap pixels.
  Pixels frame = traced_picture(9, 9);
  // The grid counts doubled pixels, so the 9 x 9 frame ends at 18, and its middle from 8 to 10 is
  // the one source pixel 4. Halving a bitmap coordinate gives the source pixel: x = 59 maps to 18
  // - 1 = 17, which is column 8.
  PictureHandle handle = picture(frame, {{0, 0}, {8, 8}, {10, 10}, {18, 18}, false}, nullptr, "_1", 2);
  Target target(60, 50, background_at);
  handle.draw(target.canvas(), {0, 0}, {60, 50});
  EXPECT_EQ(target.at(0, 20), traced(0, 4));   // left edge: the colour of (A.x, B.y)
  EXPECT_EQ(target.at(59, 20), traced(8, 4));  // right edge
  EXPECT_EQ(target.at(30, 1), traced(4, 0));   // top edge
  EXPECT_EQ(target.at(30, 49), traced(4, 8));  // bottom edge
  EXPECT_EQ(target.at(30, 25), traced(4, 4));  // centre
  EXPECT_EQ(target.at(7, 7), traced(3, 3));    // corner, copied 1:1 from the doubled bitmap
}

// Blocks 3 wide and 2 high, starting with white: (3, 0) is black and (3, 2) white again. The
// uneven block makes swapped axes show.
Pixels checker_mask(int width, int height) {
  Pixels mask = solid(width, height, kWhite);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x / 3 + y / 2) % 2) mask.at(x, y) = kBlack;
  return mask;
}

TEST_F(PictureDrawingTest, BlackAndWhiteMaskAndHitTestAgree) {
  const Pixels mask = checker_mask(30, 30);
  Pixels image = traced_picture(30, 30);
  for (size_t i = 0; i < image.rgb.size(); ++i)
    if (mask.rgb[i] == kBlack) image.rgb[i] = kWhite;  // as mask pictures are made
  const Geometry geometries[] = {{{0, 0}, {10, 10}, {20, 20}, {30, 30}, true},
                                 {{0, 0}, {4, 4}, {5, 5}, {30, 30}, false},
                                 {{0, 0}, {10, 10}, {20, 20}, {30, 30}, false}};
  for (const Geometry& g : geometries) {
    PictureHandle handle = picture(image, g, &mask);
    // The first size leaves room for a middle, the second is smaller than the borders together.
    // With the one-pixel middle at width 13, borders of 4 and 25 even end as 0 and 13.
    for (Point size : {Point{64, 45}, Point{13, 9}}) {
      const Point position{3, 4};
      Target target(80, 60, background_at);
      handle.draw(target.canvas(), position, size);
      auto masked = [&](int sx, int sy, uint32_t background) {
        return mask.at(sx, sy) == kWhite ? image.at(sx, sy) : background;
      };
      int wrong = 0, disagreeing = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
          const uint32_t expected = expected_pixel(x, y, position, size, g, background_at(x, y), masked);
          if (target.at(x, y) != expected) ++wrong;
          // Hit tests are compared inside the picture and on a ring one pixel wide around it,
          // where the answer has to be transparent.
          if (x < position.x - 1 || y < position.y - 1 || x > position.x + size.x || y > position.y + size.y) continue;
          // Told by colour alone, so the picture must not hold the colour that the background has
          // at the same place.
          const bool shows_background = expected == background_at(x, y);
          if (handle.is_transparent_at({x, y}, position, size) != shows_background) ++disagreeing;
        }
      EXPECT_EQ(wrong, 0) << size.x;
      EXPECT_EQ(disagreeing, 0) << size.x;
    }
  }
}

// Adding the top bit stretches alpha from 0..255 to 0..256, so that 255 yields the picture's byte
// exactly and 0 the background's, with a shift instead of a division. The result is rounded down.
uint8_t blend_byte(uint32_t d, uint32_t s, uint32_t a) {
  a += a >> 7;
  return static_cast<uint8_t>((d * (256 - a) + s * a) >> 8);
}

// Blends the three colour bytes one by one; the fourth byte of the result stays 0, to match what
// Target::at is compared with.
uint32_t blend(uint32_t background, uint32_t picture, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16})
    out |= uint32_t{blend_byte(background >> shift & 0xFF, picture >> shift & 0xFF, alpha)} << shift;
  return out;
}

TEST_F(PictureDrawingTest, AlphaMaskBlendsOverTheBackground) {
  Pixels image = traced_picture(20, 20);
  image.at(0, 0) = 0xFFFFFF;
  Pixels mask = solid(20, 20, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // Greys spread over the whole byte range, the same value in all three colour bytes, so the
      // model may read the alpha from the lowest one.
      const uint32_t grey = (x * 37 + y * 11) % 256;
      mask.at(x, y) = grey * 0x010101u;
    }
  mask.at(0, 0) = kWhite;  // opaque white over the background stays white
  mask.at(1, 0) = kBlack;
  const Geometry geometries[] = {{{0, 0}, {5, 5}, {15, 15}, {20, 20}, true},
                                 {{0, 0}, {3, 3}, {4, 4}, {20, 20}, true}};  // one-pixel strips keep the alpha
  for (const Geometry& g : geometries) {
    PictureHandle handle = picture(image, g, &mask, "_8");
    // Were the mask taken for a black-and-white one, the comparisons below would be of another
    // kind of drawing.
    ASSERT_TRUE(handle.rep()->alpha());
    const Point position{6, 2}, size{50, 37};
    Target target(70, 45, background_at);
    // The picture spans x = 6 to 56 and the clip ends at 50, so the last six columns must keep the
    // background.
    push_clip(target.canvas(), {0, 0}, {50, 45});
    handle.draw(target.canvas(), position, size);
    pop_clip(target.canvas());
    auto blended = [&](int sx, int sy, uint32_t background) {
      return blend(background, image.at(sx, sy), mask.at(sx, sy) & 0xFF);
    };
    int wrong = 0;
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 70; ++x) {
        const uint32_t expected =
            x < 50 ? expected_pixel(x, y, position, size, g, background_at(x, y), blended) : background_at(x, y);
        if (target.at(x, y) != expected) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    // The first two pixels of the top-left corner are copied one to one and hit both ends of the
    // alpha range: full alpha gives pure white, zero alpha leaves the background untouched.
    EXPECT_EQ(target.at(6, 2), kWhite);
    EXPECT_EQ(target.at(7, 2), background_at(7, 2));
  }
}

TEST_F(PictureDrawingTest, AlphaMaskOverAPictureWithItsOwnAlphaByte) {
  // A PNG picture keeps its opaque alpha byte in the bitmap; the mask alone decides.
  device_.write_file("\\skin\\png.skin", zip({{"pic_8.bmp", bmp(solid(4, 4, 0x404040))}}));
  device_.write_file("\\skin\\pic.png", png(solid(4, 4, 0xFF8000)));
  PictureHandle handle(u"\\skin\\png.skin", u"pic", false);
  ASSERT_TRUE(handle.rep()->alpha());
  Target target(10, 10, background_at);
  handle.draw(target.canvas(), {2, 2}, {4, 4});
  // For the red byte, with 0x80 below, 0xFF above and alpha 0x40: (128 * 192 + 255 * 64) >> 8 =
  // 159. An opaque alpha byte taken from the PNG would give 255.
  EXPECT_EQ(target.at(3, 3), blend(background_at(3, 3), 0xFF8000, 0x40));
  EXPECT_EQ(target.at(1, 1), background_at(1, 1));
}

// Redrawing keeps what was composed for the last geometry and size: every change of either
// must show, every draw must blend over the background as it is now, and a draw that reaches
// past the target's edge must bring nothing back from an earlier one.
TEST_F(PictureDrawingTest, AlphaRedrawsFollowGeometrySizeAndBackground) {
  Pixels image = traced_picture(12, 10);
  Pixels mask = solid(12, 10, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) mask.at(x, y) = (x * 53 + y * 29) % 256 * 0x010101u;
  const Geometry framed{{0, 0}, {4, 3}, {8, 7}, {12, 10}, true}, narrow{{0, 0}, {2, 2}, {10, 8}, {12, 10}, true},
      tiled{{0, 0}, {4, 3}, {8, 7}, {12, 10}, false}, inner{{2, 1}, {4, 3}, {8, 7}, {11, 9}, true};
  // Each step changes something a kept composition depends on, or must not depend on: position
  // alone, then stretching alone, then the inner and the outer corners. Two draws reach past the
  // target, at the top left and at the bottom right, and the one after them is smaller; the last
  // returns to the first size.
  struct Draw {
    const Geometry* g;
    Point position, size;
  } draws[] = {{&framed, {2, 2}, {30, 20}},   {&framed, {10, 5}, {30, 20}}, {&tiled, {4, 4}, {30, 20}},
               {&narrow, {0, 0}, {30, 20}},   {&inner, {1, 1}, {30, 20}},   {&framed, {-6, -3}, {30, 20}},
               {&framed, {20, 15}, {30, 20}}, {&framed, {3, 3}, {12, 9}},   {&framed, {5, 1}, {30, 20}}};
  PictureHandle first = picture(image, framed, &mask, "_8");
  PictureHandle second(first);  // the same picture: one kept composition between two handles
  const int width = 40, height = 30;
  Target target(width, height, background_at);
  // What the target should hold after all draws so far. It is never reset, because each draw
  // blends over what the earlier ones left.
  std::vector<uint32_t> expected(width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) expected[y * width + x] = background_at(x, y);
  int step = 0;
  for (const Draw& d : draws) {
    // The handles take turns, so each draw follows one made through the other handle, with the
    // geometry that one had. The whole grid is set anew before each draw for that reason.
    PictureHandle& handle = step++ % 2 ? second : first;
    handle.set_outer_start(d.g->a);
    handle.set_inner_start(d.g->b);
    handle.set_inner_end(d.g->c);
    handle.set_outer_end(d.g->d);
    handle.set_stretch(d.g->stretch);
    handle.draw(target.canvas(), d.position, d.size);
    auto blended = [&](int sx, int sy, uint32_t background) {
      return blend(background, image.at(sx, sy), mask.at(sx, sy) & 0xFF);
    };
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Both the background that goes into the model and the place its result is kept for the
        // next draw.
        uint32_t& pixel = expected[y * width + x];
        pixel = expected_pixel(x, y, d.position, d.size, *d.g, pixel, blended);
        wrong += target.at(x, y) != pixel;
      }
    EXPECT_EQ(wrong, 0) << "draw " << step;
  }
}

TEST_F(PictureDrawingTest, ClipStopsEveryPath) {
  const Pixels source = traced_picture(10, 10);
  // One tiled picture without a mask and one stretched with an alpha mask, here the picture
  // itself, so that two different ways of drawing meet the same clip.
  PictureHandle plain = picture(source, {{0, 0}, {3, 3}, {7, 7}, {10, 10}, false});
  PictureHandle masked = picture(source, {{0, 0}, {3, 3}, {4, 4}, {10, 10}, true}, &source, "_8");
  for (PictureHandle* handle : {&plain, &masked}) {
    Target target(40, 40, background_at);
    push_clip(target.canvas(), {10, 10}, {5, 30});
    handle->draw(target.canvas(), {0, 0}, {40, 40});
    // Two counts, since a clip could fail either way: by letting pixels through outside, or by
    // keeping the picture from its own area of x 10 to 15 and y from 10 down.
    int outside_changed = 0, inside_unchanged = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= 10 && x < 15 && y >= 10;
        if (!inside && target.at(x, y) != background_at(x, y)) ++outside_changed;
        if (inside && target.at(x, y) == background_at(x, y)) ++inside_unchanged;
      }
    EXPECT_EQ(outside_changed, 0);
    EXPECT_EQ(inside_unchanged, 0);
  }
}

TEST_F(PictureDrawingTest, NothingIsDrawnWithoutAPictureOrArea) {
  PictureHandle none;
  PictureHandle missing(u"\\skin\\none.skin", u"pic", false);
  const Pixels source = traced_picture(8, 8);
  PictureHandle masked = picture(source, {{0, 0}, {2, 2}, {6, 6}, {8, 8}, true}, &source, "_8");
  Target target(20, 20, background_at);
  // All four draws go to the same target, and one check at the end covers them: no picture, a skin
  // that doesn't exist, a width of 0 and a negative width.
  none.draw(target.canvas(), {0, 0}, {20, 20});
  missing.draw(target.canvas(), {0, 0}, {20, 20});
  masked.draw(target.canvas(), {0, 0}, {0, 20});
  masked.draw(target.canvas(), {5, 5}, {-3, 4});
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(target.at(x, y), background_at(x, y)) << x << "," << y;
}

// A handle without a picture is transparent everywhere. A picture without a mask is opaque
// wherever it is drawn, its middle too when that has no source pixels, and so is one that
// failed to load: a skinned control whose picture is missing still takes its taps.
TEST_F(PictureDrawingTest, HitTestsOfPicturesWithoutAMask) {
  PictureHandle none;
  PictureHandle missing(u"\\skin\\none.skin", u"pic", false);
  // Settles that this handle has a rep which failed to load, so the opaque answers below are those
  // of a failed picture and not of an empty handle.
  ASSERT_NE(missing.rep(), nullptr);
  ASSERT_FALSE(missing.rep()->is_loaded());
  const Pixels source = traced_picture(8, 8);
  // b equals c, so the middle has no source pixels. Drawing leaves the background at (12, 12), yet
  // the hit test counts that point as part of the picture.
  PictureHandle stretched = picture(source, {{0, 0}, {3, 3}, {3, 3}, {8, 8}, true});
  PictureHandle tiled = picture(source, {{0, 0}, {3, 3}, {3, 3}, {8, 8}, false});
  const Point position{2, 2}, size{20, 20};
  // The first point, one in the middle and the last point: the picture covers 2 to 21, so the
  // outside points below start right at 1 and 22.
  for (Point inside : {Point{2, 2}, Point{12, 12}, Point{21, 21}}) {
    EXPECT_TRUE(none.is_transparent_at(inside, position, size));
    EXPECT_FALSE(missing.is_transparent_at(inside, position, size)) << inside.x;
    EXPECT_FALSE(stretched.is_transparent_at(inside, position, size)) << inside.x;
    EXPECT_FALSE(tiled.is_transparent_at(inside, position, size)) << inside.x;
  }
  for (Point outside : {Point{1, 12}, Point{12, 22}}) {
    EXPECT_TRUE(missing.is_transparent_at(outside, position, size)) << outside.y;
    EXPECT_TRUE(stretched.is_transparent_at(outside, position, size)) << outside.y;
  }
}

// A picture drawn far larger than its target, reaching past it on every side, costs what shows:
// tiles and the alpha blend are made for the target's pixels alone, and those come out as a
// drawing of that size puts them. A tile of 2 x 2 over 2^30 x 2^30 would otherwise be 2^58
// copies, and the blend a surface of 2^60 pixels.
TEST_F(PictureDrawingTest, APictureFarLargerThanItsTargetCostsWhatShows) {
  const auto started = std::chrono::steady_clock::now();
  const Pixels image = traced_picture(10, 10);
  Pixels mask = solid(10, 10, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) mask.at(x, y) = (x * 53 + y * 29) % 256 * 0x010101u;
  Pixels bw_mask = checker_mask(10, 10);
  Pixels bw_image = image;
  for (size_t i = 0; i < bw_image.rgb.size(); ++i)
    if (bw_mask.rgb[i] == kBlack) bw_image.rgb[i] = kWhite;
  const Geometry tiled{{0, 0}, {3, 4}, {5, 6}, {10, 10}, false};
  const Geometry stretched{{0, 0}, {3, 4}, {8, 9}, {10, 10}, true};
  auto copy = [&](int sx, int sy, uint32_t) { return image.at(sx, sy); };
  auto masked = [&](int sx, int sy, uint32_t background) {
    return bw_mask.at(sx, sy) == kWhite ? bw_image.at(sx, sy) : background;
  };
  auto blended = [&](int sx, int sy, uint32_t background) {
    return blend(background, image.at(sx, sy), mask.at(sx, sy) & 0xFF);
  };
  struct Case {
    const char* name;
    PictureHandle handle;
    Geometry geometry;
    std::function<uint32_t(int, int, uint32_t)> expected;
  } cases[] = {
      {"tiled", picture(image, tiled), tiled, copy},
      {"tiled with a mask", picture(bw_image, tiled, &bw_mask), tiled, masked},
      {"stretched", picture(image, stretched), stretched, copy},
      {"tiled with an alpha mask", picture(image, tiled, &mask, "_8"), tiled, blended},
      {"stretched with an alpha mask", picture(image, stretched, &mask, "_8"), stretched, blended},
  };
  // The target sees offsets of about a million, deep inside the middle. Tiled, x = 4 is offset
  // 1000007 and maps to 3 + 1000004 % 2 = 3. Stretched, 1000004 * 5 divided by nearly 2^30 is 0,
  // so everything shown comes from the pixel (3, 4). The products stay well within an int.
  const Point position{-1000003, -1000001}, size{1 << 30, 1 << 30};
  for (Case& c : cases) {
    Target target(40, 30, background_at);
    push_clip(target.canvas(), {4, 3}, {30, 20});
    c.handle.draw(target.canvas(), position, size);
    pop_clip(target.canvas());
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool shown = x >= 4 && x < 34 && y >= 3 && y < 23;
        const uint32_t expected =
            shown ? expected_pixel(x, y, position, size, c.geometry, background_at(x, y), c.expected)
                  : background_at(x, y);
        if (target.at(x, y) != expected) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.name;
  }
  // The clock started before the pictures were made, so their loading counts too; the limit is
  // generous because drawing all of the tiles would exceed it by far.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// v is a target coordinate and p to q the drawn range without q, so v = 100 in 0..100 is already
// outside and gives -1. Unlike expected_axis, an empty middle doesn't give -1: these cases want 0
// when tiled and b when stretched, which fits hit tests that count such a middle as part of the
// picture. In the last case 46 is offset 6, past a border of 2, and maps to 102 + 4 % 6 = 106.
TEST(MapAxisTest, MapsAsDrawingDoes) {
  struct Case {
    int v, p, q, a, b, c, d;
    bool stretch;
    int expected;
  } cases[] = {
      {5, 0, 100, 0, 10, 20, 30, true, 5},
      {95, 0, 100, 0, 10, 20, 30, true, 25},
      {50, 0, 100, 0, 10, 20, 30, true, 15},
      {50, 0, 100, 0, 10, 20, 30, false, 10},
      {57, 0, 100, 0, 10, 20, 30, false, 17},
      {100, 0, 100, 0, 10, 20, 30, true, -1},
      {-1, 0, 100, 0, 10, 20, 30, true, -1},
      {7, 0, 12, 0, 10, 20, 30, true, 25},  // borders shrunk to 6 each
      {5, 0, 12, 0, 10, 20, 30, true, 5},
      {2, 0, 4, 0, 0, 20, 30, true, 28},     // the right border takes the whole width
      {15, 0, 30, 0, 10, 10, 20, false, 0},  // a middle without source pixels
      {15, 0, 30, 0, 10, 10, 20, true, 10},
      {10, 0, 30, 0, 10, 10, 20, false, 0},
      {46, 40, 60, 100, 102, 108, 110, false, 106},
  };
  for (const Case& c : cases)
    EXPECT_EQ(map_axis(c.v, c.p, c.q, c.a, c.b, c.c, c.d, c.stretch), c.expected)
        << c.v << " in " << c.p << ".." << c.q;
}

}  // namespace
