/*
 * Answers lookups of skin values and texts for forms and controls, from a loaded PropertiesImpl
 * and a language table. A lookup first finds the record for a form kind and control, then reads a
 * typed property from it and falls back to the caller's default. Lengths and points are held to a
 * fixed range on the way out, and strings pass through the language table. Replacing the skin or
 * loading a language rebuilds the live forms that use this object, so the new data must be in
 * place before reload_forms runs.
 */
#include <ui/skin/Properties.h>

#include <base/io/Log.h>

#include <ui/skin/LiveForms.h>
#include <ui/skin/SkinFault.h>

#include <algorithm>
#include <cstdint>

namespace {

// Every length and point a skin gives is held to this range where it is read: controls add,
// subtract and tile by them, and no screen comes near it, so a crafted skin's extremes can
// neither overflow that arithmetic nor make a paint run for ever.
int32_t skin_length(int64_t value) {
  // Takes 64 bits so that a caller can pass a scaled product that no longer fits in 32.
  return static_cast<int32_t>(std::clamp<int64_t>(value, -Properties::kMaxLength, Properties::kMaxLength));
}

Point skin_point(Point value) { return Point{skin_length(value.x), skin_length(value.y)}; }

void log_refused_language(const std::u16string& path, const Status& why) {
  get_log()
      .write_text(u"language {")
      .write_string(path)
      .write_text(u"} refused: ")
      .write_text(why.rule())
      .write_text(u"\n");
}

}  // namespace

// Both members exist from the start, so the lookups use them without a null check.
Properties::Properties() : skin_(std::make_unique<PropertiesImpl>()), language_(std::make_unique<KeyValueFile>()) {}

// The language table goes first, then the skin.
Properties::~Properties() {
  language_.reset();
  skin_.reset();
}

bool Properties::load(const std::u16string& skin_path, const std::u16string& language_path, Point screen_size,
                      Point work_area_size) {
  auto table = std::make_unique<KeyValueFile>();
  if (!table->parse(language_path)) log_refused_language(language_path, table->status());
  // The table goes in before the skin, because use_skin rebuilds the forms and they read their
  // texts from it. Unlike load_language, this puts the new table in place even when parse reported
  // a failure.
  language_ = std::move(table);
  return load_skin(skin_path, screen_size, work_area_size);
}

bool Properties::load_skin(const std::u16string& skin_path, Point screen_size, Point work_area_size) {
  return use_skin(std::make_unique<PropertiesImpl>(skin_path, screen_size, work_area_size));
}

bool Properties::use_skin(LoadedSkin skin) {
  // A refused skin leaves the current one in use and no form is touched.
  if (!skin || !skin->is_valid()) return false;
  skin_ = std::move(skin);
  reload_forms();
  return true;
}

// Tries a skin out by running build against it and returns the text of the fault, if one was
// raised. The skin is borrowed: it moves into a temporary holder and back, so the caller can still
// pass it to use_skin.
std::u16string Properties::check(LoadedSkin& skin, const std::function<void(Properties&)>& build) {
  if (!skin || !skin->is_valid()) return u"the skin is missing or not valid";
  // A holder of its own: no live form is rebuilt, and the forms built go with it.
  Properties holder;
  holder.check_ = true;
  // A copy of the table, so that nothing build does to the holder's language reaches this object.
  holder.language_ = std::make_unique<KeyValueFile>(*language_);
  holder.skin_ = std::move(skin);
  std::u16string fault = catch_skin_fault([&] { build(holder); });
  skin = std::move(holder.skin_);
  // The skin has just been moved out; the holder gets an empty one so that it is never without a
  // skin.
  holder.skin_ = std::make_unique<PropertiesImpl>();
  return fault;
}

bool Properties::load_language(const std::u16string& path) {
  auto table = std::make_unique<KeyValueFile>();
  if (!table->parse(path)) {
    log_refused_language(path, table->status());
    return false;
  }
  // Reached only after a good parse: a refused file leaves the old table and the forms as they
  // were.
  language_ = std::move(table);
  reload_forms();
  return true;
}

void Properties::reload_forms() {
  // A rebuild may open or close forms: the list is read afresh at every step.
  for (size_t i = 0; i < live_forms().size(); ++i) {
    SkinnedForm* form = live_forms()[i];
    // The list is shared by all Properties objects, so forms that use another one are passed over.
    if (form->skin_properties() == this) form->reload_skin();
  }
}

