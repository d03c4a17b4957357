// The icon catalogue over the shipped sheets: every cell by name at each size, where it sits,
// and what a missing or short sheet leaves.
#include <launcher/Applets.h>
#include <launcher/IconCatalogue.h>

#include <base/gfx/PictureCache.h>

#include "IconFixture.h"
#include "IconSheet.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

using namespace icon_test;
using halvane_testing::DibTarget;

namespace {

class IconCatalogueTest : public IconFixture {};

TEST_F(IconCatalogueTest, TableNamesEveryIdAtEachSizeInOrder) {
  const std::span<const IconCatalogue::Entry> rows = IconCatalogue::entries(IconCatalogue::Table::kProgram);
  const size_t count = rows.size();
  ASSERT_EQ(count, 51u);
  const char16_t* indicators[] = {u"RAM", u"ROM", u"Storage", u"Backlight", u"Battery"};
  const char16_t* applets[] = {u"Today", u"Sound",      u"Menus",           u"Buttons",
                               u"Input", u"Owner Info", u"Bluetooth",       u"Connection",
                               u"Clock", u"About",      u"Remove Programs", u"Running Programs"};
  size_t at = 0;
  auto expect_group = [&](const auto& ids) {
    for (const SheetLayout& sheet : kSheets) {
      for (const char16_t* id : ids) {
        const IconCatalogue::Entry& row = rows[at++];
        EXPECT_EQ(row.name, std::u16string(id) + u"_" + size_text(sheet.size));
        EXPECT_EQ(row.file, sheet.file);
        EXPECT_EQ(row.size, (Point{sheet.size, sheet.size}));
        for (const CellPlace& cell : kCells) {
          if (std::u16string(cell.id) == id) {
            EXPECT_EQ(row.position, (Point{cell.column * sheet.size, cell.row * sheet.size})) << at;
          }
        }
      }
    }
  };
  expect_group(indicators);
  expect_group(applets);
}

// The description that draws the sheets is the one table of cells: every row sits where it
// draws its id, in the files it writes, and every applet and indicator the launcher offers
// has a cell there.
TEST_F(IconCatalogueTest, RowsSitWhereTheIconDescriptionDrawsThem) {
  std::ifstream in(HALVANE_ICON_SOURCE, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  iconsheet::Description description;
  try {
    description = iconsheet::parse_description(text);
  } catch (const tools::SourceError& error) {
    FAIL() << "line " << error.line << ": " << error.message;
  }
  auto drawn = [&](std::u16string_view id) -> const iconsheet::Icon* {
    for (const iconsheet::Icon& icon : description.icons) {
      if (std::u16string(icon.name.begin(), icon.name.end()) == id) return &icon;
    }
    return nullptr;
  };

  ASSERT_EQ(IconCatalogue::sheets().size(), std::size(iconsheet::kSheetFiles));
  for (size_t i = 0; i < std::size(iconsheet::kSheetFiles); ++i) {
    const std::string file = iconsheet::kSheetFiles[i].file;
    EXPECT_EQ(IconCatalogue::sheets()[i].file, std::u16string(file.begin(), file.end()));
    EXPECT_EQ(IconCatalogue::sheets()[i].size, iconsheet::kSheetFiles[i].cell);
  }

  const std::span<const IconCatalogue::Entry> rows = IconCatalogue::entries(IconCatalogue::Table::kProgram);
  const size_t count = rows.size();
  std::set<std::u16string> ids;
  for (size_t i = 0; i < count; ++i) {
    const IconCatalogue::Entry& row = rows[i];
    const std::u16string id = row.name.substr(0, row.name.rfind(u'_'));
    ids.insert(id);
    const iconsheet::Icon* icon = drawn(id);
    ASSERT_NE(icon, nullptr) << i;
    EXPECT_EQ(row.position, (Point{icon->column * row.size.x, icon->row * row.size.y})) << i;
  }
  EXPECT_EQ(ids.size(), description.icons.size());
  for (const AppletRow& applet : kAppletCatalogue) EXPECT_TRUE(ids.count(std::u16string(applet.id)));
  for (const AppletRow& indicator : kIndicatorAppletTable) EXPECT_TRUE(ids.count(std::u16string(indicator.id)));
  EXPECT_EQ(IconCatalogue::applet_cells().size(), kAppletCatalogue.size());
  EXPECT_EQ(IconCatalogue::indicator_cells().size(), kIndicatorAppletTable.size());
  EXPECT_EQ(IconCatalogue::find_cell(u"Nothing"), nullptr);
}

// The sheets decoded by the platform's picture loading: each named cell is the sheet's pixels
// at its place, the seventeen differ from each other, and the one empty cell stays empty.
TEST_F(IconCatalogueTest, CellsByNameAreTheSheetsSeventeenDistinctCells) {
  IconCatalogue catalogue;
  ASSERT_EQ(IconCatalogue::instance(), &catalogue);
  for (const SheetLayout& sheet : kSheets) {
    const int s = sheet.size;
    SCOPED_TRACE(s);
    DibTarget whole(6 * s, 3 * s);
    PictureHandle sheet_picture(sheet.file, false, 1);
    ASSERT_EQ(sheet_picture.size(), (Point{6 * s, 3 * s}));
    draw_picture(whole, sheet_picture, {0, 0});
    EXPECT_EQ(region(whole, 4 * s, 2 * s, s), std::vector<uint32_t>(static_cast<size_t>(s * s), 0xFFFFFF));

    std::set<std::vector<uint32_t>> distinct;
    for (const CellPlace& cell : kCells) {
      const PictureHandle& picture = catalogue.get(std::u16string(cell.id) + u"_" + size_text(s));
      ASSERT_EQ(picture.size(), (Point{s, s})) << std::string(cell.id, cell.id + 3);
      DibTarget target(s, s);
      draw_picture(target, picture, {0, 0});
      std::vector<uint32_t> pixels = region(target, 0, 0, s);
      EXPECT_EQ(pixels, region(whole, cell.column * s, cell.row * s, s));
      RECT ink = target.ink();
      EXPECT_GT(ink.right - ink.left, s / 2);
      distinct.insert(pixels);
    }
    EXPECT_EQ(distinct.size(), 17u);
  }
}

// The masks beside the sheets let an icon draw over any background: what lies outside the
// drawing stays the background's, the drawing itself covers it.
TEST_F(IconCatalogueTest, CellsDrawOverTheBackgroundThroughTheirMasks) {
  IconCatalogue catalogue;
  constexpr uint32_t kNavy = 0x000080;
  for (const SheetLayout& sheet : kSheets) {
    const int s = sheet.size;
    SCOPED_TRACE(s);
    DibTarget target(s, s, kNavy);
    draw_picture(target, catalogue.get(u"Clock_" + size_text(s)), {0, 0});
    for (Point corner : {Point{0, 0}, Point{s - 1, 0}, Point{0, s - 1}, Point{s - 1, s - 1}})
      EXPECT_EQ(target.at(corner.x, corner.y), kNavy);
    EXPECT_NE(target.at(s / 2, s / 4), kNavy);
  }
}

TEST_F(IconCatalogueTest, NamesOutsideTheTableAreEmpty) {
  IconCatalogue catalogue;
  for (const char16_t* name : {u"Owner Info_48", u"", u"owner info_32", u"Owner Info", u"RAM_16 "}) {
    const PictureHandle& picture = catalogue.get(name);
    EXPECT_EQ(picture.size(), (Point{0, 0}));
    EXPECT_EQ(picture.rep(), nullptr);
  }
  EXPECT_EQ(catalogue.get(u"Owner Info_32").size(), (Point{32, 32}));
}

// A start shows one icon size: the other sheets are never read.
TEST_F(IconCatalogueTest, SheetsAreReadWhenTheirCellsAreFirstAskedFor) {
  IconCatalogue catalogue;
  EXPECT_EQ(PictureCache::entry_count(), 0u);
  EXPECT_EQ(catalogue.get(u"Clock_32").size(), (Point{32, 32}));
  EXPECT_EQ(PictureCache::entry_count(), 1u);
  EXPECT_EQ(catalogue.get(u"RAM_32").size(), (Point{32, 32}));
  EXPECT_EQ(catalogue.get(u"Owner Info_48").size(), (Point{0, 0}));
  EXPECT_EQ(PictureCache::entry_count(), 1u);
  EXPECT_EQ(catalogue.get(u"RAM_16").size(), (Point{16, 16}));
  EXPECT_EQ(PictureCache::entry_count(), 2u);
}

TEST_F(IconCatalogueTest, MissingSheetEmptiesOnlyItsOwnCells) {
  remove_sheet("icons_64.png");
  remove_sheet("icons_64_8.png");
  IconCatalogue catalogue;
  for (const CellPlace& cell : kCells) {
    EXPECT_EQ(catalogue.get(std::u16string(cell.id) + u"_64").size(), (Point{0, 0}));
    EXPECT_EQ(catalogue.get(std::u16string(cell.id) + u"_16").size(), (Point{16, 16}));
    EXPECT_EQ(catalogue.get(std::u16string(cell.id) + u"_32").size(), (Point{32, 32}));
  }
  DibTarget target(64, 64);
  draw_picture(target, catalogue.get(u"RAM_64"), {0, 0});
  EXPECT_EQ(target.ink().right, 0);
}

// A sheet smaller than its grid: the cells that would reach past its edge are empty rather than
// views of pixels that are not there.
TEST_F(IconCatalogueTest, ShortSheetEmptiesTheCellsPastItsEdge) {
  iconsheet::Image small;
  small.width = 3 * 16;
  small.height = 2 * 16;
  small.pixels.assign(static_cast<size_t>(small.width * small.height), 0xFF3366CCu);
  std::vector<uint8_t> gif;
  ASSERT_TRUE(iconsheet::encode_gif(small, gif));
  remove_sheet("icons_16_1.gif");
  std::ofstream(dev_.host_path(std::string(kFolder) + "icons_16.gif"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  IconCatalogue catalogue;
  EXPECT_EQ(catalogue.get(u"Today_16").size(), (Point{16, 16}));
  EXPECT_EQ(catalogue.get(u"Owner Info_16").size(), (Point{16, 16}));
  for (const char16_t* outside : {u"Buttons_16", u"ROM_16", u"Clock_16", u"RAM_16"})
    EXPECT_EQ(catalogue.get(outside).size(), (Point{0, 0}));
  EXPECT_EQ(catalogue.get(u"RAM_32").size(), (Point{32, 32}));
}

// A whole GIF of one black pixel on a logical screen of 4096 x 4096, written by hand: the
// header, the screen (width and height 0x1000, a global table of two colours), the two colours,
// a 1 x 1 image at (0, 0), its LZW data (minimum code size 2; the codes clear, 0, end in three
// bits each, packed from the lowest bit up: 0x44 0x01) and the trailer. 35 bytes that decode to
// 4096 x 4096 pixels, 64 MB, filled with the background colour.
std::string gif_declaring_4096_square() {
  const unsigned char bytes[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x00, 0x10, 0x00, 0x10, 0x80, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A sheet declared larger than the grid it is cut from is refused at its header: its cells are
// empty as a missing sheet's are, nothing of it is decoded (the 4096 x 4096 one would take 64 MB
// at once), and the other sheets are untouched. Just past the grid is refused; the shipped
// sheets, exactly the grid, are cut.
TEST_F(IconCatalogueTest, ASheetDeclaredLargerThanItsGridIsNotDecoded) {
  auto gif_of = [](int width, int height) {
    iconsheet::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width * height), 0xFF3366CCu);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(iconsheet::encode_gif(image, bytes));
    return std::string(bytes.begin(), bytes.end());
  };
  auto png_of = [](int width, int height) {
    iconsheet::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width * height), 0xFF3366CCu);
    std::vector<uint8_t> bytes;
    iconsheet::encode_png(image, bytes);
    return std::string(bytes.begin(), bytes.end());
  };
  const struct {
    const char* what;
    const char* file;
    std::string bytes;
    int size;          // the sheet whose cells the case looks at
    bool cells_shown;  // a refused mask leaves its sheet's cells, without their mask
  } cases[] = {
      {"4096 x 4096", "icons_16.gif", gif_declaring_4096_square(), 16, false},
      {"one column too wide", "icons_32.gif", gif_of(6 * 32 + 1, 3 * 32), 32, false},
      {"one row too high", "icons_64.png", png_of(6 * 64, 3 * 64 + 1), 64, false},
      {"4096 x 4096 mask", "icons_16_1.gif", gif_declaring_4096_square(), 16, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : kSheetFiles)
      std::filesystem::copy_file(std::string(HALVANE_ICON_DIR) + "/" + name,
                                 dev_.host_path(std::string(kFolder) + name),
                                 std::filesystem::copy_options::overwrite_existing);
    dev_.write_file(std::string(kFolder) + c.file, c.bytes);

    IconCatalogue catalogue;
    const halvane_testing::MemoryPeak memory;
    for (const CellPlace& cell : kCells) {
      const Point shown = c.cells_shown ? Point{c.size, c.size} : Point{0, 0};
      EXPECT_EQ(catalogue.get(std::u16string(cell.id) + u"_" + size_text(c.size)).size(), shown);
    }
    if (memory.rise() >= 0) {
      EXPECT_LT(memory.rise(), 16 << 20);
    } else {
      std::printf("[ the host keeps no peak memory to reset: the decoding is not measured ]\n");
    }
    for (const SheetLayout& sheet : kSheets) {
      if (sheet.size == c.size) continue;
      EXPECT_EQ(catalogue.get(u"Clock_" + size_text(sheet.size)).size(), (Point{sheet.size, sheet.size}));
    }
  }
}

}  // namespace
