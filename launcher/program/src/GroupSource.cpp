#include <program/GroupSource.h>

#include <base/core/Text.h>
#include <base/io/FileInfo.h>
#include <base/io/FileSearch.h>
#include <base/io/Paths.h>

#include <launcher/Applets.h>
#include <launcher/LauncherModel.h>

#include <platform/files.h>

#include <algorithm>
#include <set>

const char16_t kSortModeName[] = u"sortName";

namespace {

template <class Source>
std::unique_ptr<GroupSource> make_source() {
  return std::make_unique<Source>();
}

}  // namespace

const std::array<AddItemsGroup, kGroupCount> kAddItemsGroups = {{
    {u"groupPrograms", make_source<GroupSourcePrograms>, Item::kAppPgm},
    {u"groupDocuments", make_source<GroupSourceDocuments>, Item::kAppDoc},
    {u"groupIndicators", make_source<GroupSourceIndicators>, Item::kAplInd},
    {u"groupSettings", make_source<GroupSourceSettings>, Item::kAplSet},
}};

AddItemsGroupId find_add_items_group(const std::u16string& key) {
  for (size_t group = 0; group < kGroupCount; ++group) {
    if (key == kAddItemsGroups[group].key) return static_cast<AddItemsGroupId>(group);
  }
  return kGroupPrograms;
}

namespace {

// Keeps file paths until `limit` files and folders have been met, then stops the walk and
// remembers that it was cut.
class BoundedFileCollector : public FileVisitor {
 public:
  BoundedFileCollector(std::vector<std::u16string>& keys, size_t limit) : keys_(keys), limit_(limit) {}

  bool on_file(const std::u16string& path) override {
    if (!count()) return false;
    keys_.push_back(path);
    return true;
  }
  bool on_directory(const std::u16string&) override { return count(); }

  bool cut() const { return cut_; }

 private:
  // False once the bound is passed; a stopped subfolder hands the walk back to its parent,
  // which is then stopped at its next entry.
  bool count() {
    if (seen_ >= limit_) cut_ = true;
    if (cut_) return false;
    ++seen_;
    return true;
  }

  std::vector<std::u16string>& keys_;
  size_t limit_;
  size_t seen_ = 0;
  bool cut_ = false;
};

template <size_t N>
bool get_available_applets(const std::array<AppletRow, N>& table, std::vector<std::u16string>& ids) {
  ids.clear();
  std::vector<int> offered;
  if (!get_applet_indices(offered)) return false;
  for (const AppletRow& row : table) {
    const std::vector<std::u16string> fields = split_string(std::u16string(row.argument), u',');
    int number = -1;
    if (fields.size() < 2 || !string_to_int(fields[1], number).current) continue;
    if (std::find(offered.begin(), offered.end(), number) != offered.end()) ids.emplace_back(row.id);
  }
  return true;
}

}  // namespace

