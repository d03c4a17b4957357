/*
 * Checks how a skin's font string becomes a platform font and then text on a canvas. A string is
 * parsed into a FontDescription, a FontHandle turns that into a use of a shared entry in
 * FontCache, and measuring and drawing go through the handle. The cache is state common to these
 * tests, and the sharing test expects to find it empty, so handles must be released before a test
 * ends. Expected drawings are checked by their ink bounds or pixel by pixel against a second
 * surface.
 */
#include <base/gfx/FontHandle.h>
#include <base/gfx/TextDrawing.h>
#include <base/io/Log.h>
#include <base/io/Registry.h>

#include <gtest/gtest.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Fonts : public ::testing::Test {
 protected:
  halvane_testing::TempDevice device_;
};

// Drops the result of parse, so a string that stops early yields a partly filled description
// instead of a failure.
FontDescription parsed(const std::u16string& text, int32_t scale = 1) {
  FontDescription d(scale);
  d.parse(text.data(), text.data() + text.size());
  return d;
}

TEST_F(Fonts, SkinFontStringsFillTheDescriptionUpToTheFirstMissingNumber) {
  struct Case {
    std::u16string text;
    bool ok;
    int32_t size;
    uint8_t bold, italic, underline;
    std::u16string face;
  } cases[] = {
      {u"10 1 0 0 Arial", true, 10, 1, 0, 0, u"Arial"},
      {u"12 0 0 0", true, 12, 0, 0, 0, u""},
      {u"9 0 1 0   Face ", true, 9, 0, 1, 0, u"Face "},
      {u"11 0 0 7\tCourier New", true, 11, 0, 0, 1, u"Courier New"},
      {u"-3 -1 0 0 X", true, -3, 1, 0, 0, u"X"},
      {u"Arial 10", false, 0, 0, 0, 0, u"Tahoma"},
      {u"", false, 12, 0, 0, 0, u"Tahoma"},
      {u"   ", false, 12, 0, 0, 0, u"Tahoma"},
      {u"14 1", false, 14, 1, 0, 0, u"Tahoma"},
      {u"8 2 x 1 F", false, 8, 1, 0, 0, u"Tahoma"},
      {u"99999999999 1 1 1 F", false, 0, 0, 0, 0, u"Tahoma"},
  };
  // Values read before the failure stay: "8 2 x 1 F" gives size 8, stores bold 2 as 1, then stops
  // at x with the default face. A first number that is malformed or out of range leaves size 0,
  // while blank text keeps the default 12. Spaces before the face are skipped but those after it
  // are kept. The scale isn't part of the string and must survive parsing.
  for (const Case& c : cases) {
    FontDescription d(2);
    EXPECT_EQ(d.parse(c.text.data(), c.text.data() + c.text.size()), c.ok) << c.text.size();
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.scale, 2);
    EXPECT_EQ(d.bold, c.bold);
    EXPECT_EQ(d.italic, c.italic);
    EXPECT_EQ(d.underline, c.underline);
    EXPECT_TRUE(d.face == c.face);
  }
}

// Scale outranks size, so size 20 at scale 1 comes before size 8 at scale 2. Faces compare by code
// unit: "B" precedes its extension "Ba", and both precede the lower-case "a".
TEST_F(Fonts, DescriptionsOrderByScaleSizeFlagsThenFace) {
  // Each strictly before the next.
  const FontDescription order[] = {parsed(u"20 1 1 1 Z", 1), parsed(u"8 0 0 0 A", 2),  parsed(u"9 0 0 0 A", 2),
                                   parsed(u"9 0 0 1 A", 2),  parsed(u"9 0 1 0 A", 2),  parsed(u"9 1 0 0 A", 2),
                                   parsed(u"9 1 0 0 B", 2),  parsed(u"9 1 0 0 Ba", 2), parsed(u"9 1 0 0 a", 2)};
  // Only neighbours are compared, in both directions, and each of those entries against itself,
  // because a strict order must never put an item before itself.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_TRUE(order[i].less(order[i + 1])) << i;
    EXPECT_FALSE(order[i + 1].less(order[i])) << i;
    EXPECT_FALSE(order[i].less(order[i])) << i;
  }
}