int32_t Properties::get_int(const std::u16string& form_kind, const std::u16string& control,
                            const std::u16string& property, int32_t default_value) {
  const uint32_t record = skin_->find_record(form_kind, control);
  // The parameter doubles as the result: get_integer writes to it only when the property exists.
  // The number is neither scaled nor limited, unlike in get_length.
  skin_->get_integer(record, property, default_value);
  return default_value;
}

int32_t Properties::get_length(const std::u16string& form_kind, const std::u16string& control,
                               const std::u16string& property, int32_t default_value) {
  const uint32_t record = skin_->find_record(form_kind, control);
  int32_t value = 0;
  if (!skin_->get_integer(record, property, value)) return default_value;
  // The product is taken in 64 bits before the limit applies: 2000000000 at scale 2 is 4000000000,
  // which would overflow an int32_t. The default above is returned as given, without scaling.
  return skin_length(int64_t{value} * skin_->scale());
}

Point Properties::get_point(const std::u16string& form_kind, const std::u16string& control,
                            const std::u16string& property, Point default_value) {
  const uint32_t record = skin_->find_record(form_kind, control);
  Point value;
  if (!skin_->get_point(record, property, value)) return default_value;
  // PropertiesImpl has already applied the scale, so only the range is enforced here.
  return skin_point(value);
}

Color Properties::get_color(const std::u16string& form_kind, const std::u16string& control,
                            const std::u16string& property, Color default_value) {
  const uint32_t record = skin_->find_record(form_kind, control);
  skin_->get_color(record, property, default_value);
  return default_value;
}

std::u16string Properties::get_string(const std::u16string& form_kind, const std::u16string& control,
                                      const std::u16string& property, const std::u16string& default_value) {
  const uint32_t record = skin_->find_record(form_kind, control);
  std::u16string value;
  if (!skin_->get_string(record, property, value)) return default_value;
  // The skin's text is the key into the language table; the caller's default is returned
  // untranslated.
  return translate(value);
}

CursorHandle Properties::get_cursor(const std::u16string& form_kind, const std::u16string& control,
                                    const std::u16string& property, const CursorHandle& default_value) {
  const uint32_t record = skin_->find_record(form_kind, control);
  std::u16string name;
  if (!skin_->get_string(record, property, name)) return default_value;
  CursorHandle cursor;
  // A name that cannot be parsed counts the same as a missing property.
  if (!parse_cursor(cursor, name.data(), name.data() + name.size())) return default_value;
  return cursor;
}

PictureHandle Properties::get_picture(const std::u16string& form_kind, const std::u16string& control,
                                      const std::u16string& property, const PictureHandle& default_value) {
  const uint32_t record = skin_->find_record(form_kind, control);
  // Starts as the default and is replaced only if the property is found and its index is valid.
  PictureHandle value(default_value);
  skin_->get_picture(record, property, value);
  return value;
}

FontHandle Properties::get_font(const std::u16string& form_kind, const std::u16string& control,
                                const std::u16string& property, const FontHandle& default_value) {
  const uint32_t record = skin_->find_record(form_kind, control);
  FontHandle value(default_value);
  skin_->get_font(record, property, value);
  return value;
}

int32_t Properties::get_form_int(const std::u16string& form_kind, const std::u16string& property,
                                 int32_t default_value) {
  // Reads from the form's own record instead of one of its controls.
  skin_->get_integer(skin_->find_form(form_kind), property, default_value);
  return default_value;
}

Point Properties::get_form_point(const std::u16string& form_kind, const std::u16string& property, Point default_value) {
  Point value;
  if (!skin_->get_point(skin_->find_form(form_kind), property, value)) return default_value;
  return skin_point(value);
}

PictureHandle Properties::get_form_picture(const std::u16string& form_kind, const std::u16string& property,
                                           const PictureHandle& default_value) {
  PictureHandle value(default_value);
  skin_->get_picture(skin_->find_form(form_kind), property, value);
  return value;
}

uint32_t Properties::get_control_count(const std::u16string& form_kind) {
  return skin_->control_count(skin_->find_form(form_kind));
}

std::pair<std::u16string, std::u16string> Properties::get_control_at(const std::u16string& form_kind, uint32_t index) {
  // Indexes run from 0 to get_control_count - 1; beyond that both texts come back empty.
  return skin_->control_at(skin_->find_form(form_kind), index);
}

// The text is its own fallback, so a text without an entry in the table shows unchanged.
std::u16string Properties::translate(const std::u16string& text) const { return language_->get(text, text); }

std::u16string Properties::get_text(const std::u16string& key, const std::u16string& default_value) const {
  return language_->get(key, default_value);
}
