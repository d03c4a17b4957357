// A list that browses the device's folders one at a time.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/PictureHandle.h>
#include <base/io/FileSearch.h>
#include <base/os/KeyCodes.h>

#include <ui/controls/list/ControlGrid.h>
#include <ui/controls/list/GridIndexCursor.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One row candidate of the file list.
struct FileListEntry {
  enum Kind : int32_t { kKindNone = 0, kKindParent = 1, kKindFolder = 2, kKindFile = 4 };

  FileListEntry() = default;
  // The path loses one trailing separator; the text is "..." for the parent entry, else the
  // path's last component.
  FileListEntry(const std::u16string& path, int32_t kind);

  std::u16string path;
  std::u16string text;
  int32_t kind = kKindNone;
};

// Rows: the parent entry ("...", not at the root), the folder's subfolders, then its files, each
// kind sorted by lower-cased name; column 0 an icon by kind and extension, column 1 the name.
// A tap on a folder or the parent opens it, a tap on a file only selects it; the action key
// opens folders and the parent and, on a file, raises the command "Ok" on the form; Esc goes
// up. Filters restrict the files shown, never the folders. Skin: the grid's properties, then
// "IconWidth", the pictures "IconUp", "IconFolder", "IconFile" and, by extension with the file
// icon as default, "IconAudio", "IconImage", "IconZRQ" and "IconKMZ".
class ControlFileList : public ControlGrid, public GridIndexCursor, public FileVisitor {
 public:
  // A folder holding more entries than this is listed only up to here (and the log says so):
  // the folder's content is outside input, and every entry costs memory, sorting and a row.
  static constexpr size_t kMaxEntries = 2048;
  // A folder is read no further than this many entries, those outside the filters included.
  static constexpr size_t kMaxReadEntries = 4 * kMaxEntries;

  // Starts at the root with no current row.
  ControlFileList(Container& container, const std::u16string& name, Kind kind);
  ~ControlFileList() override;

  // The grid's cell click: opens the current row when the tap lies on it.
  void on_cell_click(Control* sender, const CellEvent& cell) override;
  bool on_key_down(KeyCode key) override;
  void load_properties() override;
  void draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                 bool highlighted) override;
  // Column 0 is the icon width, column 1 the rest.
  int32_t get_column_width(int32_t column) const override;
  int32_t get_row_count() const override;
  int32_t get_column_count() const override { return 2; }

  // The folder scan: files outside the filters are not taken.
  bool on_file(const std::u16string& path) override;
  bool on_directory(const std::u16string& path) override;

  // Shows only files with this extension (and those of earlier calls): "png", ".PNG" and
  // "photo.png" all add "png".
  void add_extension(const std::u16string& text);
  // With `open_folder`, first changes to the folder part of the path; then makes the row of the
  // path current, row 0 when it is not listed (-1 when nothing is).
  void select_path(const std::u16string& path, bool open_folder);
  // The entry of the current row; an empty entry of kind 0 when there is none.
  const FileListEntry& current_entry() const;
  std::u16string get_current_path() const;
  // Lists the folder (the root when it does not exist) and makes row 0 current.
  void change_folder(const std::u16string& path);
  // The folder change_folder(path) lists: the path, or "/" when it names nothing.
  static std::u16string folder_to_list(const std::u16string& path);
  // To the parent folder, the folder just left made current; nothing at the root.
  void go_up();
  // Lists the current folder again; the current row number stays.
  void read_folder();
  bool matches_filter(const std::u16string& path) const;
  bool is_root() const;
  // A row chosen by the keyboard (point (0, 0)) or by a tap at `point`, in form coordinates,
  // which must lie on the row: a folder opens, the parent goes up, a file raises "Ok" when
  // chosen by the keyboard.
  void open_row(int32_t row, Point point);

  const std::u16string& folder() const { return folder_; }
  const std::vector<FileListEntry>& entries() const { return entries_; }
  const std::vector<int32_t>& shown() const { return shown_; }
  const std::vector<std::u16string>& filters() const { return filters_; }
  int32_t icon_width() const { return icon_width_; }
  // The icon drawn for a row's entry; no picture for none.
  const PictureHandle& icon_for(const FileListEntry& entry) const;

 private:
  void load_icons();
  // The rows to show, laid out; with filters, the entry at `current` stays current when it is
  // shown.
  void rebuild_shown(const std::u16string& current);
  // Row 0 of a new listing becomes current and is scrolled into view.
  void make_first_row_current();
  bool entry_room();
  // Logs, once per listing, that the folder was listed only up to `count` `what`.
  void log_cut(size_t count, const char16_t* what);

  std::vector<FileListEntry> entries_;
  std::vector<std::u16string> filters_;
  std::vector<int32_t> shown_;
  std::u16string folder_ = u"/";
  FileListEntry empty_entry_;
  int32_t icon_width_ = 20;
  PictureHandle up_icon_;
  PictureHandle folder_icon_;
  PictureHandle file_icon_;
  std::map<std::u16string, PictureHandle> icons_by_extension_;
  PictureHandle no_icon_;
  bool cap_logged_ = false;
  // The listing was read without filters, so it holds every file of the folder.
  bool holds_every_file_ = true;
};
