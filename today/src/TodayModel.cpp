#include <today/TodayModel.h>

#include <base/core/Locks.h>
#include <launcher/LaunchFile.h>
#include <platform/files.h>
#include <today/Gauges.h>
#include <today/TodayRegistry.h>

#include <algorithm>

namespace today {

namespace {

// The last-write time of the file as one FILETIME count; 0 when there is no such file. The
// FILETIME itself is compared, so two saves a fraction of a millisecond apart are both seen.
uint64_t last_write_time(const std::u16string& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
}

// launch.ini in the installation folder; false without one. The buffer keeps its room from one
// refresh to the next.
bool launch_file_path(std::u16string& path) {
  read_install_dir(path);
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  if (path.empty()) return false;
  path += u"\\launch.ini";
  return true;
}

}  // namespace

TodayModel::TodayModel() = default;

TodayModel::~TodayModel() {
  background_.reset();
  clear();
}

void TodayModel::clear() {
  while (!items_.empty()) items_.pop_back();
}

bool TodayModel::load() {
  if (!launch_file_path(path_)) {
    // A bare "launch.ini" would be whatever file of that name the device root holds: without the
    // installation folder nothing is read, and the items shown stay.
    if (!missing_folder_logged_) get_log().write_text(u"TodayModel: no InstallDir, launch.ini not read\n").flush();
    missing_folder_logged_ = true;
    return false;
  }
  missing_folder_logged_ = false;
  // The cheap poll runs without the lock: the program replaces the file by a rename, so its
  // time is always that of a whole file. Only a changed time takes the lock and looks again.
  ++time_checks_;
  if (last_write_time(path_) == file_time_) return false;
  NamedMutexLock lock(LaunchFile::kMutexName);
  ++time_checks_;
  const uint64_t written = last_write_time(path_);
  if (written == file_time_) return false;
  // Stored before the parse: a file that does not parse is tried again only once it changes.
  file_time_ = written;
  ++parses_;
  std::vector<std::unique_ptr<Item>> items;
  LaunchFile::Choices choices{{}, indent_, large_icons_ != 0};
  const LaunchFile file(path_);
  Status why;
  const DocumentState state = file.read(create_item_from_node, items, choices, why, LaunchFile::kMaxItems);
  if (state == DocumentState::kDamaged) file.log_damaged(why);
  if (state != DocumentState::kRead) return false;

  clear();
  items_ = std::move(items);
  background_ = choices.background.empty() ? PictureHandle() : PictureHandle(choices.background, false, 1);
  indent_ = std::clamp(choices.indent, 1, 15);
  large_icons_ = choices.large_icons ? 1 : 0;
  return true;
}

}  // namespace today
