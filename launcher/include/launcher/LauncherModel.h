// The Halvane program's state: the user's items in display order, the settings, the dialog
// skin, the changed flag and the observers that hear of changes. One object at a time,
// reached through LauncherModel::instance().
#pragma once

#include <base/io/Singleton.h>
#include <launcher/Item.h>
#include <launcher/LauncherSettings.h>
#include <ui/skin/Properties.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ModelObserver;

class LauncherModel : public Singleton<LauncherModel> {
 public:
  // What changed; the caller of notify says.
  struct Event {
    bool items_changed = false;  // items or display choices: the icon grid lays itself out again
    bool group_changed = false;  // the add-items form's group: its list switches source
  };

  // What the user must be told of, once: a file the program could not save (the first failed
  // write of each file in the model's life; later ones are not told again, and every later save
  // still tries), or a damaged launch.ini kept aside under another name.
  struct Notice {
    enum class Kind { kNotSaved, kKeptAside };
    Kind kind = Kind::kNotSaved;
    // The file not saved, or the copy the damaged list was kept as: a device path.
    std::u16string path;
    // Why the file was not saved: the system's error code.
    uint32_t error = 0;
  };

  // Reads settings.ini and launch.ini.
  LauncherModel();
  // Writes launch.ini, unless save_at_end wrote it and nothing changed since; then deletes the
  // items.
  ~LauncherModel();

  // The items in display order, to read only: the model owns them, and the operations below
  // are the only way to change the list.
  class ItemsView {
   public:
    class Iterator {
     public:
      using Base = std::vector<std::unique_ptr<Item>>::const_iterator;
      explicit Iterator(Base at) : at_(at) {}
      const Item* operator*() const { return at_->get(); }
      Iterator& operator++() {
        ++at_;
        return *this;
      }
      bool operator==(const Iterator& other) const { return at_ == other.at_; }

     private:
      Base at_;
    };
    explicit ItemsView(const std::vector<std::unique_ptr<Item>>& items) : items_(items) {}
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const Item* operator[](size_t index) const { return items_[index].get(); }
    const Item* front() const { return items_.front().get(); }
    const Item* back() const { return items_.back().get(); }
    Iterator begin() const { return Iterator(items_.begin()); }
    Iterator end() const { return Iterator(items_.end()); }

   private:
    const std::vector<std::unique_ptr<Item>>& items_;
  };
  ItemsView items() const { return ItemsView(items_); }
  LauncherSettings& settings() { return settings_; }
  // The dialog skin in the chosen language, loaded at the first call.
  Properties& dialog_skin();
  bool is_dirty() const { return dirty_; }

  // True when the index named an item, which is deleted; false and nothing changed otherwise.
  bool remove_item(int index);
  // Moves the item at `from` so that it stands at `to`, the others keeping their order; true.
  // False and nothing changed when the indexes are equal or either lies outside the list.
  bool move_item(int from, int to);
  // Makes the items of `type` match `keys` (compared as paths): items without a key go,
  // keys without an item are appended in their order. Marks the model changed.
  void set_items_of_type(std::vector<std::u16string> keys, int type);

  // Writes launch.ini under the named mutex "Halvane", through a temporary file beside it;
  // false, with a log line and a notice (see Notice), when it was not written. A damaged
  // launch.ini found by load is kept aside first and is never written over; nor is one that
  // list_in_use(), which was told at the start.
  bool save();
  // Reads launch.ini; a file that is there but cannot be read is kept aside as launch.ini.bad
  // (or, when earlier copies are there, under the first free name launch.ini.bad2, ...). One
  // that another program holds open is waited for a moment; when it stays held, the list stays
  // empty and list_in_use() is true.
  void load();
  // launch.ini was there at the start but another program held it open: the list shown is not
  // the user's, and launch.ini is left as it is.
  bool list_in_use() const { return list_in_use_; }
  // Saves when changed; the flag is cleared only by a save that succeeded.
  bool save_if_dirty();
  // The program's last write of launch.ini, whether or not anything changed, made while its main
  // form can still tell of a failure (noted only when a change is lost). The model's end writes
  // the file again only when this failed or something changed since.
  bool save_at_end();

  // The notices not handed out yet, oldest first; each is handed out once.
  std::vector<Notice> take_notices();
  bool has_notices() const { return !notices_.empty(); }
  // Called after each new notice, so the program can tell the user; none when empty.
  void set_notice_listener(std::function<void()> listener);
  // A write of `path` (macros allowed) failed with `error`: a notice, unless a failure of that
  // file was noted before.
  void on_write_failed(const std::u16string& path, uint32_t error);

  void notify(const Event& event);
  // Every write of settings.ini: launch.ini must follow, and the Today plug-in learns the
  // language.
  void on_settings_saved();

  static std::u16string get_version_text();

 private:
  friend class ModelObserver;

  // Called with the mutex held. False, with the move's error in `error`, when the damaged file
  // is still where it was.
  bool keep_damaged_file_aside(uint32_t* error = nullptr);
  // save(), noting a failure for the user only when `note_failure`.
  bool write_list(bool note_failure);
  void delete_items();
  void add_notice(Notice notice);

  std::vector<ModelObserver*> observers_;
  bool dirty_ = false;
  Properties dialog_skin_;
  bool dialog_skin_loaded_ = false;
  std::vector<std::unique_ptr<Item>> items_;
  LauncherSettings settings_;
  // A damaged launch.ini that could not yet be moved aside: saves must not replace it.
  bool damaged_file_pending_ = false;
  bool list_in_use_ = false;
  bool saved_at_end_ = false;
  std::vector<Notice> notices_;
  // The files whose failed write was noted: each is told once.
  std::vector<std::u16string> failed_files_;
  std::function<void()> notice_listener_;
};

// Registers with the model when built and leaves it when destroyed, so the model must
// exist before and outlive every observer.
class ModelObserver {
 public:
  ModelObserver();
  virtual ~ModelObserver();
  ModelObserver(const ModelObserver&) = delete;
  ModelObserver& operator=(const ModelObserver&) = delete;

  virtual void on_model_changed(const LauncherModel::Event& event);
};