// Reads the attributes back from the platform font itself. The handle must hold an entry, since
// rep() is dereferenced unchecked.
LOGFONTW logfont_of(const FontHandle& h) {
  LOGFONTW f{};
  EXPECT_EQ(GetObjectW(h.rep()->font(), sizeof f, &f), static_cast<int>(sizeof f));
  return f;
}

TEST_F(Fonts, PlatformFontsAreMadeFor96DotsPerInchAtTheSkinScale) {
  // Columns are the size in points, then the height at scale 1 and at scale 2. Size 8 gives 8 * 96
  // / 72 = 10.67, cut to 10, and at scale 2 gives 21.33, cut to 21. The scale therefore applies
  // before the fraction is dropped; doubling the finished height would give 20. Negative heights
  // ask the platform for character height instead of cell height.
  const int32_t table[][3] = {{8, -10, -21},  {9, -12, -24},  {10, -13, -26},
                              {11, -14, -29}, {12, -16, -32}, {16, -21, -42}};
  for (const auto& row : table) {
    FontDescription d(1);
    d.size = row[0];
    EXPECT_EQ(logfont_of(FontHandle(d)).lfHeight, row[1]) << row[0];
    d.scale = 2;
    EXPECT_EQ(logfont_of(FontHandle(d)).lfHeight, row[2]) << row[0];
  }
  // The platform's face field holds 32 code units including the terminator, so 31 characters of
  // the name remain.
  const LOGFONTW f = logfont_of(FontHandle(parsed(u"10 1 1 1 A face name longer than thirty-one characters")));
  EXPECT_EQ(f.lfWeight, FW_BOLD);
  EXPECT_EQ(f.lfItalic, 1);
  EXPECT_EQ(f.lfUnderline, 1);
  EXPECT_EQ(f.lfCharSet, DEFAULT_CHARSET);
  EXPECT_TRUE(std::u16string(f.lfFaceName) == u"A face name longer than thirty-");
  EXPECT_EQ(logfont_of(FontHandle(parsed(u"10 0 0 0 X"))).lfWeight, FW_NORMAL);

  FontDescription huge(2);
  // The product is far beyond 32 bits; the height must stop at the lowest value instead of
  // wrapping round.
  huge.size = INT32_MAX;
  EXPECT_EQ(font_height(huge), INT32_MIN);
}

// A font enlarged with a picture scaled between the skin's scales: the height follows the ratio
// (truncated as the skin's heights are), equal ratios share one font, and no font stays none.
TEST_F(Fonts, ScaledFontsFollowTheRatioOfTheirPicture) {
  const struct {
    int32_t size, scale, numerator, denominator;
    LONG height;
  } cases[] = {
      {7, 1, 22, 16, -12},  // a small gauge's label at 131 dots per inch: 9 pixels x 22 / 16
      {7, 1, 44, 32, -12}, {9, 1, 44, 32, -16}, {8, 2, 3, 2, -32}, {8, 1, 1, 1, -10}, {8, 1, 1, 2, -5},
  };
  // The fraction is dropped once, after the ratio: size 8 at scale 2 is 21.33, and times 3 / 2
  // gives 32. Cutting to 21 first would give 31.
  for (const auto& c : cases) {
    FontDescription d(c.scale);
    d.size = c.size;
    const FontHandle font(d);
    const FontHandle scaled = font.scaled(c.numerator, c.denominator);
    ASSERT_NE(scaled.rep(), nullptr);
    EXPECT_EQ(logfont_of(scaled).lfHeight, c.height) << c.size << " x " << c.numerator << "/" << c.denominator;
    EXPECT_EQ(logfont_of(scaled).lfWeight, logfont_of(font).lfWeight);
  }
  FontDescription d(1);
  d.size = 7;
  const FontHandle font(d);
  // Both temporaries live until the comparison ends, so equal pointers show one shared entry: 22 /
  // 16 and 11 / 8 are the same ratio. A ratio of 5 / 5 is no scaling at all and gives back the
  // original entry.
  EXPECT_EQ(font.scaled(22, 16).rep(), font.scaled(11, 8).rep());
  EXPECT_EQ(font.scaled(5, 5).rep(), font.rep());
  EXPECT_EQ(FontHandle().scaled(22, 16).rep(), nullptr);
  // Out-of-range ratios are held to the bounds instead of reaching the platform.
  EXPECT_EQ(logfont_of(font.scaled(0, -3)).lfHeight, logfont_of(font).lfHeight);
}

