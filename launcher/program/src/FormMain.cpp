#include <program/FormMain.h>

#include <base/core/Text.h>
#include <base/io/FileSearch.h>
#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/os/DeviceCaps.h>

#include <ui/menus/MenuProvider.h>
#include <ui/skin/Properties.h>

#include <launcher/LauncherSettings.h>

#include <program/FormAbout.h>
#include <program/FormApplications.h>
#include <program/ProgramSkin.h>

#include <platform/files.h>
#include <platform/user.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kCaption[] = u"Halvane";
// A menu longer than this is of no use; a folder full of files is not walked to its end for it.
constexpr size_t kMaxMenuFiles = 256;

// `text` with each "%1", "%2", ... replaced by that value; what a value holds is not looked into.
std::u16string fill_in(const std::u16string& text, std::initializer_list<std::u16string> values) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' &&
        static_cast<size_t>(text[i + 1] - u'1') < values.size()) {
      out += *(values.begin() + (text[i + 1] - u'1'));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The language key of why a file was not saved; null for an error told by its number.
const char16_t* reason_key(const LauncherModel::Notice& notice) {
  switch (notice.error) {
    case ERROR_DISK_FULL:
      return u"msgReasonDiskFull";
    case ERROR_SHARING_VIOLATION:
      return u"msgReasonInUse";
    case ERROR_ACCESS_DENIED: {
      // The device refuses to replace a read-only file with this error too.
      const DWORD attributes = GetFileAttributesW(notice.path.c_str());
      const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
      return read_only ? u"msgReasonReadOnly" : u"msgReasonAccessDenied";
    }
    default:
      return nullptr;
  }
}

}  // namespace

std::u16string notice_text(Properties& properties, const LauncherModel::Notice& notice) {
  if (notice.kind == LauncherModel::Notice::Kind::kKeptAside)
    return fill_in(properties.translate(u"msgListKeptAside"), {notice.path});
  const char16_t* key = reason_key(notice);
  const std::u16string reason = key != nullptr ? properties.translate(key)
                                               : fill_in(properties.translate(u"msgReasonError"),
                                                         {decimal_text(static_cast<int64_t>(notice.error))});
  return fill_in(properties.translate(u"msgNotSaved"), {notice.path, reason});
}

std::u16string strip_prefix(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return u"";
  return text.substr(prefix.size());
}

FormMain::FormMain(Properties& properties)
    : Form(nullptr, properties, u"FormMain", nullptr),
      menu_(*this, u"menu", Control::kKindNamed),
      apps_(*this, u"mitApps", properties.translate(u"mitApps"), 0, kTagSmartphoneOk),
      popup_(*this, u"mitMenu", properties.translate(u"mitMenu"), 1, kTagSmartphoneMenu),
      icons_(*this, u"panelIcons", Control::kKindNamed),
      indent_(*this, u"panelIndent", Control::kKindNamed),
      background_(*this, u"panelBackground", Control::kKindNamed),
      icon_size_(*this, u"panelIconSize", Control::kKindNamed) {
  // A form of the skin check (built before the model, or beside the live form) tells nothing.
  LauncherModel* model = LauncherModel::instance();
  if (model == nullptr || get_properties().is_skin_check()) return;
  model->set_notice_listener([this] { tell_soon(); });
  listening_ = true;
}

FormMain::~FormMain() {
  if (listening_) {
    if (LauncherModel* model = LauncherModel::instance()) model->set_notice_listener(nullptr);
  }
  if (tell_timer_ != 0) kill_timer(tell_timer_);
}

LauncherModel& FormMain::model() const { return *LauncherModel::instance(); }

void FormMain::on_command(const std::u16string& command) {
  if (command == u"#ScreenResolution#") {
    // The skin in use, which need not be the stored one; the stored choice stays as it is.
    change_skin(get_properties().skin_path(), false);
  } else if (command == u"mitApps") {
    auto applications = std::make_unique<FormApplications>(this, get_properties());
    applications->do_modal();
    model().notify(LauncherModel::Event{true, false});
    icons_.set_focus();
  } else if (command == u"mitExit") {
    close();
  } else if (command == u"mitAbout") {
    show_about();
  } else if (const std::u16string skin = strip_prefix(command, u"mitSkin"); !skin.empty()) {
    change_skin(join_path(kSkinFolder, skin), true);
  } else if (const std::u16string language = strip_prefix(command, u"mitLanguage"); !language.empty()) {
    change_language(join_path(kLanguageFolder, language));
  }
}

