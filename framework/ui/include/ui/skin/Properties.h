// The skin and the language table together: every typed look-up of forms and controls.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Color.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>
#include <base/io/KeyValueFile.h>
#include <base/os/CursorHandle.h>

#include <ui/skin/PropertiesImpl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// A loaded skin on its way in: whoever loads one owns it until a Properties takes it. The
// program loads one, has it checked (Properties::check) and hands that very skin over
// (Properties::use_skin).
using LoadedSkin = std::unique_ptr<PropertiesImpl>;

// Control look-ups name a form kind, a control and a property: with a form kind the control's
// record in the form's chosen variant, with an empty one the record of that name in the kind
// tree. A missing record is a skin fault (SkinFault.h), raised with its report; a missing
// property gives the caller's default, unscaled and untranslated.
class Properties {
 public:
  // An empty, invalid skin and an empty language table.
  Properties();
  ~Properties();
  Properties(const Properties&) = delete;
  Properties& operator=(const Properties&) = delete;

  // Replaces the language table with the file's (empty when it cannot be read), then loads the
  // skin; answers what load_skin answers.
  bool load(const std::u16string& skin_path, const std::u16string& language_path, Point screen_size,
            Point work_area_size);
  // A valid skin replaces the current one and every live form using this object is rebuilt.
  // A skin that is not valid leaves everything as it was and answers false: the caller decides
  // what to tell the user. A work area of (0, 0) is the current one.
  bool load_skin(const std::u16string& skin_path, Point screen_size, Point work_area_size);
  // The same with a skin the caller has loaded, and perhaps checked, itself: that very skin goes
  // live, whatever has become of its file since.
  bool use_skin(LoadedSkin skin);
  // False, with the old table kept, when the file cannot be read; otherwise the new table takes
  // its place and the live forms using this object are rebuilt.
  bool load_language(const std::u16string& path);
  void reload_forms();

  // Lengths and points are held to +-kMaxLength where they are read, far beyond any screen.
  static constexpr int32_t kMaxLength = 4096;

  int32_t get_int(const std::u16string& form_kind, const std::u16string& control, const std::u16string& property,
                  int32_t default_value);
  // Integers times the skin scale.
  int32_t get_length(const std::u16string& form_kind, const std::u16string& control, const std::u16string& property,
                     int32_t default_value);
  Point get_point(const std::u16string& form_kind, const std::u16string& control, const std::u16string& property,
                  Point default_value);
  Color get_color(const std::u16string& form_kind, const std::u16string& control, const std::u16string& property,
                  Color default_value);
  // Translated through the language table.
  std::u16string get_string(const std::u16string& form_kind, const std::u16string& control,
                            const std::u16string& property, const std::u16string& default_value);
  // The system cursor the string names; an unknown name gives the default.
  CursorHandle get_cursor(const std::u16string& form_kind, const std::u16string& control,
                          const std::u16string& property, const CursorHandle& default_value);
  PictureHandle get_picture(const std::u16string& form_kind, const std::u16string& control,
                            const std::u16string& property, const PictureHandle& default_value);
  FontHandle get_font(const std::u16string& form_kind, const std::u16string& control, const std::u16string& property,
                      const FontHandle& default_value);

  // Properties of the form's chosen variant itself.
  int32_t get_form_int(const std::u16string& form_kind, const std::u16string& property, int32_t default_value);
  Point get_form_point(const std::u16string& form_kind, const std::u16string& property, Point default_value);
  PictureHandle get_form_picture(const std::u16string& form_kind, const std::u16string& property,
                                 const PictureHandle& default_value);

  // The controls the framework creates by itself for the form: (control name, kind name).
  // An index at or beyond the count gives an empty entry.
  uint32_t get_control_count(const std::u16string& form_kind);
  std::pair<std::u16string, std::u16string> get_control_at(const std::u16string& form_kind, uint32_t index);

  // The table's value for the text, or the text itself.
  std::u16string translate(const std::u16string& text) const;
  // The table's value for the key, or the default.
  std::u16string get_text(const std::u16string& key, const std::u16string& default_value) const;

  // Builds forms with `build` against `skin` to learn whether it can show them: empty when it
  // can, otherwise the report of the first skin fault met (SkinFault.h). The forms get a holder
  // of their own, with this object's language table, and are unseen (Form.h); this object and
  // its live forms stay as they are. The skin comes back in `skin`.
  std::u16string check(LoadedSkin& skin, const std::function<void(Properties&)>& build);
  // Whether this is a check's holder: the forms and controls built with it are unseen.
  bool is_skin_check() const { return check_; }
  bool skin_valid() const { return skin_->is_valid(); }

  const std::u16string& skin_path() const { return skin_->path(); }
  int32_t skin_scale() const { return skin_->scale(); }
  const KeyValueFile& language() const { return *language_; }

 private:
  std::unique_ptr<PropertiesImpl> skin_;
  std::unique_ptr<KeyValueFile> language_;
  bool check_ = false;
};
