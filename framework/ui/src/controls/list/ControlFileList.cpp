/*
 * Lists one folder as rows of an icon and a name, and lets the user walk the folder tree.
 * read_folder() fills entries_ through on_file() and on_directory() and sorts it; rebuild_shown()
 * then picks the entries that pass the filters into shown_, which holds indexes into entries_.
 * Rows, index_ included, count in shown_, so a row has to go through it to reach its entry. Clicks
 * and keys meet in open_row(), which enters a folder, goes up or confirms a file.
 */
#include <ui/controls/list/ControlFileList.h>

#include <ui/skin/Properties.h>

#include <base/gfx/TextDrawing.h>
#include <base/io/FileInfo.h>
#include <base/io/Log.h>
#include <base/io/Paths.h>

#include <ui/core/Control.h>
#include <ui/core/FormHost.h>

#include <algorithm>

namespace {

struct ExtensionIcons {
  const char16_t* property;
  std::initializer_list<const char16_t*> extensions;
};

const ExtensionIcons kExtensionIcons[] = {
    {u"IconAudio", {u"wav", u"mp3", u"mid", u"wma"}},
    {u"IconImage", {u"bmp", u"jpg", u"gif", u"png"}},
    {u"IconZRQ", {u"zrq"}},
    {u"IconKMZ", {u"kmz", u"kml"}},
};

}  // namespace

// The text is cut from the member path, not from the parameter, so path has to be initialised
// before text.
FileListEntry::FileListEntry(const std::u16string& entry_path, int32_t entry_kind)
    : path(strip_trailing_separator(entry_path)),
      text(entry_kind == kKindParent ? std::u16string(u"...") : file_name_part(path)),
      kind(entry_kind) {}

ControlFileList::ControlFileList(Container& container, const std::u16string& name, Kind kind)
    : ControlGrid(container, name, kind) {
  load_icons();
  // The folder is read for a list on screen, not in a skin check (Control.h).
  if (!get_properties().is_skin_check()) read_folder();
}

ControlFileList::~ControlFileList() = default;

void ControlFileList::load_properties() {
  ControlGrid::load_properties();
  load_icons();
}

void ControlFileList::load_icons() {
  icon_width_ = get_length(u"IconWidth", 0);
  up_icon_ = get_picture(u"IconUp", PictureHandle());
  folder_icon_ = get_picture(u"IconFolder", PictureHandle());
  // Read before the loop, where it is the default for each extension picture the skin lacks.
  file_icon_ = get_picture(u"IconFile", PictureHandle());
  for (const ExtensionIcons& row : kExtensionIcons) {
    const PictureHandle picture = get_picture(row.property, file_icon_);
    for (const char16_t* extension : row.extensions) icons_by_extension_[extension] = picture;
  }
}

int32_t ControlFileList::get_row_count() const { return static_cast<int32_t>(shown_.size()); }

// -1 is a weight, not a width: ControlGrid gives that column the space the icons leave.
int32_t ControlFileList::get_column_width(int32_t column) const { return column == 0 ? icon_width_ : -1; }

bool ControlFileList::is_root() const { return folder_ == u"/" || folder_ == u"\\" || folder_.empty(); }

const FileListEntry& ControlFileList::current_entry() const {
  // An index outside the rows, such as -1 in an empty list, gives the member empty_entry_, so the
  // returned reference stays valid.
  if (index_ < 0 || index_ >= get_row_count()) return empty_entry_;
  return entries_[static_cast<size_t>(shown_[static_cast<size_t>(index_)])];
}

std::u16string ControlFileList::get_current_path() const { return current_entry().path; }

bool ControlFileList::matches_filter(const std::u16string& path) const {
  if (filters_.empty()) return true;
  const std::u16string extension = normalize_path(extension_part(path));
  return std::find(filters_.begin(), filters_.end(), extension) != filters_.end();
}

bool ControlFileList::entry_room() {
  if (entries_.size() < kMaxEntries) return true;
  log_cut(kMaxEntries, u" entries\n");
  return false;
}

void ControlFileList::log_cut(size_t count, const char16_t* what) {
  // Both limits can be hit in one reading; only the first is logged, until read_folder() clears
  // the flag.
  if (cap_logged_) return;
  get_log()
      .write_text(u"ControlFileList: folder {")
      .write_string(folder_)
      .write_text(u"} listed only up to ")
      .write_int(static_cast<int>(count))
      .write_text(what);
  cap_logged_ = true;
}