bool FormMain::change_skin(const std::u16string& path, bool store) {
  // Read once: the skin that passed the check is the one that goes live, even when its file is
  // replaced meanwhile.
  LoadedSkin candidate = std::make_unique<PropertiesImpl>(path, screen_size(), Point{0, 0});
  const std::u16string fault = program_skin_fault(get_properties(), candidate);
  if (!fault.empty()) {
    get_log().write_text(u"FormMain: skin {").write_string(path).write_text(u"} refused: ").write_string(fault);
    get_log().write_text(u"\n");
    message_box(kCaption, get_properties().translate(u"msgSkinRefused"));
    return false;
  }
  if (store) model().settings().set_skin(path);
  return get_properties().use_skin(std::move(candidate));
}

bool FormMain::change_language(const std::u16string& path) {
  if (!get_properties().load_language(path)) {
    get_log().write_text(u"FormMain: language {").write_string(path).write_text(u"} refused\n");
    message_box(kCaption, get_properties().translate(u"msgLanguageRefused"));
    return false;
  }
  model().settings().set_language(path);
  model().dialog_skin().load_language(path);
  return true;
}

void FormMain::on_menu_popup(MenuItem& item) {
  // A form built before the model (a skin check's) has nothing to offer.
  if (item.id != u"mitMenu" || LauncherModel::instance() == nullptr) return;
  Properties& properties = get_properties();
  LauncherSettings& settings = model().settings();
  MenuItem skins = build_file_submenu(kSkinFolder, settings.get_skin(), kSkinMask, true, u"mitSkin",
                                      properties.translate(u"mitSkin"));
  if (!skins.children.empty()) item.children.add(skins);
  MenuItem languages = build_file_submenu(kLanguageFolder, settings.get_language(), kLanguageMask, true, u"mitLanguage",
                                          properties.translate(u"mitLanguage"));
  if (!languages.children.empty()) item.children.add(languages);
  item.set_separator_after_last();
  item.children.add(MenuItem(u"mitAbout", properties.translate(u"mitAbout")));
  item.children.add(MenuItem(u"mitExit", properties.translate(u"mitExit")));
}

MenuItem FormMain::build_file_submenu(const std::u16string& folder, const std::u16string& current,
                                      const std::u16string& mask, bool recurse, const std::u16string& prefix,
                                      const std::u16string& text) {
  const CollectedFiles files = collect_files(folder, mask, recurse, kChoiceWalkLimits, kMaxMenuFiles);
  if (files.names.size() < 2) return MenuItem(u"invalid", u"");
  MenuItem submenu(prefix, text);
  for (const std::u16string& file : files.names) {
    MenuItem entry(prefix + relative_path(folder, file), menu_text_of_name(base_name(file)));
    entry.checked = paths_equal(file, current);
    submenu.children.add(entry);
  }
  return submenu;
}

void FormMain::on_deactivate() {
  get_log().write_text(u"FormMain::on_deactivate()\n");
  // A form built before the model (a skin check's) has nothing to save.
  if (LauncherModel* model = LauncherModel::instance()) model->save_if_dirty();
}

void FormMain::on_activate() {
  Form::on_activate();
  if (listening_ && model().has_notices()) tell_soon();
}

bool FormMain::can_close() {
  if (!listening_) return true;
  model().save_at_end();
  tell_notices();
  return true;
}

void FormMain::tell_soon() {
  if (tell_timer_ == 0) tell_timer_ = set_timer(0);
}

void FormMain::on_timer_message(uint32_t timer_id) {
  if (timer_id == 0 || timer_id != tell_timer_) {
    Form::on_timer_message(timer_id);
    return;
  }
  kill_timer(tell_timer_);
  tell_timer_ = 0;
  // Not in front: the next activation asks again.
  const HWND window = get_window();
  if (GetForegroundWindow() == window && IsWindowEnabled(window)) tell_notices();
}

void FormMain::tell_notices() {
  if (!listening_) return;
  // Taken first: a box runs a loop, in which another notice may come and be told after these.
  for (const LauncherModel::Notice& notice : model().take_notices()) {
    const std::u16string text = notice_text(get_properties(), notice);
    get_log().write_text(u"FormMain: told {").write_string(text).write_text(u"}\n");
    message_box(kCaption, text);
  }
}

void FormMain::on_other_instance_started(const std::u16string& command_line) {
  Form::on_other_instance_started(command_line);
  get_log().write_text(u"FormMain::on_other_instance_started '").write_string(command_line).write_text(u"'\n");
}

void FormMain::tell_files_in_use() {
  if (model().list_in_use()) message_box(kCaption, get_properties().translate(u"msgListInUse"));
  if (model().settings().file_in_use()) message_box(kCaption, get_properties().translate(u"msgSettingsInUse"));
}

void FormMain::show_about() {
  auto about = std::make_unique<FormAbout>(this, get_properties(), u"FormAbout", LauncherModel::get_version_text());
  about->do_modal();
}
