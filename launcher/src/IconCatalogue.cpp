// The icon catalogue: the cells of the three icon sheets, cut out once under "id_size" names.
#include <launcher/IconCatalogue.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

struct Sheet {
  int size;
  const char16_t* file;
};

// One sheet per icon size, all in the same grid of 6 columns and 3 rows.
constexpr std::array<Sheet, 3> kSheets{{
    {16, u"%app_path%/icons_16.gif"},
    {32, u"%app_path%/icons_32.gif"},
    {64, u"%app_path%/icons_64.png"},
}};

struct Cell {
  std::u16string_view id;
  int column;
  int row;
};

// Table order: the indicators first, then the settings applets. Column 4 of row 2 is empty.
constexpr std::array<Cell, 5> kIndicators{{
    {u"RAM", 5, 2},
    {u"ROM", 5, 0},
    {u"Storage", 5, 1},
    {u"Backlight", 4, 1},
    {u"Battery", 4, 0},
}};
constexpr std::array<Cell, 12> kApplets{{
    {u"Today", 0, 0},
    {u"Sound", 1, 0},
    {u"Menus", 2, 0},
    {u"Buttons", 3, 0},
    {u"Input", 0, 1},
    {u"Owner Info", 1, 1},
    {u"Bluetooth", 2, 1},
    {u"Connection", 3, 1},
    {u"Clock", 0, 2},
    {u"About", 1, 2},
    {u"Remove Programs", 2, 2},
    {u"Running Programs", 3, 2},
}};

std::vector<IconCatalogue::Entry> build_table() {
  std::vector<IconCatalogue::Entry> table;
  auto add_group = [&table](const auto& cells) {
    for (const Sheet& sheet : kSheets) {
      for (const Cell& cell : cells) {
        std::u16string size;
        for (char c : std::to_string(sheet.size)) size += static_cast<char16_t>(c);
        table.push_back({std::u16string(cell.id) + u"_" + size, sheet.file,
                         Point{cell.column * sheet.size, cell.row * sheet.size}, Point{sheet.size, sheet.size}});
      }
    }
  };
  add_group(kIndicators);
  add_group(kApplets);
  return table;
}

const std::vector<IconCatalogue::Entry>& table() {
  static const std::vector<IconCatalogue::Entry> rows = build_table();
  return rows;
}

}  // namespace

const IconCatalogue::Entry* IconCatalogue::entries(size_t& count) {
  count = table().size();
  return table().data();
}

IconCatalogue::IconCatalogue() {
  for (const Entry& row : table()) {
    // The picture cache loads each sheet once; every cell is a view into it.
    PictureHandle sheet(row.file, false, 1);
    const Point end = row.position + row.size;
    // A missing sheet, or one too small for its grid, leaves the cell an empty picture that
    // measures 0 x 0, rather than a view past the bitmap's edge.
    if (end.x <= sheet.size().x && end.y <= sheet.size().y)
      pictures[row.name] = PictureHandle(sheet, row.position, row.size);
    else
      pictures[row.name] = PictureHandle();
  }
}

IconCatalogue::~IconCatalogue() {
  default_picture.reset();
  for (auto& [name, picture] : pictures) picture.reset();
}

const PictureHandle& IconCatalogue::get(const std::u16string& name) const {
  auto found = pictures.find(name);
  return found != pictures.end() ? found->second : default_picture;
}
