// The icon catalogue over the shipped sheets: every cell by name at each size, where it sits,
// and what a missing or short sheet leaves.
#include <launcher/Applets.h>
#include <launcher/IconCatalogue.h>

#include <base/gfx/PictureCache.h>

#include "IconFixture.h"
#include "IconSheet.h"

#include <fstream>
#include <iterator>
#include <set>

using namespace icon_test;
using halvane_testing::DibTarget;

namespace {

class IconCatalogueTest : public IconFixture {};

TEST_F(IconCatalogueTest, TableNamesEveryIdAtEachSizeInOrder) {
  size_t count = 0;
  const IconCatalogue::Entry* rows = IconCatalogue::entries(count);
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

  size_t count = 0;
  const IconCatalogue::Entry* rows = IconCatalogue::entries(count);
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

}  // namespace