TEST_F(Fonts, HandlesShareOneFontPerDescriptionUntilTheLastGoes) {
  // Fails if an earlier test in this process left a handle alive.
  EXPECT_EQ(FontCache::size(), 0u);
  {
    FontHandle none;
    EXPECT_EQ(none.rep(), nullptr);
    FontHandle a(parsed(u"10 1 0 0 Arial")), b(parsed(u"10 1 0 0 Arial")), c(parsed(u"10 1 0 0 Arial", 2));
    EXPECT_EQ(a.rep(), b.rep());
    EXPECT_NE(a.rep(), c.rep());
    EXPECT_EQ(FontCache::size(), 2u);
    // The raw platform handles are kept without taking a use, to probe later whether the font
    // still exists: GetObjectW returns 0 for a deleted one.
    const HFONT shared = a.rep()->font(), other = c.rep()->font();
    LOGFONTW f{};

    // Assigning a handle to itself, or to another with the same entry, must leave the count
    // unchanged. A use released too often would delete the font while b needs it; a use too many
    // would keep it alive after the copy goes.
    a.assign(a);
    a.assign(b);
    a = a;
    a.reset();
    EXPECT_EQ(a.rep(), nullptr);
    EXPECT_NE(GetObjectW(shared, sizeof f, &f), 0) << "b still uses it";
    {
      FontHandle copy(b);
      b.reset();
      EXPECT_NE(GetObjectW(shared, sizeof f, &f), 0) << "the copy still uses it";
    }
    EXPECT_EQ(GetObjectW(shared, sizeof f, &f), 0) << "deleted with its last use";
    EXPECT_EQ(FontCache::size(), 1u);

    // b is empty by now, so this only adds a use. When c then lets go, b alone keeps the font.
    b = c;  // takes a use of c's entry
    c = none;
    EXPECT_NE(GetObjectW(other, sizeof f, &f), 0);
    b.assign(none);
    EXPECT_EQ(GetObjectW(other, sizeof f, &f), 0);
    EXPECT_EQ(FontCache::size(), 0u);
    // A description whose entry has gone can be used again and gets a new entry.
    FontHandle again(parsed(u"10 1 0 0 Arial"));
    EXPECT_EQ(FontCache::size(), 1u);
  }
  EXPECT_EQ(FontCache::size(), 0u);
}

TEST_F(Fonts, EachPlatformFontIsLoggedOnceWhenItIsMade) {
  // The log is written beside the program under its full name plus ".txt", so the module path must
  // be set before logging begins.
  halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
  device_.write_file("\\Program Files\\Halvane\\Halvane.exe", "");
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1));
  {
    // Two handles with equal descriptions share one font, so a single line is expected.
    FontHandle a(parsed(u"10 1 0 0 Arial", 2)), b(parsed(u"10 1 0 0 Arial", 2));
    // Flushed so that the line is in the file when it is read below.
    get_log().flush();
  }
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0));
  get_log();
  halvane_testing::set_module_path(u"");
  // The file is little-endian UTF-16: a byte order mark, then a zero byte after each ASCII
  // character. The height -26 is size 10 at scale 2: 10 * 2 * 96 / 72 = 26.67, cut.
  std::string expected = "\xFF\xFE";
  for (char c : std::string("dpiy=96 log_font.lfHeight=-26}\n")) expected += std::string{c, '\0'};
  EXPECT_EQ(device_.read_file("\\Program Files\\Halvane\\Halvane.exe.txt"), expected);
}

