// The contact sheet tool: its description reader, where it places shots and labels, the sheet
// it draws from PNG files, and how it finds the menu bar's buttons in a shot.
#include "ContactSheet.h"
#include "Refusal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

using namespace contactsheet;
namespace fs = std::filesystem;

// A folder of its own under the host's temporary folder, removed afterwards.
class TempFolder {
 public:
  // The random number keeps test runs at the same time out of each other's folder. A folder that
  // cannot be created throws, which fails the test before it uses any path.
  TempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("contactsheet_test_" + std::to_string(random()));
    fs::create_directories(path_);
  }
  // The overload with an error code is used because a destructor must not throw; a folder that
  // cannot be removed is left behind.
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Only joins the path; the file need not exist, which the tests for missing files rely on.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

TEST(ContactSheetDescription, ReadsColumnsRowsAndShots) {
  // The text mixes in what the reader must skip or trim: a comment, an empty line and a carriage
  // return after "Today". The label holds spaces and letters outside ASCII, and "-" is kept as a
  // shot like any other.
  Description d;
  ASSERT_EQ(tools::refusal([&] {
              d = parse_description(
                  "# made by hand\ncolumn Main form\ncolumn Today\r\n\nrow Pocket PC · Aurora · Français\nshot "
                  "a.png\nshot -\n");
            }),
            "");
  EXPECT_EQ(d.columns, (std::vector<std::string>{"Main form", "Today"}));
  ASSERT_EQ(d.rows.size(), 1u);
  EXPECT_EQ(d.rows[0].label, "Pocket PC · Aurora · Français");
  EXPECT_EQ(d.rows[0].shots, (std::vector<std::string>{"a.png", "-"}));
}

