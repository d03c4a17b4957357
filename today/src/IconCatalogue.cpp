// The plug-in's picture store: the settings applets' cells of the icon sheets in the
// installation folder, and the pictures the icon list adds.
#include <today/IconCatalogue.h>

#include <base/core/Text.h>
#include <launcher/IconCatalogue.h>
#include <today/TodayRegistry.h>

#include <algorithm>
#include <string>
#include <vector>

namespace today {

namespace {

// The settings applets' cells as the program cuts them, in size 16, then 32, then 64. The
// sheets' indicator cells are not used: gauges replace them.
std::vector<IconCatalogue::Entry> build_table() {
  std::vector<IconCatalogue::Entry> table;
  for (const IconSheetFile& sheet : ::IconCatalogue::sheets()) {
    const std::u16string size = decimal_text(sheet.size);
    for (const IconCell& cell : ::IconCatalogue::applet_cells()) {
      table.push_back({std::u16string(cell.id) + u"_" + size, std::u16string(sheet.file),
                       Point{cell.column * sheet.size, cell.row * sheet.size}, Point{sheet.size, sheet.size}});
    }
  }
  return table;
}

const std::vector<IconCatalogue::Entry>& table() {
  static const std::vector<IconCatalogue::Entry> kRows = build_table();
  return kRows;
}

// Each row's sheet in the folder the installer recorded; a bare name without one.
std::u16string sheet_path(const std::u16string& file) {
  std::u16string folder = get_install_dir();
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  return folder.empty() ? file : folder + u'\\' + file;
}

}  // namespace

const IconCatalogue::Entry* IconCatalogue::entries(size_t& count) {
  count = table().size();
  return table().data();
}

IconCatalogue::IconCatalogue() = default;

IconCatalogue::~IconCatalogue() {
  pictures_.clear();
  default_picture_.reset();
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
  // A row of the table is there from the start, whether or not its sheet was read yet.
  if (pictures_.count(name) == 0) cut_sheet_of(name);
  return pictures_.emplace(name, picture).second;
}

void IconCatalogue::cut_sheet_of(const std::u16string& name) const {
  const std::vector<Entry>& rows = table();
  auto row = std::find_if(rows.begin(), rows.end(), [&](const Entry& entry) { return entry.name == name; });
  // A sheet is cut whole, so a row whose picture is not there yet belongs to a sheet not cut.
  if (row == rows.end() || pictures_.count(name) != 0) return;
  const std::u16string file = row->file;
  for (const Entry& cell : rows) {
    if (cell.file != file) continue;
    // The picture cache loads the sheet once; every cell is a view into it.
    PictureHandle sheet(sheet_path(cell.file), false, 1);
    const Point end = cell.position + cell.size;
    // A missing sheet, or one too small for its grid, leaves an empty cell that measures 0 x 0
    // rather than a view past the bitmap's edge.
    if (end.x <= sheet.size().x && end.y <= sheet.size().y)
      pictures_[cell.name] = PictureHandle(sheet, cell.position, cell.size);
    else
      pictures_[cell.name] = PictureHandle();
  }
}

}  // namespace today
