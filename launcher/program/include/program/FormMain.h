// The program's main form: the icon grid and the gap, background and icon-size panels, with a
// menu that adds items and a popup that changes the skin and the language, shows the about
// form and leaves the program.
#pragma once

#include <ui/forms/Form.h>
#include <ui/menus/ControlMenuItem.h>
#include <ui/menus/ControlMenuMainImpl.h>
#include <ui/menus/ControlMenuPopup.h>
#include <ui/menus/MenuItem.h>

#include <launcher/LauncherModel.h>
#include <program/GridIcons.h>
#include <program/MainPanels.h>

#include <string>

// The rest of `text` behind `prefix` (compared exactly), or empty when it does not begin so.
std::u16string strip_prefix(const std::u16string& text, const std::u16string& prefix);

// Needs the launcher model. Skins are found under kSkinFolder, languages in kLanguageFolder;
// both keep their trailing separator, so that an entry's id holds its path relative to the
// folder itself. A skin or language chosen from the menu is loaded before it is stored: one
// that cannot be shown on this screen (or read) leaves the current one, and the user is told.
class FormMain : public Form, public ModelObserver {
 public:
  static constexpr char16_t kSkinFolder[] = u"%app_path%/skin/";
  static constexpr char16_t kLanguageFolder[] = u"%app_path%/";
  static constexpr char16_t kSkinMask[] = u"*.skin";
  static constexpr char16_t kLanguageMask[] = u"*.lng";

  explicit FormMain(Properties& properties);
  ~FormMain() override;

  // "#ScreenResolution#" reloads the skin in use for the new screen; "mitApps" runs the
  // add-items form; "mitExit" closes the form; "mitAbout" shows the about form; "mitSkin" and
  // "mitLanguage" followed by a path relative to their folder choose that file.
  void on_command(const std::u16string& command) override;
  // Fills "mitMenu": the skin and language submenus (each only with two files or more), a
  // separator, "mitAbout" and "mitExit".
  void on_menu_popup(MenuItem& item) override;
  // Writes a changed item list, so that the Today screen shows it while the user is away.
  void on_deactivate() override;
  void on_other_instance_started(const std::u16string& command_line) override;

  void show_about();
  // Tells the user when launch.ini or settings.ini was held open by another program at the
  // start: what the form shows is not theirs, and it is not stored over the file.
  void tell_files_in_use();
  // A submenu `prefix` of the files matching `mask` under `folder`, one entry each (id: the
  // prefix and the path relative to the folder; text: the bare name; checked: the file is
  // `current`); with fewer than two files an entry "invalid" with no children.
  static MenuItem build_file_submenu(const std::u16string& folder, const std::u16string& current,
                                     const std::u16string& mask, bool recurse, const std::u16string& prefix,
                                     const std::u16string& text);

  PanelIcons& icons() { return icons_; }
  PanelIndent& indent() { return indent_; }
  PanelBackground& background() { return background_; }
  PanelIconSize& icon_size() { return icon_size_; }
  ControlMenuItem& apps_entry() { return apps_; }
  ControlMenuPopup& menu_popup() { return popup_; }

 private:
  // Loads the skin once and checks it for this screen; only a skin that passes is stored (when
  // `store`), and that loaded skin replaces the one in use. False when refused.
  bool change_skin(const std::u16string& path, bool store);
  bool change_language(const std::u16string& path);
  LauncherModel& model() const;

  ControlMenuMainImpl menu_;
  ControlMenuItem apps_;
  ControlMenuPopup popup_;
  PanelIcons icons_;
  PanelIndent indent_;
  PanelBackground background_;
  PanelIconSize icon_size_;
};
