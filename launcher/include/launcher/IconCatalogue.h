// The icons of applets and indicators: the cells of the picture sheets, one sheet per icon
// size, cut out once and kept under "id_size" names, and whatever pictures a user of the
// catalogue adds under names of its own (the Today item's gauge pictures).
#pragma once

#include <base/core/Point.h>
#include <base/gfx/PictureHandle.h>
#include <base/io/Singleton.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

// One sheet of the icon sheets: its cell size and its file name in the program's folder.
struct IconSheetFile {
  int size;
  std::u16string_view file;
};

// Where an applet's or indicator's icon sits in the grid that every sheet shares.
struct IconCell {
  std::u16string_view id;
  int column;
  int row;
};

class IconCatalogue : public Singleton<IconCatalogue> {
 public:
  // One row of the constant table: which cell of which sheet a picture name stands for.
  struct Entry {
    std::u16string name;
    std::u16string file;
    Point position;
    Point size;
  };

  // Which rows a catalogue holds. The program's: the indicators and the settings applets, the
  // sheets named in the program's folder. The Today item's: the settings applets alone (it
  // draws the indicators as gauges from pictures it adds), the sheets by bare file name.
  enum class Table { kProgram, kTodayItem };

  // The program's rows; the sheets are read from the program's folder.
  IconCatalogue();
  // The rows of `table`; the sheets are read from the folder `sheet_folder` answers when a sheet
  // is first read (it is asked then, not before); an empty answer reads the bare file name.
  IconCatalogue(Table table, std::function<std::u16string()> sheet_folder);
  ~IconCatalogue();

  // The picture stored under `name`, or an empty picture for a name the table does not hold.
  // A sheet is read when one of its cells is first asked for, so that a start reads only the
  // sheets of the sizes it shows.
  const PictureHandle& get(const std::u16string& name) const;
  // Stores the picture when the name is new (true); the first picture under a name stays, and a
  // row of the table is there from the start, whether or not its sheet was read yet.
  bool add(const std::u16string& name, const PictureHandle& picture);

  // The rows of a table. The program's 51: five indicators, then twelve applets, each group in
  // sizes 16, 32 and 64. The Today item's 36: the twelve applets in each size.
  static std::span<const Entry> entries(Table table);
  // The size of the sheet of `cell`-pixel cells: the grid every sheet shares. A sheet that
  // declares itself larger is not read at all: no cell lies beyond the grid, and decoding a
  // picture of thousands of pixels a side would cost a start its memory and seconds.
  static Point sheet_extent(int cell);

  // The sheets and the cells come from the icon description that draws the sheets. The
  // sheets smallest first; the cells of the indicators and of the settings applets in the
  // table's order; the cell of any id the description draws, or null.
  static std::span<const IconSheetFile> sheets();
  static std::span<const IconCell> indicator_cells();
  static std::span<const IconCell> applet_cells();
  static const IconCell* find_cell(std::u16string_view id);
  // The sheet size an icon of `icon_size` is drawn from: the largest sheet not larger than it,
  // or the smallest sheet for an icon smaller than every sheet. A density between the sheets'
  // (131 dpi: icons of 43 and 21) shows the next smaller cell unscaled rather than nothing.
  static int sheet_size(int icon_size);
  // The sheet an icon drawn at exactly `icon_size` is resampled from: the smallest sheet not
  // smaller than it, so that drawing only ever shrinks, or the largest for a larger icon.
  static int nearest_sheet_size(int icon_size);

  // Icon size over sheet size: what is drawn for the sheet of an icon size (a gauge's bars, the
  // Today item's logo button) grows with the row at a density between the sheets' (131 dpi).
  struct SheetScale {
    int icon = 1;
    int sheet = 1;
    int32_t apply(int32_t length) const { return static_cast<int32_t>((int64_t{length} * icon + sheet / 2) / sheet); }
    Point apply(Point size) const { return Point{apply(size.x), apply(size.y)}; }
    bool none() const { return icon == sheet; }
  };
  static SheetScale sheet_scale(int icon_size);

 private:
  // Cuts every cell of the sheet that holds the row `name`, once.
  void cut_sheet_of(const std::u16string& name) const;

  std::span<const Entry> table_;
  std::function<std::u16string()> sheet_folder_;
  mutable std::map<std::u16string, PictureHandle> pictures_;
  PictureHandle default_picture_;
};