bool get_folder_files(const std::u16string& folder, size_t limit, std::vector<std::u16string>& keys) {
  keys.clear();
  const FileInfo info(folder);
  if (!info.exists() || (info.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  BoundedFileCollector collector(keys, limit);
  // The walk itself stops no earlier than the collector: within `limit` files and folders it
  // enters at most `limit` folders besides its own and reads each entry twice, once per mask.
  const WalkLimits limits{limit + 1, 2 * limit};
  const WalkReport walk = walk_files(collector, folder, u"*.*", u"*", true, limits);
  return !collector.cut() && !walk.cut;
}

bool get_program_files(std::vector<std::u16string>& keys, size_t limit) {
  return get_folder_files(u"%programs%", limit, keys);
}

bool get_document_files(std::vector<std::u16string>& keys, size_t limit) {
  return get_folder_files(u"%my_documents%", limit, keys);
}

bool get_available_indicators(std::vector<std::u16string>& ids) {
  return get_available_applets(kIndicatorAppletTable, ids);
}

bool get_available_settings(std::vector<std::u16string>& ids) { return get_available_applets(kAppletCatalogue, ids); }

// ---------------------------------------------------------------------------------------------

GroupSource::~GroupSource() = default;

int32_t GroupSource::count() const { return static_cast<int32_t>(entries_.size()); }

const GroupSource::Entry& GroupSource::at(int32_t position) const {
  return entries_[static_cast<size_t>(display_order_[static_cast<size_t>(position)])];
}

std::u16string GroupSource::get_text(int32_t position) const { return at(position).title; }

bool GroupSource::is_checked(int32_t position) const { return at(position).checked; }

void GroupSource::set_checked(int32_t position, bool checked) {
  entries_[static_cast<size_t>(display_order_[static_cast<size_t>(position)])].checked = checked;
}

void GroupSource::build(const std::vector<std::u16string>& keys, bool scanned) {
  scanned_ = scanned;
  entries_.clear();
  entries_.reserve(keys.size());
  for (const std::u16string& key : keys) {
    Entry entry;
    entry.key = key;
    entry.title = base_name(key);
    entry.sort_key = to_lower(entry.title);
    entries_.push_back(std::move(entry));
  }
  // Each item ticks at most one entry, the first with its key, and each entry is ticked by at
  // most one item, the first still unused. Keys are compared as paths_equal compares them,
  // each normalised once.
  struct Remaining {
    std::u16string key;
    bool used = false;
  };
  std::vector<Remaining> remaining;
  if (LauncherModel* model = LauncherModel::instance()) {
    for (const Item* item : model->items())
      if (item->get_type() == get_type()) remaining.push_back({normalize_path(item->get_key()), false});
  }
  for (Entry& entry : entries_) {
    const std::u16string key = normalize_path(entry.key);
    for (Remaining& item : remaining) {
      if (item.used || item.key != key) continue;
      item.used = true;
      entry.checked = true;
      break;
    }
  }
  sort();
}

void GroupSource::sort() {
  const int32_t n = count();
  display_order_.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) display_order_[static_cast<size_t>(i)] = i;
  // An exchange sort: not stable, and its exact exchanges fix the order of equal titles.
  for (int32_t i = 0; i + 1 < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      int32_t& a = display_order_[static_cast<size_t>(i)];
      int32_t& b = display_order_[static_cast<size_t>(j)];
      if (entries_[static_cast<size_t>(b)].sort_key < entries_[static_cast<size_t>(a)].sort_key) std::swap(a, b);
    }
  }
}

void GroupSource::commit() {
  LauncherModel* model = LauncherModel::instance();
  if (!scanned_ || !model) return;
  std::vector<std::u16string> keys;
  std::set<std::u16string> candidates;
  for (const Entry& entry : entries_) {
    if (entry.checked) keys.push_back(entry.key);
    candidates.insert(normalize_path(entry.key));
  }
  for (const Item* item : model->items())
    if (item->get_type() == get_type() && candidates.count(normalize_path(item->get_key())) == 0)
      keys.push_back(item->get_key());
  model->set_items_of_type(std::move(keys), get_type());
}

// ---------------------------------------------------------------------------------------------

GroupSourcePrograms::GroupSourcePrograms(size_t limit) {
  std::vector<std::u16string> keys;
  const bool scanned = get_program_files(keys, limit);
  build(keys, scanned);
}

int32_t GroupSourcePrograms::get_type() const { return kAddItemsGroups[kGroupPrograms].type; }

GroupSourceDocuments::GroupSourceDocuments(size_t limit) {
  std::vector<std::u16string> keys;
  const bool scanned = get_document_files(keys, limit);
  build(keys, scanned);
}

int32_t GroupSourceDocuments::get_type() const { return kAddItemsGroups[kGroupDocuments].type; }

GroupSourceIndicators::GroupSourceIndicators() {
  std::vector<std::u16string> ids;
  const bool scanned = get_available_indicators(ids);
  build(ids, scanned);
}

int32_t GroupSourceIndicators::get_type() const { return kAddItemsGroups[kGroupIndicators].type; }

GroupSourceSettings::GroupSourceSettings() {
  std::vector<std::u16string> ids;
  const bool scanned = get_available_settings(ids);
  build(ids, scanned);
}

int32_t GroupSourceSettings::get_type() const { return kAddItemsGroups[kGroupSettings].type; }
