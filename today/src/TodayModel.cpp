#include <today/TodayModel.h>

#include <base/Locks.h>
#include <base/Xml.h>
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
    if (!missing_folder_logged_)
      get_log().write_text(u"TodayModel: no InstallDir, launch.ini not read\n").flush();
    missing_folder_logged_ = true;
    return false;
  }
  missing_folder_logged_ = false;
  // The cheap poll runs without the lock: the program replaces the file by a rename, so its
  // time is always that of a whole file. Only a changed time takes the lock and looks again.
  ++time_checks_;
  if (last_write_time(path_) == file_time_) return false;
  NamedMutexLock lock(u"Halvane");
  ++time_checks_;
  const uint64_t written = last_write_time(path_);
  if (written == file_time_) return false;
  // Stored before the parse: a file that does not parse is tried again only once it changes.
  file_time_ = written;
  ++parses_;
  XmlNode document = xml_load(path_);
  XmlNode launch = xml_find_child(document, u"Launch");
  if (!launch) return false;

  clear();
  XmlNode list = xml_find_child(launch, u"Items");
  const int count = xml_child_count(list);
  for (int i = 0; i < count; ++i) {
    Item* item = create_item_from_node(xml_child_at(list, i));
    if (item) items_.emplace_back(item);
  }

  XmlNode properties = xml_find_child(launch, u"Properties");
  std::u16string background;
  xml_get_string(properties, u"background", background);
  background_ = background.empty() ? PictureHandle() : PictureHandle(background, false, 1);
  int indent = indent_;
  xml_get_int(properties, u"indent", indent);
  indent_ = std::clamp(indent, 1, 15);
  bool large = large_icons_ != 0;
  if (xml_get_bool(properties, u"largeicon", large)) large_icons_ = large ? 1 : 0;
  return true;
}

}  // namespace today
