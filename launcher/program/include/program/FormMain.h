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

#include <cstdint>
#include <string>

// The rest of `text` behind `prefix` (compared exactly), or empty when it does not begin so.
std::u16string strip_prefix(const std::u16string& text, const std::u16string& prefix);

// What the user reads of a model's notice, in the language of `properties`: the file that could
// not be saved and why ("msgNotSaved" with the path and a "msgReason..." text), or where a
// damaged list was kept ("msgListKeptAside").
std::u16string notice_text(Properties& properties, const LauncherModel::Notice& notice);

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
  // Tells what the model noted while the form was away (a save that failed meanwhile).
  void on_activate() override;
  // The program's last write of the list, made here so that a failure is told while the form is
  // still there to own the box; the form always closes.
  bool can_close() override;
  void on_timer_message(uint32_t timer_id) override;
  void on_other_instance_started(const std::u16string& command_line) override;

  void show_about();
  // Tells the user when launch.ini or settings.ini was held open by another program at the
  // start: what the form shows is not theirs, and it is not stored over the file.
  void tell_files_in_use();
  // Tells, in a box each, what the model noted and nobody was told yet: a file that could not be
  // saved (once per file and run) or a damaged list kept aside.
  void tell_notices();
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
  // Tells the model's notices once the message being handled is done, when this form is in front:
  // a box shown from inside a panel's change or the form's deactivation would run its loop
  // there, and over another program or a form of this one it would pull this form in front.
  void tell_soon();

  ControlMenuMainImpl menu_;
  ControlMenuItem apps_;
  ControlMenuPopup popup_;
  PanelIcons icons_;
  PanelIndent indent_;
  PanelBackground background_;
  PanelIconSize icon_size_;
  uint32_t tell_timer_ = 0;
  bool listening_ = false;
};