bool ControlFileList::on_file(const std::u16string& path) {
  // Filtered files are dropped before the room check, so they use up none of kMaxEntries.
  if (!matches_filter(path)) return true;
  if (!entry_room()) return false;
  entries_.emplace_back(path, FileListEntry::kKindFile);
  return true;
}

bool ControlFileList::on_directory(const std::u16string& path) {
  if (!entry_room()) return false;
  entries_.emplace_back(path, FileListEntry::kKindFolder);
  return true;
}

void ControlFileList::read_folder() {
  // Taken before entries_ is cleared: shown_ keeps the old indexes until rebuild_shown(), so
  // current_entry() must not be called in between.
  const std::u16string current = get_current_path();
  entries_.clear();
  cap_logged_ = false;
  if (!is_root()) entries_.emplace_back(parent_directory(folder_), FileListEntry::kKindParent);
  // One search of the folder for its files and subfolders alike (equal masks).
  if (walk_files(*this, folder_, u"*", u"*", false, WalkLimits{1, kMaxReadEntries}).cut)
    log_cut(kMaxReadEntries, u" entries read\n");
  holds_every_file_ = filters_.empty();
  // The sort key of each entry is made once, not at every comparison.
  std::vector<std::pair<std::u16string, FileListEntry>> keyed;
  keyed.reserve(entries_.size());
  // std::move only casts here; the entry is moved when the pair is built, after normalize_path()
  // has read its text.
  for (FileListEntry& entry : entries_) keyed.emplace_back(normalize_path(entry.text), std::move(entry));
  // Kinds are grouped by their number and names ordered within a kind; go_up() looks for the
  // parent entry at the front.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.kind != b.second.kind) return a.second.kind < b.second.kind;
    return a.first < b.first;
  });
  entries_.clear();
  for (auto& item : keyed) entries_.push_back(std::move(item.second));
  rebuild_shown(current);
}

// With a parent, a folder, a.txt and b.mp3 as entries 0 to 3 and a filter for mp3, shown_ becomes
// 0, 1, 3, so row 2 is entry 3. Folders and the parent pass whatever the filter.
void ControlFileList::rebuild_shown(const std::u16string& current) {
  shown_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].kind == FileListEntry::kKindFile && !matches_filter(entries_[i].path)) continue;
    shown_.push_back(static_cast<int32_t>(i));
  }
  // The scroll range must fit the new rows before a row is scrolled into view.
  refresh();
  // The entry that was current before stays current while it is shown (paths are unique within
  // a listing), whatever its row now; otherwise row 0.
  if (!filters_.empty()) select_path(current, false);
}

void ControlFileList::add_extension(const std::u16string& text) {
  std::u16string extension = normalize_path(text);
  // Text with a dot, such as song.mp3, is reduced to its extension; text without one is taken as
  // the extension itself.
  if (text.find(u'.') != std::u16string::npos) extension = normalize_path(extension_part(text));
  if (std::find(filters_.begin(), filters_.end(), extension) != filters_.end()) return;
  filters_.push_back(extension);
  // The flag stays true until the next read_folder(), so further filters also work on the entries
  // already held.
  if (holds_every_file_) {
    // The listing was read without filters: only fewer are shown now.
    rebuild_shown(get_current_path());
  } else {
    // The listing was read with the earlier filters and lacks the files of this extension.
    read_folder();
  }
}

std::u16string ControlFileList::folder_to_list(const std::u16string& path) {
  return FileInfo(strip_trailing_separator(path)).exists() ? path : std::u16string(u"/");
}

void ControlFileList::change_folder(const std::u16string& path) {
  folder_ = folder_to_list(path);
  read_folder();
  make_first_row_current();
}

void ControlFileList::make_first_row_current() {
  const int32_t row = shown_.empty() ? -1 : 0;
  set_index(row);
  // set_index scrolls only when the number changed; the old folder may have been scrolled away.
  if (row >= 0) ensure_row_visible(row);
  invalidate();
}

