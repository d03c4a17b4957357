// The plug-in's picture store: the settings applets' cells of the icon sheets in the
// installation folder, and the pictures the icon list adds.
#include <today/IconCatalogue.h>

#include <today/TodayRegistry.h>

#include <array>

namespace today {

namespace {

// Twelve applets in size 16, then 32, then 64; the cell of column c and row r of the sheet of
// size s is at (c * s, r * s). The sheets' indicator cells are not used: gauges replace them.
const std::array<IconCatalogue::Entry, 36> kTable{{
    {u"Today_16", u"icons_16.gif", {0, 0}, {16, 16}},
    {u"Sound_16", u"icons_16.gif", {16, 0}, {16, 16}},
    {u"Menus_16", u"icons_16.gif", {32, 0}, {16, 16}},
    {u"Buttons_16", u"icons_16.gif", {48, 0}, {16, 16}},
    {u"Input_16", u"icons_16.gif", {0, 16}, {16, 16}},
    {u"Owner Info_16", u"icons_16.gif", {16, 16}, {16, 16}},
    {u"Bluetooth_16", u"icons_16.gif", {32, 16}, {16, 16}},
    {u"Connection_16", u"icons_16.gif", {48, 16}, {16, 16}},
    {u"Clock_16", u"icons_16.gif", {0, 32}, {16, 16}},
    {u"About_16", u"icons_16.gif", {16, 32}, {16, 16}},
    {u"Remove Programs_16", u"icons_16.gif", {32, 32}, {16, 16}},
    {u"Running Programs_16", u"icons_16.gif", {48, 32}, {16, 16}},
    {u"Today_32", u"icons_32.gif", {0, 0}, {32, 32}},
    {u"Sound_32", u"icons_32.gif", {32, 0}, {32, 32}},
    {u"Menus_32", u"icons_32.gif", {64, 0}, {32, 32}},
    {u"Buttons_32", u"icons_32.gif", {96, 0}, {32, 32}},
    {u"Input_32", u"icons_32.gif", {0, 32}, {32, 32}},
    {u"Owner Info_32", u"icons_32.gif", {32, 32}, {32, 32}},
    {u"Bluetooth_32", u"icons_32.gif", {64, 32}, {32, 32}},
    {u"Connection_32", u"icons_32.gif", {96, 32}, {32, 32}},
    {u"Clock_32", u"icons_32.gif", {0, 64}, {32, 32}},
    {u"About_32", u"icons_32.gif", {32, 64}, {32, 32}},
    {u"Remove Programs_32", u"icons_32.gif", {64, 64}, {32, 32}},
    {u"Running Programs_32", u"icons_32.gif", {96, 64}, {32, 32}},
    {u"Today_64", u"icons_64.png", {0, 0}, {64, 64}},
    {u"Sound_64", u"icons_64.png", {64, 0}, {64, 64}},
    {u"Menus_64", u"icons_64.png", {128, 0}, {64, 64}},
    {u"Buttons_64", u"icons_64.png", {192, 0}, {64, 64}},
    {u"Input_64", u"icons_64.png", {0, 64}, {64, 64}},
    {u"Owner Info_64", u"icons_64.png", {64, 64}, {64, 64}},
    {u"Bluetooth_64", u"icons_64.png", {128, 64}, {64, 64}},
    {u"Connection_64", u"icons_64.png", {192, 64}, {64, 64}},
    {u"Clock_64", u"icons_64.png", {0, 128}, {64, 64}},
    {u"About_64", u"icons_64.png", {64, 128}, {64, 64}},
    {u"Remove Programs_64", u"icons_64.png", {128, 128}, {64, 64}},
    {u"Running Programs_64", u"icons_64.png", {192, 128}, {64, 64}},
}};

// Each row's sheet in the folder the installer recorded; a bare name without one.
std::u16string sheet_path(const char16_t* file) {
  std::u16string folder = get_install_dir();
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  return folder.empty() ? std::u16string(file) : folder + u'\\' + file;
}

}  // namespace

const IconCatalogue::Entry* IconCatalogue::entries(size_t& count) {
  count = kTable.size();
  return kTable.data();
}

IconCatalogue::IconCatalogue() {
  for (const Entry& row : kTable) {
    // The picture cache loads each sheet once; every cell is a view into it.
    PictureHandle sheet(sheet_path(row.file), false, 1);
    const Point end = row.position + row.size;
    // A missing sheet, or one too small for its grid, leaves an empty cell that measures 0 x 0
    // rather than a view past the bitmap's edge.
    if (end.x <= sheet.size().x && end.y <= sheet.size().y)
      pictures[row.name] = PictureHandle(sheet, row.position, row.size);
    else
      pictures[row.name] = PictureHandle();
  }
}

IconCatalogue::~IconCatalogue() {
  pictures.clear();
  default_picture.reset();
}

const PictureHandle& IconCatalogue::get(const std::u16string& name) const {
  auto found = pictures.find(name);
  return found != pictures.end() ? found->second : default_picture;
}

bool IconCatalogue::add(const std::u16string& name, const PictureHandle& picture) {
  return pictures.emplace(name, picture).second;
}

}  // namespace today
