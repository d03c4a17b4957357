// The user's choices: skin, language, sort mode and last background folder live in
// settings.ini; background, gap and icon size travel in launch.ini for the Today plug-in.
#pragma once

#include <base/io/FileSearch.h>

#include <string>

// The bounds of every search for skin and language files (the start's validation and the main
// form's menus): the folders are the user's, and a start must end whatever they hold.
inline constexpr WalkLimits kChoiceWalkLimits{256, 16384};

class LauncherSettings {
 public:
  // Defaults, then whatever settings.ini holds (validated against the files present).
  LauncherSettings();
  ~LauncherSettings();
  LauncherSettings(const LauncherSettings&) = delete;
  LauncherSettings& operator=(const LauncherSettings&) = delete;

  // Reads settings.ini; writes nothing. A file that another process holds open is waited for a
  // moment; when it stays held, the defaults are used and file_in_use() is true.
  void load();
  // Writes settings.ini through a temporary file beside it, then tells the model (which
  // publishes the language for the Today plug-in). False, with a log line, when the file
  // could not be written, and the model notes the failure for the user; the values in memory
  // stay either way. While file_in_use(), neither the file nor the language is written over:
  // the choices stay in memory.
  bool save();
  // settings.ini was there at the start but another process held it open: the values are the
  // defaults, and the file is left as it is.
  bool file_in_use() const { return file_in_use_; }

  // Each setter saves, also when the value did not change.
  bool set_skin(const std::u16string& path);
  bool set_language(const std::u16string& path);
  // A non-empty path also becomes the last background path.
  bool set_background(const std::u16string& path);
  // Clamped to 1..15.
  bool set_indent(int indent);
  bool set_large_icons(bool large);
  // Not stored anywhere: no save.
  void set_group(const std::u16string& name);

  std::u16string get_skin() const { return skin_; }
  std::u16string get_language() const { return language_; }
  std::u16string get_background() const { return background_; }
  std::u16string get_background_path() const { return background_path_; }
  std::u16string get_sorting() const { return sorting_; }
  std::u16string get_group() const { return group_; }
  bool get_large_icons() const { return largeicon_; }
  int get_indent() const { return indent_; }

  // The path to use for a stored file choice: the stored text when a file matching
  // `pattern` under `folder` (and its subfolders when `recursive`) is the same path, else
  // the first file the search meets, else the empty text. The search goes no further than
  // kChoiceWalkLimits.
  static std::u16string validate_file(const std::u16string& folder, const std::u16string& stored,
                                      const std::u16string& pattern, bool recursive);

 private:
  std::u16string skin_;
  std::u16string language_;
  std::u16string background_;
  std::u16string background_path_;
  std::u16string sorting_;
  std::u16string group_;
  bool largeicon_;
  int indent_;
  bool file_in_use_ = false;
};

// Publishes the language file's path where the Today plug-in reads it:
// HKEY_CURRENT_USER\Software\OMBRIX\Halvane, "Language".
bool set_registry_language(const std::u16string& path);
