#include <program/FormMain.h>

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

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kCaption[] = u"Halvane";
// A menu longer than this is of no use; a folder full of files is not walked to its end for it.
constexpr size_t kMaxMenuFiles = 256;

class BoundedMenuFiles : public FileVisitor {
 public:
  bool on_file(const std::u16string& path) override {
    if (names.size() >= kMaxMenuFiles) return false;
    names.push_back(path);
    return true;
  }
  bool on_directory(const std::u16string&) override { return names.size() < kMaxMenuFiles; }

  std::vector<std::u16string> names;
};

}  // namespace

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
      icon_size_(*this, u"panelIconSize", Control::kKindNamed) {}

FormMain::~FormMain() = default;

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
  auto candidate = std::make_unique<PropertiesImpl>(path, screen_size(), Point{0, 0});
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
  BoundedMenuFiles files;
  walk_files(files, folder, mask, u"*", recurse, kChoiceWalkLimits);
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
