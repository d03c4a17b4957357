// The candidates of one group of the add-items form, each ticked when the launcher model
// already holds it, and how a group's ticks go back into the model.
#pragma once

#include <launcher/Item.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The only order the candidate lists are shown in: by title, case ignored.
extern const char16_t kSortModeName[];

// A folder walk takes no more than this many files and folders; a walk cut short counts as a
// failed scan, so that the bound can never take items away.
inline constexpr size_t kMaxScannedEntries = 4096;

// Every file under `folder` (macros kept unexpanded in the paths), in the order of the walk.
// False when the folder does not exist or the walk met more than `limit` files and folders;
// `keys` then holds what was found so far.
bool get_folder_files(const std::u16string& folder, size_t limit, std::vector<std::u16string>& keys);
bool get_program_files(std::vector<std::u16string>& keys, size_t limit = kMaxScannedEntries);
bool get_document_files(std::vector<std::u16string>& keys, size_t limit = kMaxScannedEntries);
// The ids of the indicator (settings applet) table's rows whose applet number the control-panel
// library offers, in table order; false when the library did not answer.
bool get_available_indicators(std::vector<std::u16string>& ids);
bool get_available_settings(std::vector<std::u16string>& ids);

// One group's candidates in the order the scan delivered them, shown through a display order
// sorted by title. Positions passed in are display positions, which the caller keeps in
// 0 .. count() - 1. A source whose scan failed (a folder that is not there, a walk cut short, a
// control panel that did not answer) commits nothing.
class GroupSource {
 public:
  struct Entry {
    std::u16string key;    // what an item of the kind stores: a path or an applet id
    std::u16string title;  // base_name of the key
    bool checked = false;
    std::u16string sort_key;  // the title lower-cased
  };

  virtual ~GroupSource();

  virtual int32_t count() const;
  virtual std::u16string get_text(int32_t position) const;
  virtual bool is_checked(int32_t position) const;
  virtual void set_checked(int32_t position, bool checked);
  // Makes the model's items of the source's type match the ticked entries. Items of the type
  // whose key is no candidate at all stay where they are: their file may be on a storage card
  // that is out, or their applet hidden for now.
  virtual void commit();
  virtual int32_t get_type() const = 0;

  // The display order of `entries`: ascending sort key, and among equal keys exactly the order
  // that exchanging every out-of-order pair (i < j, key[j] < key[i]) in turn would leave.
  static std::vector<int32_t> order_of(const std::vector<Entry>& entries);

  bool scanned() const { return scanned_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<int32_t>& display_order() const { return display_order_; }

 protected:
  GroupSource() = default;
  // Entries for the keys, ticked from the model's items of get_type(), then sorted. Called by
  // the sources' constructors, once get_type() answers for them.
  void build(const std::vector<std::u16string>& keys, bool scanned);
  void sort();

 private:
  const Entry& at(int32_t position) const;

  std::vector<Entry> entries_;
  std::vector<int32_t> display_order_;
  bool scanned_ = false;
};

// Every file under "%programs%" (app_pgm items).
class GroupSourcePrograms : public GroupSource {
 public:
  explicit GroupSourcePrograms(size_t limit = kMaxScannedEntries);
  int32_t get_type() const override;
};

// Every file under "%my_documents%" (app_doc items).
class GroupSourceDocuments : public GroupSource {
 public:
  explicit GroupSourceDocuments(size_t limit = kMaxScannedEntries);
  int32_t get_type() const override;
};

// The indicators whose applet the control panel offers (apl_ind items).
class GroupSourceIndicators : public GroupSource {
 public:
  GroupSourceIndicators();
  int32_t get_type() const override;
};

// The settings applets the control panel offers (apl_set items).
class GroupSourceSettings : public GroupSource {
 public:
  GroupSourceSettings();
  int32_t get_type() const override;
};

// The add-items form's groups, in the order its combo box offers them: the name the settings
// store (and the languages translate), the source of the candidates, and the type of the items
// that ticked candidates become.
enum AddItemsGroupId : size_t { kGroupPrograms, kGroupDocuments, kGroupIndicators, kGroupSettings, kGroupCount };
struct AddItemsGroup {
  const char16_t* key;
  std::unique_ptr<GroupSource> (*make_source)();
  Item::Type type;
};
extern const std::array<AddItemsGroup, kGroupCount> kAddItemsGroups;

// The group stored as `key`; the programs group for any other name.
AddItemsGroupId find_add_items_group(const std::u16string& key);
