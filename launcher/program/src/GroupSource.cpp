#include <program/GroupSource.h>

#include <base/core/Text.h>
#include <base/io/FileInfo.h>
#include <base/io/FileSearch.h>
#include <base/io/Paths.h>

#include <launcher/Applets.h>
#include <launcher/LauncherModel.h>

#include <platform/files.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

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
  // The walk itself stops no earlier than the cap: within `limit` files and folders it enters at
  // most `limit` folders besides its own and reads each entry twice, once per mask.
  const WalkLimits limits{limit + 1, 2 * limit};
  CollectedFiles found = collect_files(folder, u"*.*", true, limits, limit, CapCounts::kFilesAndFolders);
  keys = std::move(found.names);
  return !found.cut;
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
  // most one item, the first still unused. Which item it is does not matter, only how many of
  // each key are left. Keys are compared as paths_equal compares them, each normalised once.
  std::map<std::u16string, int32_t> unused;
  if (LauncherModel* model = LauncherModel::instance()) {
    for (const Item* item : model->items())
      if (item->get_type() == get_type()) ++unused[normalize_path(item->get_key())];
  }
  if (!unused.empty()) {
    for (Entry& entry : entries_) {
      auto it = unused.find(normalize_path(entry.key));
      if (it == unused.end() || it->second == 0) continue;
      --it->second;
      entry.checked = true;
    }
  }
  sort();
}

void GroupSource::sort() { display_order_ = order_of(entries_); }

namespace {

// Counts over positions 0 .. n - 1 with prefix sums and the search for the k-th present one.
class PositionCounts {
 public:
  explicit PositionCounts(size_t n) : tree_(n + 1, 0) {}
  void add(size_t position, int32_t delta) {
    for (size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }
  // The count over positions 0 .. end - 1.
  int32_t before(size_t end) const {
    int32_t sum = 0;
    for (size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The position of the present one with `rank` present ones before it (0-based).
  size_t at_rank(int32_t rank) const {
    size_t position = 0;
    size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (position + step < tree_.size() && tree_[position + step] <= rank) {
        position += step;
        rank -= tree_[position];
      }
    }
    return position;
  }

 private:
  std::vector<int32_t> tree_;
};

}  // namespace

// The exchange sort puts the smallest remaining key at each position in turn, and only its
// treatment of equal keys needs working out. Seen from one key value V, the elements greater
// than V never change how V's copies and the smaller elements move, so only the sequence of
// smaller elements (S) and copies (E) counts. Walking it from the front: a copy joins the back
// of a queue of the copies met so far; each S met while the queue is not empty moves the
// queue's front copy to its back (the front copy is carried to where that S stood, the S goes
// on towards the front). What is left in the queue is the copies' final order. So for copies
// e1 .. ek with c_j smaller elements after e_j and before e_j+1 (c_k: after e_k), the queue
// takes e_j, then turns by c_j. Running that backwards from the final queue over an index of
// its slots gives every copy its slot in O(k log k).
std::vector<int32_t> GroupSource::order_of(const std::vector<Entry>& entries) {
  const size_t n = entries.size();
  std::vector<int32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(i);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const int c = entries[static_cast<size_t>(a)].sort_key.compare(entries[static_cast<size_t>(b)].sort_key);
    return c < 0 || (c == 0 && a < b);
  });

  PositionCounts smaller(n);  // the positions of the keys below the current one
  std::vector<int32_t> copies;
  std::vector<int32_t> turns;
  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n &&
           entries[static_cast<size_t>(order[end])].sort_key == entries[static_cast<size_t>(order[first])].sort_key)
      ++end;
    const int32_t k = static_cast<int32_t>(end - first);
    copies.assign(order.begin() + static_cast<std::ptrdiff_t>(first), order.begin() + static_cast<std::ptrdiff_t>(end));
    turns.resize(copies.size());
    for (size_t j = 0; j < copies.size(); ++j) {
      const size_t from = static_cast<size_t>(copies[j]) + 1;
      const size_t to = j + 1 < copies.size() ? static_cast<size_t>(copies[j + 1]) : n;
      turns[j] = smaller.before(to) - smaller.before(from);
    }
    if (k > 1) {
      PositionCounts slots(static_cast<size_t>(k));
      for (int32_t s = 0; s < k; ++s) slots.add(static_cast<size_t>(s), 1);
      int32_t head = 0;  // the rank of the queue's front among the slots still held
      for (int32_t size = k; size >= 1; --size) {
        head = ((head - turns[static_cast<size_t>(size - 1)] % size) % size + size) % size;
        const int32_t back = (head + size - 1) % size;
        const size_t slot = slots.at_rank(back);
        order[first + slot] = copies[static_cast<size_t>(size - 1)];
        slots.add(slot, -1);
        if (back < head) --head;
      }
    }
    for (int32_t copy : copies) smaller.add(static_cast<size_t>(copy), 1);
    first = end;
  }
  return order;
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
