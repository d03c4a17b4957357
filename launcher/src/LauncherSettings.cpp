#include <launcher/LauncherSettings.h>

#include <launcher/LauncherModel.h>

#include <base/core/Text.h>
#include <base/io/FileInfo.h>
#include <base/io/FileSearch.h>
#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/io/Registry.h>
#include <base/io/Xml.h>

#include <launcher/DocumentFile.h>
#include <platform/kernel.h>

#include <algorithm>
#include <vector>

namespace {

const char16_t kSettingsFile[] = u"%app_path%/settings.ini";
const char16_t kSettingsRoot[] = u"Settings";
const char16_t kSortName[] = u"sortName";
const char16_t kSortLaunch[] = u"sortLaunch";

// settings.ini holds four paths and a word; anything near this size is not ours.
constexpr size_t kMaxSettingsBytes = 256 * 1024;
// The candidates of one choice come from the user's folders; a search that meets more
// than this many stops there.
constexpr size_t kMaxCandidates = 4096;

// Whether `stored` names a file that a search of `folder` for `pattern` (a "*.ext" mask) would
// meet were it not bounded: an existing file inside the folder (directly, unless `recursive`)
// with that extension.
bool within_search(const std::u16string& folder, const std::u16string& stored, const std::u16string& pattern,
                   bool recursive) {
  if (pattern.size() < 3 || pattern.compare(0, 2, u"*.") != 0 ||
      pattern.find_first_of(u"*?", 2) != std::u16string::npos)
    return false;
  if (stored.find_first_of(u"*?") != std::u16string::npos) return false;
  const std::u16string base = normalize_path(folder) + u"\\";
  const std::u16string path = normalize_path(stored);
  if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return false;
  const std::vector<std::u16string> below = split_string(path.substr(base.size()), u'\\');
  if (!recursive && below.size() != 1) return false;
  for (const std::u16string& part : below)
    if (part.empty() || part == u"." || part == u"..") return false;
  if (extension_part(path) != to_lower(pattern.substr(2))) return false;
  const FileInfo info(stored);
  return info.exists() && (info.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

LauncherSettings::LauncherSettings() : sorting_(kSortName), group_(u"groupProgram"), largeicon_(false), indent_(1) {
  load();
}

LauncherSettings::~LauncherSettings() = default;

void LauncherSettings::load() {
  XmlNode document;
  // A damaged file reads as an empty one, below: why it is damaged changes nothing.
  Status why;
  const DocumentState state =
      read_waiting_while_busy([&] { return read_document(kSettingsFile, kMaxSettingsBytes, document, why); });
  file_in_use_ = state == DocumentState::kBusy;
  if (file_in_use_) {
    get_log().write_text(u"settings.ini is held open by another program; the choices are not read and not stored\n");
  }
  // A missing or unreadable file reads as a root without attributes.
  const XmlNode root = xml_find_child(document, kSettingsRoot);

  std::u16string stored_skin;
  xml_get_string(root, u"skin", stored_skin);
  skin_ = validate_file(u"%app_path%/skin", stored_skin, u"*.skin", true);

  // The same recursive search under the program folder that the language menu offers.
  std::u16string stored_language;
  xml_get_string(root, u"language", stored_language);
  language_ = validate_file(u"%app_path%", stored_language, u"*.lng", true);

  xml_get_string(root, u"sorting", sorting_);
  if (sorting_ != kSortLaunch) sorting_ = kSortName;

  xml_get_string(root, u"background_path", background_path_);
}

bool LauncherSettings::save() {
  if (file_in_use_) {
    // The choices in the file were never read: the defaults must not replace them.
    get_log().write_text(u"settings.ini not written: it could not be read\n");
    if (LauncherModel* model = LauncherModel::instance()) model->on_settings_saved();
    return false;
  }
  const XmlNode document = xml_create();
  const XmlNode root = xml_append_child(document, kSettingsRoot);
  xml_set_string(root, u"skin", skin_);
  xml_set_string(root, u"language", language_);
  xml_set_string(root, u"sorting", sorting_);
  xml_set_string(root, u"background_path", background_path_);
  const bool saved = xml_save(document, kSettingsFile);
  const DWORD error = saved ? 0 : GetLastError();
  if (!saved)
    get_log()
        .write_text(u"settings.ini could not be written: error ")
        .write_long(static_cast<long>(error))
        .write_text(u"\n");
  // launch.ini carries part of the choices, so the model is told whether or not the write
  // succeeded.
  if (LauncherModel* model = LauncherModel::instance()) {
    if (!saved) model->on_write_failed(kSettingsFile, error);
    model->on_settings_saved();
  } else {
    set_registry_language(language_);
  }
  return saved;
}

bool LauncherSettings::set_skin(const std::u16string& path) {
  skin_ = path;
  return save();
}

bool LauncherSettings::set_language(const std::u16string& path) {
  language_ = path;
  return save();
}

bool LauncherSettings::set_background(const std::u16string& path) {
  if (!path.empty()) background_path_ = path;
  background_ = path;
  return save();
}

bool LauncherSettings::set_indent(int value) {
  indent_ = std::clamp(value, 1, 15);
  return save();
}

bool LauncherSettings::set_large_icons(bool large) {
  largeicon_ = large;
  return save();
}

void LauncherSettings::set_group(const std::u16string& name) { group_ = name; }

std::u16string LauncherSettings::validate_file(const std::u16string& folder, const std::u16string& stored,
                                               const std::u16string& pattern, bool recursive) {
  const CollectedFiles found = collect_files(folder, pattern, recursive, kChoiceWalkLimits, kMaxCandidates);
  if (!stored.empty()) {
    for (const std::u16string& name : found.names) {
      if (paths_equal(name, stored)) return stored;
    }
    // A search that stopped at its bounds has not seen every file: the user's choice beyond
    // them stays.
    if (found.cut && within_search(folder, stored, pattern, recursive)) return stored;
  }
  if (found.names.empty()) return {};
  return found.names.front();
}

bool set_registry_language(const std::u16string& path) {
  return registry_write_string(u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane", u"Language", path);
}