TEST(ContactSheetDescription, RefusesMalformedDescriptionsNamingTheLine) {
  std::string many_columns, many_rows = "column a\n";
  // Both loops run with <=, so each text goes one past its limit: 17 columns where 16 are allowed,
  // and 513 rows.
  for (int i = 0; i <= kMaxColumns; ++i) many_columns += "column c\n";
  for (int i = 0; i <= kMaxRows; ++i) many_rows += "row r\nshot -\n";
  // Each error is a fragment to be found in the message, not the whole of it. The text with a zero
  // byte is given its length, 11, because a string built from the literal alone would end at that
  // byte.
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "no row"},
      {"no shot for a column", "column a\ncolumn b\nrow r\nshot x.png\n", "line 4: the last row has fewer shots"},
      {"short row then another", "column a\nrow r\nrow s\nshot -\n", "line 3: the row before has fewer shots"},
      {"too many shots", "column a\nrow r\nshot -\nshot -\n", "line 4: more shots than columns"},
      {"shot before a row", "column a\nshot -\n", "line 2: a shot before any row"},
      {"row before a column", "row r\n", "line 1: a row before any column"},
      {"column after a row", "column a\nrow r\nshot -\ncolumn b\n", "line 4: a column after the first row"},
      {"shot without a file", "column a\nrow r\nshot\n", "line 3: a shot without a file"},
      {"unknown statement", "column a\npicture x\n", "line 2: unknown statement 'picture'"},
      {"zero byte", std::string("column a\0b\n", 11), "line 1: the line holds a zero byte"},
      {"long line", "column " + std::string(kMaxLineBytes, 'x') + "\n", "line 1: the line is longer"},
      {"too many columns", many_columns, "line 17: more than 16 columns"},
      {"too many rows", many_rows, "more than 512 rows"},
      {"too large", std::string(kMaxDescriptionBytes + 1, '#'), "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    // A description accepted by mistake gives an empty error, in which no fragment is found, so it
    // fails the check below as well.
    const std::string error = tools::refusal([&] { parse_description(c.text); });
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

// Rectangles are half-open, so ones that merely touch do not overlap: x 0 with width 10 and x 10
// with width 5 share no pixel.
bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
// Reaching the right or bottom edge exactly still counts as inside.
bool inside(const Rect& r, int width, int height) {
  return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && r.x + r.width <= width && r.y + r.height <= height;
}

TEST(ContactSheetLayout, PlacesEveryShotApartReducingWideOnesAndSayingSo) {
  // A size of 0 x 0 stands for a shot that was not reached.
  const ShotSize ppc{240, 320}, vga{480, 640}, sp{176, 220}, none{0, 0};
  // The expected reduction is the width divided by the limit, rounded up: 480 gives 2, and one
  // pixel more than twice the limit gives 3. A missing shot counts as 1, so a row's label speaks
  // only of the shots it has.
  const struct {
    const char* what;
    std::vector<std::vector<ShotSize>> sizes;
    std::vector<std::vector<int>> reductions;
    std::vector<std::string> labels;
  } cases[] = {
      {"one screen", {{ppc, ppc, ppc}}, {{1, 1, 1}}, {"r0"}},
      {"VGA halved and labelled",
       {{vga, vga, vga}, {ppc, ppc, ppc}},
       {{2, 2, 2}, {1, 1, 1}},
       {"r0 (shown at 1/2 size)", "r1"}},
      {"screens of every kind",
       {{sp, sp, sp}, {vga, none, vga}, {ppc, ppc, none}},
       {{1, 1, 1}, {2, 1, 2}, {1, 1, 1}},
       {"r0", "r1 (shown at 1/2 size)", "r2"}},
      {"a row with nothing reached", {{none, none, none}, {sp, sp, sp}}, {{1, 1, 1}, {1, 1, 1}}, {"r0", "r1"}},
      {"wider than twice the limit",
       {{{kMaxShownWidth * 2 + 1, 100}, ppc, ppc}},
       {{3, 1, 1}},
       {"r0 (shown at 1/3 size)"}},
  };
  for (const auto& c : cases) {
    Description d;
    d.columns = {"Main", "Today", "About"};
    // The sizes are passed to lay_out directly, so "x" need not name a real file.
    for (size_t r = 0; r < c.sizes.size(); ++r) d.rows.push_back({"r" + std::to_string(r), {"x", "x", "x"}});
    Layout layout;
    ASSERT_EQ(tools::refusal([&] { layout = lay_out(d, c.sizes); }), "") << c.what;
    ASSERT_EQ(layout.rows.size(), c.sizes.size()) << c.what;
    // Gathers headings, row labels and cells in one list, so that the check at the end compares
    // every box on the sheet with every other.
    std::vector<Rect> placed(layout.headings.begin(), layout.headings.end());
    for (size_t r = 0; r < layout.rows.size(); ++r) {
      const RowPlace& row = layout.rows[r];
      EXPECT_EQ(row.label, c.labels[r]) << c.what;
      placed.push_back(row.label_rect);
      for (size_t col = 0; col < row.cells.size(); ++col) {
        const CellPlace& cell = row.cells[col];
        const ShotSize size = c.sizes[r][col];
        EXPECT_EQ(cell.missing, size.width == 0) << c.what;
        EXPECT_EQ(cell.reduce, c.reductions[r][col]) << c.what << " row " << r << " column " << col;
        if (!cell.missing) {
          // Whole-number division, as a shot whose width is no multiple of the reduction loses the
          // remainder.
          EXPECT_EQ(cell.rect.width, size.width / cell.reduce) << c.what;
          EXPECT_EQ(cell.rect.height, size.height / cell.reduce) << c.what;
          EXPECT_LE(cell.rect.width, kMaxShownWidth) << c.what;
        } else {
          // A missing shot still takes up space, so that there is somewhere to draw its mark.
          EXPECT_GT(cell.rect.width, 0) << c.what;
          EXPECT_GT(cell.rect.height, 0) << c.what;
        }
        // A column's cells line up under its heading; a row's cells lie below its label.
        EXPECT_EQ(cell.rect.x, layout.headings[col].x) << c.what;
        EXPECT_LE(cell.rect.width, layout.headings[col].width) << c.what;
        EXPECT_GE(cell.rect.y, row.label_rect.y + row.label_rect.height) << c.what;
        placed.push_back(cell.rect);
      }
    }
    // With room for the frame drawn around each shot.
    for (size_t i = 0; i < placed.size(); ++i) {
      // One pixel is added on each side: a box at 10 with width 5 grows to cover 9 to 15, so its
      // neighbour may start at 16 at the earliest. Growing one box of a pair is enough to demand a
      // clear pixel between the two.
      const Rect grown{placed[i].x - 1, placed[i].y - 1, placed[i].width + 2, placed[i].height + 2};
      EXPECT_TRUE(inside(grown, layout.width, layout.height)) << c.what << " item " << i;
      for (size_t j = i + 1; j < placed.size(); ++j)
        EXPECT_FALSE(overlap(grown, placed[j])) << c.what << " " << i << "/" << j;
    }
  }
}

TEST(ContactSheetLayout, RefusesShotsThatAreNoScreenAndSheetsTooLarge) {
  Description d;
  d.columns = {"a"};
  d.rows = {{"r", {"x"}}};
  // One side past the limit, a negative side, and a single zero side. The last two differ from 0 x
  // 0, which is accepted as a missing shot.
  for (ShotSize size : {ShotSize{kMaxShotSide + 1, 10}, ShotSize{10, kMaxShotSide + 1}, ShotSize{-5, 10},
                        ShotSize{0, 10}, ShotSize{10, 0}}) {
    const std::string error = tools::refusal([&] { lay_out(d, {{size}}); });
    EXPECT_NE(error.find("is no screen"), std::string::npos) << size.width << " x " << size.height << ": " << error;
  }
  // The largest description of the largest shots.
  Description big;
  for (int c = 0; c < kMaxColumns; ++c) big.columns.push_back("c");
  std::vector<std::vector<ShotSize>> sizes;
  for (int r = 0; r < kMaxRows; ++r) {
    big.rows.push_back({"r", std::vector<std::string>(kMaxColumns, "x")});
    // Each shot is within the limits by itself, and no wider than is shown in full, so the refusal
    // has to come from the size of the whole sheet.
    sizes.emplace_back(kMaxColumns, ShotSize{kMaxShownWidth, kMaxShotSide});
  }
  const std::string error = tools::refusal([&] { lay_out(big, sizes); });
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// A shot of `width` x `height` whose pixels follow `colour_at`.
template <typename F>
SheetImage picture(int width, int height, F colour_at) {
  SheetImage image(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.set(x, y, colour_at(x, y));
  return image;
}

TEST(ContactSheetImage, PngFilesReadBackAsWrittenWithAndWithoutAPalette) {
  TempFolder folder;
  // Two colours, which fit a palette; the picture after it gives each of its 1,200 pixels a colour
  // of its own, more than the 256 entries a PNG palette can have.
  const SheetImage few = picture(31, 17, [](int x, int y) { return (x + y) % 3 == 0 ? 0x102030u : 0xF0E0D0u; });
  const SheetImage many = picture(
      40, 30, [](int x, int y) { return static_cast<uint32_t>((x * 5) << 16 | (y * 7) << 8 | ((x * y) & 0xFF)); });
  for (const SheetImage* image : {&few, &many}) {
    // Both rounds use the same name, so the second also shows that writing replaces an older file.
    const std::string path = folder.file("p.png");
    ASSERT_EQ(tools::refusal([&] { image->write_png(path); }), "");
    SheetImage back;
    ASSERT_EQ(tools::refusal([&] { back = SheetImage::read_png(path); }), "");
    ASSERT_EQ(back.width(), image->width());
    ASSERT_EQ(back.height(), image->height());
    // Counts the differing pixels instead of checking each one, so a broken picture gives one
    // failure and not hundreds.
    int wrong = 0;
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x) wrong += back.at(x, y) != image->at(x, y);
    EXPECT_EQ(wrong, 0) << image->width();
  }
  // Not a PNG, and none at all: errors, not pictures.
  EXPECT_NE(tools::refusal([&] { SheetImage::read_png(folder.file("none.png")); }), "");
  {
    std::FILE* file = std::fopen(folder.file("text.png").c_str(), "wb");
    std::fputs("not a picture", file);
    std::fclose(file);
  }
  EXPECT_NE(tools::refusal([&] { SheetImage::read_png(folder.file("text.png")); }), "");
  // One pixel too wide for a shot. Writing it succeeds, as the limit on the sides is applied when
  // a file is read.
  const SheetImage huge(kMaxShotSide + 1, 1, 0);
  ASSERT_EQ(tools::refusal([&] { huge.write_png(folder.file("huge.png")); }), "");
  const std::string error = tools::refusal([&] { SheetImage::read_png(folder.file("huge.png")); });
  EXPECT_NE(error.find("no device screen"), std::string::npos) << error;
}

TEST(ContactSheetImage, TheSheetShowsEachShotWhereTheLayoutPutsItHalvingWideOnes) {
  TempFolder folder;
  // A 240-wide shot of stripes, and a 480-wide one whose 2 x 2 blocks average to known greys.
  const SheetImage narrow = picture(240, 320, [](int x, int y) {
    // The column stripes win where they cross the row stripes. With periods of 7 and 5, a cell
    // drawn a pixel out of place does not match.
    return x % 7 == 0 ? 0xC03020u : y % 5 == 0 ? 0x2040A0u : 0xF8F8F0u;
  });
  // A checkerboard, so each 2 x 2 block holds two black and two coloured pixels. The averages are
  // half of each channel: 40 becomes 20, A0 becomes 50 and FE becomes 7F, the 0x20507F expected
  // below. Even channel values leave nothing to round.
  const SheetImage wide = picture(480, 640, [](int x, int y) { return (x + y) % 2 == 0 ? 0x000000u : 0x40A0FEu; });
  ASSERT_EQ(tools::refusal([&] { narrow.write_png(folder.file("narrow.png")); }), "");
  ASSERT_EQ(tools::refusal([&] { wide.write_png(folder.file("wide.png")); }), "");
  Description d;
  d.columns = {"Main", "Today"};
  d.rows = {{"small", {folder.file("narrow.png"), "-"}},
            {"large", {folder.file("wide.png"), folder.file("narrow.png")}}};
  LabelFont headings, labels;
  ASSERT_EQ(tools::refusal([&] { headings.open(14, true); }), "");
  ASSERT_EQ(tools::refusal([&] { labels.open(12, false); }), "");
  SheetImage sheet;
  ASSERT_EQ(tools::refusal([&] { sheet = make_sheet(d, headings, labels); }), "");

  Layout layout;
  // make_sheet returns only the picture, so the layout is worked out again from the same
  // description, with the sizes written by hand and 0 x 0 for the "-".
  ASSERT_EQ(tools::refusal([&] { layout = lay_out(d, {{{240, 320}, {0, 0}}, {{480, 640}, {240, 320}}}); }), "");
  ASSERT_EQ(sheet.width(), layout.width);
  ASSERT_EQ(sheet.height(), layout.height);
  // Counts the pixels of a cell that differ from what is expected; the function passed in gets
  // coordinates relative to the cell, not to the sheet.
  auto wrong_in = [&](const Rect& cell, auto expected) {
    int wrong = 0;
    for (int y = 0; y < cell.height; ++y)
      for (int x = 0; x < cell.width; ++x) wrong += sheet.at(cell.x + x, cell.y + y) != expected(x, y);
    return wrong;
  };
  EXPECT_EQ(wrong_in(layout.rows[0].cells[0].rect, [&](int x, int y) { return narrow.at(x, y); }), 0);
  EXPECT_EQ(wrong_in(layout.rows[1].cells[1].rect, [&](int x, int y) { return narrow.at(x, y); }), 0);
  EXPECT_EQ(wrong_in(layout.rows[1].cells[0].rect, [](int, int) { return 0x20507Fu; }), 0);
  // The shot that was not reached is marked, not blank.
  const Rect missing = layout.rows[0].cells[1].rect;
  // Looks at the middle of the top edge for the frame, and a third of the way down for the fill.
  EXPECT_EQ(sheet.at(missing.x + missing.width / 2, missing.y), kMissingInk);
  EXPECT_EQ(sheet.at(missing.x + missing.width / 2, missing.y + missing.height / 3), kMissingFill);
  // Each label is written inside its own box only.
  int label_ink = 0;
  const Rect label = layout.rows[1].label_rect;
  for (int y = label.y; y < label.y + label.height; ++y)
    for (int x = label.x; x < label.x + label.width; ++x) label_ink += sheet.at(x, y) != kPaper;
  EXPECT_GT(label_ink, 0);
  // A missing file ends the sheet with its name.
  d.rows[0].shots[1] = folder.file("gone.png");
  const std::string error = tools::refusal([&] { make_sheet(d, headings, labels); });
  EXPECT_NE(error.find("gone.png"), std::string::npos) << error;
}

TEST(ContactSheetFont, TextStaysInsideItsBoxWhateverItsBytes) {
  LabelFont font;
  ASSERT_EQ(tools::refusal([&] { font.open(12, false); }), "");
  // Leaves a margin of 10 pixels on all four sides of the 60 x 32 image, so ink that strays in any
  // direction is seen.
  const Rect box{10, 10, 40, 12};
  // One text with more than the box can hold, one of malformed UTF-8 with its length given as 5,
  // and one of wide letters. Each must still leave some ink inside the box.
  for (const std::string& text :
       {std::string("Pocket PC 480x640 · Aurora · Français (shown at 1/2 size)"), std::string("\xFF\xC3(\xE2\x82", 5),
        std::string("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")}) {
    SheetImage image(60, 32, kPaper);
    font.draw(image, box, text, kInk);
    int inside_ink = 0, outside_ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const bool in = x >= box.x && y >= box.y && x < box.x + box.width && y < box.y + box.height;
        (in ? inside_ink : outside_ink) += image.at(x, y) != kPaper;
      }
    EXPECT_GT(inside_ink, 0) << text;
    EXPECT_EQ(outside_ink, 0) << text;
  }
}

TEST(ContactSheetFont, Utf8DecodesOnlyWellFormedSequences) {
  // A malformed sequence gives one U+FFFD for each byte that cannot be used, so four bytes beyond
  // Unicode give four. E2 80 94 decodes to 2014, while ED A0 80 would be D800 and F4 90 80 80
  // would be 110000. Some literals are split because a hex escape would otherwise take the "a" or
  // "b" after it as another digit.
  const struct {
    std::string bytes;
    std::u32string code_points;
  } cases[] = {
      {"Fran\xC3\xA7"
       "ais",
       U"Français"},
      {"\xE2\x80\x94\xF0\x9F\x98\x80", U"\u2014\U0001F600"},
      {"\xC3", U"\uFFFD"},                                // cut short
      {"\xC0\x80", U"\uFFFD\uFFFD"},                      // overlong zero
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond Unicode
      {"a\x80"
       "b\xFF",
       U"a\uFFFDb\uFFFD"},  // stray bytes
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8(c.bytes), c.code_points);
}

// A Pocket PC screen drawn by hand: the form above, the bar's rule, and the bar with button
// texts as blocks of ink.
SheetImage screen_with_bar(const std::vector<std::pair<int, int>>& inked, int bar_height) {
  constexpr uint32_t kForm = 0xF0F0F0, kRule = 0x000000, kFace = 0xC8C8C8;
  SheetImage shot(240, 320, kForm);
  // With a bar 26 high the rule lies on row 293 and the bar covers rows 294 to 319.
  shot.fill(Rect{0, 320 - bar_height - 1, 240, 1}, kRule);
  shot.fill(Rect{0, 320 - bar_height, 240, bar_height}, kFace);
  // Both ends of a pair are inked, hence the + 1: {4, 40} is 37 pixels wide. The blocks are 6
  // high, on rows 304 to 309 for a bar of 26.
  for (auto [from, to] : inked) shot.fill(Rect{from, 320 - bar_height / 2 - 3, to - from + 1, 6}, 0x101010);
  return shot;
}

TEST(ContactSheetBar, FindsTheMenuBarButtonsTakingWordGapsAsPartOfAButton) {
  // The clear 3 pixels from 21 to 23 stay within one button, while the 9 from 21 to 29 part two. A
  // middle is the mean of the first and last inked column, rounded down: 4 and 40 give 22, and 60
  // and 61 give 60.
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> inked;
    std::vector<int> middles;
  } cases[] = {
      {"two buttons", {{4, 40}, {52, 90}}, {22, 71}},
      {"two words, then a button", {{4, 20}, {24, 40}, {52, 90}}, {22, 71}},
      {"three buttons", {{4, 20}, {30, 40}, {60, 61}}, {12, 35, 60}},
      {"no text", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<int> middles;
    int bar = 0;
    // A bar without any text is still found; it just yields no middles.
    ASSERT_TRUE(find_bar_buttons(screen_with_bar(c.inked, 26), 7, middles, bar)) << c.what;
    EXPECT_EQ(middles, c.middles) << c.what;
    // The bar is reported by its middle row, 307 for a bar 26 high.
    EXPECT_EQ(bar, 320 - 13) << c.what;
  }
  // A screen of one colour, and one whose "bar" is half the screen, have no menu bar.
  std::vector<int> middles;
  int bar = 0;
  EXPECT_FALSE(find_bar_buttons(SheetImage(240, 320, 0xFFFFFF), 7, middles, bar));
  // The rule and the button text are both there, so only the height of 160 can rule this bar out.
  EXPECT_FALSE(find_bar_buttons(screen_with_bar({{4, 40}}, 160), 7, middles, bar));
}

}  // namespace