TEST_F(Fonts, MeasuringGivesTheLinesOfTheText) {
  FontHandle font(parsed(u"12 0 0 0 Tahoma"));
  const Point x = font.measure(u"x");
  EXPECT_GT(x.x, 0);
  EXPECT_GT(x.y, 12);
  // Empty text has no width but is still one line high.
  const Point empty = font.measure(u"");
  EXPECT_EQ(empty.x, 0);
  EXPECT_EQ(empty.y, x.y);
  // The width is that of the longest line, and the heights of the lines add up.
  const Point two = font.measure(u"a longer line\nb");
  EXPECT_EQ(two.x, font.measure(u"a longer line").x);
  EXPECT_EQ(two.y, 2 * x.y);
  EXPECT_GT(font.measure(u"&").x, 0) << "an ampersand is a character";
  // Without a font both sides are zero, unlike empty text in a real font.
  EXPECT_EQ(FontHandle().measure(u"text").x, 0);
  EXPECT_EQ(FontHandle().measure(u"text").y, 0);
}

// A white 32-bit surface with a memory DC and a canvas over it.
class Surface {
 public:
  Surface(int width, int height)
      : target_(width, height), canvas_(std::make_unique<Canvas>(target_.dc(), Point{0, 0}, Point{width, height})) {}
  // The canvas draws through the target's DC, so it goes first.
  ~Surface() { canvas_.reset(); }
  void clear() { target_.fill(0xFFFFFF); }
  HDC dc() const { return target_.dc(); }
  CanvasHolder& canvas() { return canvas_; }
  std::vector<uint32_t> pixels() const {
    return std::vector<uint32_t>(target_.pixels(), target_.pixels() + target_.width() * target_.height());
  }
  // Bounds of everything not white: left, top, right, bottom (exclusive); empty as all zero.
  RECT ink() const { return target_.ink(); }

 private:
  // Must stay declared before canvas_, whose initialiser takes the DC from it.
  halvane_testing::DibTarget target_;
  CanvasHolder canvas_;
};

TEST_F(Fonts, TextIsAlignedByIndexInsideItsBox) {
  FontHandle font(parsed(u"12 1 0 0 Tahoma"));
  const std::u16string text = u"Aligned & drawn";
  const Point size = font.measure(text);
  const Point position{6, 4}, box{180, 50};
  Surface s(200, 60);
  for (int h = 0; h < 3; ++h)
    for (int v = 0; v < 3; ++v) {
      s.clear();
      // The colour is black with alpha 0 and still has to leave ink, so alpha plays no part in
      // drawing text.
      font.draw_text(s.canvas(), Color{0, 0, 0, 0}, text, position, box, h, v);
      // Index 0 is the near edge, 1 the centre and 2 the far edge. A text 100 wide in this box
      // would start at 6, at 6 + 40 = 46 or at 6 + 80 = 86.
      const int x = position.x + (h == 0 ? 0 : h == 1 ? (box.x - size.x) / 2 : box.x - size.x);
      const int y = position.y + (v == 0 ? 0 : v == 1 ? (box.y - size.y) / 2 : box.y - size.y);
      const RECT ink = s.ink();
      SCOPED_TRACE(testing::Message() << "alignment " << h << "," << v);
      // Glyphs may start or end a little inside their measured width, hence the two pixels of
      // play. Vertically the ink only has to stay within the measured height.
      EXPECT_GE(ink.left, x);
      EXPECT_LE(ink.left, x + 2);
      EXPECT_LE(ink.right, x + size.x);
      EXPECT_GE(ink.right, x + size.x - 2);
      EXPECT_GE(ink.top, y);
      EXPECT_LE(ink.bottom, y + size.y);
    }
}

TEST_F(Fonts, DrawingLeavesTheDeviceContextAsItWas) {
  Surface s(100, 30);
  // Values unlike those the drawing needs, so a setting that isn't restored shows up.
  SetTextColor(s.dc(), RGB(1, 2, 3));
  SetBkMode(s.dc(), OPAQUE);
  SetBkColor(s.dc(), RGB(0, 0, 255));
  const HGDIOBJ before = GetCurrentObject(s.dc(), OBJ_FONT);
  FontHandle font(parsed(u"10 0 0 0"));
  font.draw_text(s.canvas(), Color{200, 0, 0, 255}, u"&", Point{0, 0}, Point{100, 30}, 0, 0);
  EXPECT_EQ(GetTextColor(s.dc()), RGB(1, 2, 3));
  EXPECT_EQ(GetBkMode(s.dc()), OPAQUE);
  EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_FONT), before);
  EXPECT_EQ(before, GetStockObject(SYSTEM_FONT));
  // Transparent while drawing (no blue), in the colour's red, and the ampersand is shown.
  const RECT ink = s.ink();
  EXPECT_GT(ink.right, ink.left);
  // Red ink on white lowers green and blue equally, even at smoothed edges. The blue background
  // set above would make blue exceed green.
  for (uint32_t p : s.pixels()) {
    ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "no blue background";
    ASSERT_GE((p >> 16) & 0xFF, (p >> 8) & 0xFF) << "red ink";
  }
}