void ControlFileList::go_up() {
  if (is_root()) return;
  if (entries_.empty() || entries_.front().kind != FileListEntry::kKindParent) return;
  // Copies, because change_folder() overwrites folder_ and clears the entries.
  const std::u16string left = folder_;
  const std::u16string parent = entries_.front().path;
  change_folder(parent);
  select_path(left, false);
}

void ControlFileList::select_path(const std::u16string& path, bool open_folder) {
  if (open_folder) change_folder(directory_part(path));
  int32_t row = 0;
  if (!path.empty()) {
    // Searches upwards from the last row and stops at row 0 without comparing it, so a path that
    // is not found selects the first row. With 5 rows, rows 4 to 1 are compared.
    row = get_row_count() - 1;
    for (; row > 0; --row) {
      const FileListEntry& entry = entries_[static_cast<size_t>(shown_[static_cast<size_t>(row)])];
      if (paths_equal(entry.path, path)) break;
    }
  }
  if (shown_.empty()) row = -1;
  set_index(row);
  ensure_row_visible(row);
  invalidate();
}

void ControlFileList::open_row(int32_t row, Point point) {
  if (row < 0 || row >= get_row_count()) return;
  // A point of 0, 0 stands for the Enter key, which has no place on screen.
  const bool tapped = point.x != 0 || point.y != 0;
  if (tapped) {
    // A tap counts only inside the current row, taken over the full width of the list, because the
    // row opened is index_ and not the one in the event.
    const Point top_left = get_cell_position(0, row);
    const Point bottom_right{top_left.x + size().x, top_left.y + get_cell_size(0, row).y};
    if (point.x < top_left.x || point.y < top_left.y || point.x > bottom_right.x || point.y > bottom_right.y) return;
  }
  // A copy: change_folder() clears entries_ while the path is still in use.
  const FileListEntry entry = entries_[static_cast<size_t>(shown_[static_cast<size_t>(row)])];
  switch (entry.kind) {
    case FileListEntry::kKindFile:
      // The form may close and take this list with it: nothing is touched afterwards.
      if (!tapped)
        if (auto* form = dynamic_cast<EventHandler*>(get_form())) form->on_command(u"Ok");
      return;
    case FileListEntry::kKindFolder:
      change_folder(entry.path);
      return;
    case FileListEntry::kKindParent:
      go_up();
      return;
    default:
      return;
  }
}

void ControlFileList::on_cell_click(Control* sender, const CellEvent& cell) {
  if (sender != this) {
    ControlGrid::on_cell_click(sender, cell);
    return;
  }
  open_row(index_, cell.point);
}

bool ControlFileList::on_key_down(KeyCode key) {
  if (ControlGrid::on_key_down(key)) return true;
  // ControlGrid starts its long-press timer on Enter but returns false, so the key still arrives
  // here.
  if (key == kKeyEnter) {
    open_row(index_, Point{});
    return true;
  }
  if (key == kKeyEsc && !is_root()) {
    go_up();
    return true;
  }
  return false;
}

const PictureHandle& ControlFileList::icon_for(const FileListEntry& entry) const {
  switch (entry.kind) {
    case FileListEntry::kKindParent:
      return up_icon_;
    case FileListEntry::kKindFolder:
      return folder_icon_;
    case FileListEntry::kKindFile: {
      // The table's extensions are lower case, so the name's is lowered to match.
      const auto found = icons_by_extension_.find(to_lower(extension_part(entry.text)));
      return found == icons_by_extension_.end() ? file_icon_ : found->second;
    }
    default:
      return no_icon_;
  }
}

void ControlFileList::draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size,
                                bool selected, bool highlighted) {
  const Style& style = get_item_style(selected, highlighted);
  style.picture.draw(canvas, position, size);
  if (row < 0 || row >= get_row_count()) return;
  const FileListEntry& entry = entries_[static_cast<size_t>(shown_[static_cast<size_t>(row)])];
  if (column == 0) {
    const PictureHandle& icon = icon_for(entry);
    const Point icon_size = icon.size();
    // Centres the icon: one 16 wide in a column of 40 starts at 12.
    icon.draw(canvas, position + Point{(size.x - icon_size.x) / 2, (size.y - icon_size.y) / 2}, icon_size);
  } else if (column == 1) {
    style.font.draw_text_ellipsis(canvas, style.color, entry.text, position, size, 0, 1);
  }
}
