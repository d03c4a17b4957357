// launch.ini: the item list and the three display choices, shared with the Today plug-in,
// which reads it under the same named mutex.
#include <launcher/LauncherModel.h>

#include <base/Locks.h>
#include <base/Log.h>
#include <base/Paths.h>
#include <base/Xml.h>
#include <platform/files.h>

#include "DocumentFile.h"

namespace {

const char16_t kLaunchFile[] = u"%app_path%/launch.ini";
const char16_t kDamagedFile[] = u"%app_path%/launch.ini.bad";
const char16_t kMutexName[] = u"Halvane";

// Far beyond any list a user builds (an item takes about a hundred bytes), and small
// enough to read at once.
constexpr size_t kMaxLaunchBytes = 8 * 1024 * 1024;

}  // namespace

bool LauncherModel::save() {
  NamedMutexLock lock(kMutexName);
  if (damaged_file_pending_ && !keep_damaged_file_aside()) {
    get_log().write_text(u"launch.ini not written: the damaged file could not be kept aside\n");
    return false;
  }

  const XmlNode document = xml_create();
  const XmlNode launch = xml_append_child(document, u"Launch");
  const XmlNode properties = xml_append_child(launch, u"Properties");
  xml_set_string(properties, u"background", settings_.get_background());
  xml_set_int(properties, u"indent", settings_.get_indent());
  xml_set_bool(properties, u"largeicon", settings_.get_large_icons());
  const XmlNode list = xml_append_child(launch, u"Items");
  for (const Item* item : items_) item->save(list);

  // xml_save writes a temporary file beside launch.ini and renames it over the old one, so
  // a reader, or a crash in the middle, sees the old list or the new one, never a part.
  if (!xml_save(document, kLaunchFile)) {
    get_log().write_text(u"launch.ini could not be written\n");
    return false;
  }
  return true;
}

// Moves a launch.ini that could not be read to launch.ini.bad, replacing an older one.
// Called with the mutex held.
bool LauncherModel::keep_damaged_file_aside() {
  const std::u16string from = expand_path_macros(kLaunchFile);
  const std::u16string to = expand_path_macros(kDamagedFile);
  if (!file_exists(from)) {
    damaged_file_pending_ = false;
    return true;
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    get_log().write_text(u"launch.ini could not be read nor kept aside as launch.ini.bad\n");
    return false;
  }
  get_log().write_text(u"launch.ini could not be read; kept as launch.ini.bad\n");
  damaged_file_pending_ = false;
  return true;
}

void LauncherModel::load() {
  XmlNode document;
  DocumentState state = read_document(kLaunchFile, kMaxLaunchBytes, document);
  XmlNode launch = xml_find_child(document, u"Launch");
  if (state != DocumentState::missing && !launch) {
    // Perhaps the plug-in held the file at that moment; look again while no one else may,
    // and keep the file aside only when it is still unreadable.
    NamedMutexLock lock(kMutexName);
    state = read_document(kLaunchFile, kMaxLaunchBytes, document);
    launch = xml_find_child(document, u"Launch");
    if (state != DocumentState::missing && !launch) {
      damaged_file_pending_ = true;
      keep_damaged_file_aside();
    }
  }
  if (!launch) return;

  const XmlNode properties = xml_find_child(launch, u"Properties");
  const XmlNode list = xml_find_child(launch, u"Items");
  const int count = xml_child_count(list);
  for (int i = 0; i < count; ++i) {
    if (Item* item = Item::create_from_node(xml_child_at(list, i))) items_.push_back(item);
  }

  std::u16string background;
  xml_get_string(properties, u"background", background);
  settings_.set_background(background);
  int indent = settings_.get_indent();
  xml_get_int(properties, u"indent", indent);
  settings_.set_indent(indent);
  bool large = settings_.get_large_icons();
  xml_get_bool(properties, u"largeicon", large);
  settings_.set_large_icons(large);

  dirty_ = false;
}