TEST(Ellipsis, TheCutIsTheLongestPrefixThatLeavesRoomAndKeepsPairsWhole) {
  // Every code unit is 5 wide; a prefix that ends in half a pair must never be measured.
  auto width_of = [](std::u16string_view s) {
    EXPECT_FALSE(!s.empty() && s.back() >= 0xD800 && s.back() < 0xDC00) << "measured half a pair";
    return static_cast<int>(s.size()) * 5;
  };
  struct Case {
    std::u16string text;
    int box;
    size_t cut;
  } cases[] = {
      {u"abcdef", 20, 2},  // 10 + 5 < 20, 15 + 5 is not
      {u"abcdef", 21, 3},
      {u"abcdef", 0, 0},  // not even the ellipsis fits: it is drawn alone
      {u"abcdef", 5, 0},
      {u"a\U0001F600b", 16, 1},  // "a" + half the pair would fit: the pair stays whole
      {u"a\U0001F600b", 21, 3},
      {u"\U0001F600\U0001F600\U0001F600", 26, 4},
      {u"\U0001F600\U0001F600\U0001F600", 25, 2},
  };
  // The cut is the largest n with n * 5 + 5 < box, strictly. For three pairs, a box of 26 allows
  // four units (25 < 26), while a box of 25 falls back to two, as three would split a pair.
  for (const Case& c : cases) EXPECT_EQ(ellipsis_cut(c.text, c.box, 5, width_of), c.cut) << c.box;
}

TEST_F(Fonts, TextsTooWideForTheBoxEndInAnEllipsis) {
  FontHandle font(parsed(u"10 0 0 0 Tahoma"));
  Surface a(200, 30), b(200, 30);
  // Measures on one line, since GetTextExtentPoint32W doesn't break at a newline. The old font is
  // selected back before the DC is released.
  auto single = [&](const std::u16string& t) {
    SIZE s{};
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font.rep()->font());
    GetTextExtentPoint32W(screen, t.c_str(), static_cast<int>(t.size()), &s);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return static_cast<int>(s.cx);
  };
  for (const std::u16string text : {u"Halvane launcher", u"\U0001F600\U0001F600\U0001F600\U0001F600", u"two\nlines"}) {
    const int full = single(text);
    const int e = single(u"\u2026");
    // The widths cover an exact fit, which isn't cut, the first width that needs a cut, and two at
    // which only the ellipsis remains.
    for (int box : {full, full - 1, e, 0}) {
      // The expected text, found the slow way: whole characters while they leave room.
      std::u16string expected = text;
      if (full > box) {
        size_t keep = 0;
        for (size_t n = 1; n <= text.size(); ++n) {
          // If the next unit is the second half of a pair, this prefix ends inside it and is
          // skipped.
          if (n < text.size() && text[n] >= 0xDC00 && text[n] < 0xE000) continue;
          if (single(text.substr(0, n)) + e < box) keep = n;
        }
        expected = text.substr(0, keep) + u"\u2026";
        // When only the ellipsis is left it may be wider than the box, so e + 1 is the bound
        // there.
        EXPECT_LT(single(expected), std::max(box, e + 1));
      }
      a.clear();
      b.clear();
      font.draw_text_ellipsis(a.canvas(), Color{}, text, Point{3, 2}, Point{box, 24}, 0, 1);
      font.draw_text(b.canvas(), Color{}, expected, Point{3, 2}, Point{box, 24}, 0, 1);
      EXPECT_EQ(a.pixels(), b.pixels()) << "box " << box << " of " << full;
      // Even an ellipsis wider than its box must not leave ink beyond the box's right edge.
      EXPECT_LE(a.ink().right, 3 + box);
    }
  }
}

}  // namespace
