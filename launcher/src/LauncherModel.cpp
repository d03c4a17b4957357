#include <launcher/LauncherModel.h>

#include <base/core/Locks.h>
#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/os/DeviceCaps.h>
#include <launcher/LaunchFile.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

LaunchFile launch_file() { return LaunchFile(u"%app_path%/launch.ini"); }

}  // namespace

LauncherModel::LauncherModel() { load(); }

Properties& LauncherModel::dialog_skin() {
  // Loaded when a dialog first asks: a start that shows none reads no dialogs.skin.
  if (!dialog_skin_loaded_) {
    dialog_skin_loaded_ = true;
    dialog_skin_.load(u"%app_path%/dialogs.skin", settings_.get_language(), screen_size(), Point{0, 0});
  }
  return dialog_skin_;
}

LauncherModel::~LauncherModel() {
  // Nobody is left to tell: a failure now is only logged.
  notice_listener_ = nullptr;
  if (!saved_at_end_ || dirty_) save();
  delete_items();
  observers_.clear();
}

void LauncherModel::delete_items() {
  while (!items_.empty()) items_.pop_back();
}

bool LauncherModel::remove_item(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_.erase(items_.begin() + index);
  dirty_ = true;
  return true;
}

bool LauncherModel::move_item(int from, int to) {
  const int count = static_cast<int>(items_.size());
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return false;
  auto first = items_.begin();
  if (from < to) {
    std::rotate(first + from, first + from + 1, first + to + 1);
  } else {
    std::rotate(first + to, first + from, first + from + 1);
  }
  dirty_ = true;
  return true;
}

void LauncherModel::set_items_of_type(std::vector<std::u16string> keys, int type) {
  // Each key is normalised once and found by hash: the commit of a group runs at every OK of the
  // add-items form, and comparing every item with every key made thousands of items take a minute.
  // Per normalised key, the positions of its keys not matched yet, the first at the back.
  std::unordered_map<std::u16string, std::vector<size_t>> unmatched;
  for (size_t k = keys.size(); k-- > 0;) unmatched[normalize_path(keys[k])].push_back(k);
  std::vector<bool> matched(keys.size(), false);

  // From the end, so that of two items sharing one key the later one stays.
  std::vector<bool> dropped(items_.size(), false);
  for (size_t i = items_.size(); i-- > 0;) {
    const Item* item = items_[i].get();
    if (item->get_type() != type) continue;
    auto match = unmatched.find(normalize_path(item->get_key()));
    if (match != unmatched.end() && !match->second.empty()) {
      matched[match->second.back()] = true;
      match->second.pop_back();
    } else {
      dropped[i] = true;
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) items_[kept] = std::move(items_[i]);
    ++kept;
  }
  items_.resize(kept);

  for (size_t k = 0; k < keys.size(); ++k) {
    if (matched[k]) continue;
    if (std::unique_ptr<Item> item{Item::create(type, keys[k])}) items_.push_back(std::move(item));
  }
  dirty_ = true;
}

bool LauncherModel::save() { return write_list(true); }

bool LauncherModel::write_list(bool note_failure) {
  NamedMutexLock lock(LaunchFile::kMutexName);
  if (list_in_use_) {
    get_log().write_text(u"launch.ini not written: it could not be read\n");
    return false;
  }
  const LaunchFile file = launch_file();
  uint32_t error = 0;
  if (damaged_file_pending_ && !keep_damaged_file_aside(&error)) {
    get_log().write_text(u"launch.ini not written: the damaged file could not be kept aside\n");
    if (note_failure) on_write_failed(file.path(), error);
    return false;
  }
  const LaunchFile::Choices choices{settings_.get_background(), settings_.get_indent(), settings_.get_large_icons()};
  if (file.write(items_, choices, &error)) return true;
  if (note_failure) on_write_failed(file.path(), error);
  return false;
}

