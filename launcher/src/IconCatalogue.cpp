// The icon catalogue: the cells of the three icon sheets, cut out once under "id_size" names.
#include <launcher/IconCatalogue.h>

#include <base/core/Text.h>
#include <base/io/Paths.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// kIconSheetFiles and kIconCells, written at build time from data/icons/icons.txt.
#include "IconSheetCells.inc"

// Which cells the catalogue holds, in the table's order: the indicators first, then the
// settings applets. Where they sit is the description's business.
constexpr std::u16string_view kIndicatorIds[] = {u"RAM", u"ROM", u"Storage", u"Backlight", u"Battery"};
constexpr std::u16string_view kAppletIds[] = {
    u"Today",     u"Sound",      u"Menus", u"Buttons", u"Input",           u"Owner Info",
    u"Bluetooth", u"Connection", u"Clock", u"About",   u"Remove Programs", u"Running Programs",
};

template <size_t N>
std::vector<IconCell> cells_of(const std::u16string_view (&ids)[N]) {
  std::vector<IconCell> cells;
  for (std::u16string_view id : ids) {
    if (const IconCell* cell = IconCatalogue::find_cell(id)) cells.push_back(*cell);
  }
  return cells;
}

// Each group of cells in every sheet, smallest sheet first; each sheet's file behind `folder`.
std::vector<IconCatalogue::Entry> build_table(std::initializer_list<std::span<const IconCell>> groups,
                                              std::u16string_view folder) {
  std::vector<IconCatalogue::Entry> table;
  for (std::span<const IconCell> cells : groups) {
    for (const IconSheetFile& sheet : IconCatalogue::sheets()) {
      for (const IconCell& cell : cells) {
        table.push_back({std::u16string(cell.id) + u"_" + decimal_text(sheet.size),
                         std::u16string(folder) + std::u16string(sheet.file),
                         Point{cell.column * sheet.size, cell.row * sheet.size}, Point{sheet.size, sheet.size}});
      }
    }
  }
  return table;
}

}  // namespace

std::span<const IconCatalogue::Entry> IconCatalogue::entries(Table table) {
  static const std::vector<Entry> kProgramRows = build_table({indicator_cells(), applet_cells()}, u"%app_path%/");
  static const std::vector<Entry> kTodayItemRows = build_table({applet_cells()}, u"");
  return table == Table::kTodayItem ? kTodayItemRows : kProgramRows;
}

Point IconCatalogue::sheet_extent(int cell) { return Point{kIconGridColumns * cell, kIconGridRows * cell}; }

std::span<const IconSheetFile> IconCatalogue::sheets() { return kIconSheetFiles; }

std::span<const IconCell> IconCatalogue::indicator_cells() {
  static const std::vector<IconCell> kCells = cells_of(kIndicatorIds);
  return kCells;
}

std::span<const IconCell> IconCatalogue::applet_cells() {
  static const std::vector<IconCell> kCells = cells_of(kAppletIds);
  return kCells;
}

int IconCatalogue::sheet_size(int icon_size) {
  int fitting = 0, smallest = 0;
  for (const IconSheetFile& sheet : sheets()) {
    if (sheet.size <= icon_size && sheet.size > fitting) fitting = sheet.size;
    if (smallest == 0 || sheet.size < smallest) smallest = sheet.size;
  }
  return fitting != 0 ? fitting : smallest;
}

int IconCatalogue::nearest_sheet_size(int icon_size) {
  int covering = 0, largest = 0;
  for (const IconSheetFile& sheet : sheets()) {
    if (sheet.size >= icon_size && (covering == 0 || sheet.size < covering)) covering = sheet.size;
    largest = std::max(largest, sheet.size);
  }
  return covering != 0 ? covering : largest;
}

IconCatalogue::SheetScale IconCatalogue::sheet_scale(int icon_size) {
  const int sheet = sheet_size(icon_size);
  if (icon_size <= 0 || sheet <= 0) return SheetScale{};
  return SheetScale{icon_size, sheet};
}

const IconCell* IconCatalogue::find_cell(std::u16string_view id) {
  for (const IconCell& cell : kIconCells) {
    if (cell.id == id) return &cell;
  }
  return nullptr;
}

IconCatalogue::IconCatalogue() : table_(entries(Table::kProgram)) {}

IconCatalogue::IconCatalogue(Table table, std::function<std::u16string()> sheet_folder)
    : table_(entries(table)), sheet_folder_(std::move(sheet_folder)) {}

IconCatalogue::~IconCatalogue() {
  default_picture_.reset();
  for (auto& [name, picture] : pictures_) picture.reset();
}

const PictureHandle& IconCatalogue::get(const std::u16string& name) const {
  auto found = pictures_.find(name);
  if (found == pictures_.end()) {
    cut_sheet_of(name);
    found = pictures_.find(name);
  }
  return found != pictures_.end() ? found->second : default_picture_;
}

bool IconCatalogue::add(const std::u16string& name, const PictureHandle& picture) {
  if (pictures_.count(name) == 0) cut_sheet_of(name);
  return pictures_.emplace(name, picture).second;
}

void IconCatalogue::cut_sheet_of(const std::u16string& name) const {
  auto row = std::find_if(table_.begin(), table_.end(), [&](const Entry& entry) { return entry.name == name; });
  // A sheet is cut whole, so a row whose picture is not there yet belongs to a sheet not cut.
  if (row == table_.end() || pictures_.count(name) != 0) return;
  const std::u16string file = row->file;
  const std::u16string path = sheet_folder_ ? join_path(sheet_folder_(), file_name_part(file)) : file;
  // The picture cache loads the sheet once; every cell is a view into it. A sheet declared
  // larger than its grid is refused at its header and stays empty, as a missing one does.
  const PictureHandle sheet(path, false, 1, sheet_extent(row->size.x));
  for (const Entry& cell : table_) {
    if (cell.file != file) continue;
    const Point end = cell.position + cell.size;
    // A missing sheet, or one too small for its grid, leaves the cell an empty picture that
    // measures 0 x 0, rather than a view past the bitmap's edge.
    if (end.x <= sheet.size().x && end.y <= sheet.size().y)
      pictures_[cell.name] = PictureHandle(sheet, cell.position, cell.size);
    else
      pictures_[cell.name] = PictureHandle();
  }
}