bool LauncherModel::keep_damaged_file_aside(uint32_t* error) {
  std::u16string kept_as;
  if (!launch_file().keep_aside(&kept_as, error)) return false;
  damaged_file_pending_ = false;
  if (!kept_as.empty()) add_notice(Notice{Notice::Kind::kKeptAside, kept_as, 0});
  return true;
}

void LauncherModel::on_write_failed(const std::u16string& path, uint32_t error) {
  const std::u16string file = expand_path_macros(path);
  const std::u16string key = normalize_path(file);
  if (std::find(failed_files_.begin(), failed_files_.end(), key) != failed_files_.end()) return;
  failed_files_.push_back(key);
  add_notice(Notice{Notice::Kind::kNotSaved, file, error});
}

void LauncherModel::add_notice(Notice notice) {
  notices_.push_back(std::move(notice));
  if (notice_listener_) notice_listener_();
}

std::vector<LauncherModel::Notice> LauncherModel::take_notices() { return std::exchange(notices_, {}); }

void LauncherModel::set_notice_listener(std::function<void()> listener) { notice_listener_ = std::move(listener); }

void LauncherModel::load() {
  const LaunchFile file = launch_file();
  std::vector<std::unique_ptr<Item>> items;
  LaunchFile::Choices choices{settings_.get_background(), settings_.get_indent(), settings_.get_large_icons()};
  // The first read's reason is dropped: the file is read again below before anything is done.
  Status first;
  DocumentState state = file.read(Item::create_from_node, items, choices, first);
  if (state == DocumentState::kDamaged || state == DocumentState::kBusy) {
    // Perhaps another program held the file at that moment: look again while no one else may
    // write it, for a moment while it stays held, and keep it aside only when it is still
    // unreadable.
    state = read_waiting_while_busy([&] {
      NamedMutexLock lock(LaunchFile::kMutexName);
      Status why;
      const DocumentState again = file.read(Item::create_from_node, items, choices, why);
      if (again == DocumentState::kDamaged) {
        file.log_damaged(why);
        damaged_file_pending_ = true;
        keep_damaged_file_aside();
      }
      return again;
    });
    if (state == DocumentState::kBusy) {
      get_log().write_text(u"launch.ini is held open by another program; the list is not read and not written\n");
      list_in_use_ = true;
    }
  }
  if (state != DocumentState::kRead) return;

  items_.reserve(items_.size() + items.size());
  for (std::unique_ptr<Item>& item : items) items_.push_back(std::move(item));
  settings_.set_background(choices.background);
  settings_.set_indent(choices.indent);
  settings_.set_large_icons(choices.large_icons);
  dirty_ = false;
}

bool LauncherModel::save_if_dirty() {
  if (!dirty_) return true;
  if (!save()) return false;
  dirty_ = false;
  return true;
}

bool LauncherModel::save_at_end() {
  // Written whether or not anything changed; a failure is the user's business only when it
  // loses a change.
  if (!write_list(dirty_)) return false;
  dirty_ = false;
  saved_at_end_ = true;
  return true;
}

void LauncherModel::notify(const Event& event) {
  // An observer may leave (or another join) while it is told; only those still registered
  // are called.
  const std::vector<ModelObserver*> snapshot = observers_;
  for (ModelObserver* observer : snapshot) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) continue;
    observer->on_model_changed(event);
  }
}

void LauncherModel::on_settings_saved() {
  dirty_ = true;
  // Settings that could not be read hold defaults, not a language the user chose.
  if (!settings_.file_in_use()) set_registry_language(settings_.get_language());
}

std::u16string LauncherModel::get_version_text() { return u"Halvane v1.21"; }

ModelObserver::ModelObserver() {
  if (LauncherModel* model = LauncherModel::instance()) model->observers_.push_back(this);
}

ModelObserver::~ModelObserver() {
  if (LauncherModel* model = LauncherModel::instance()) std::erase(model->observers_, this);
}

void ModelObserver::on_model_changed(const LauncherModel::Event&) {}
