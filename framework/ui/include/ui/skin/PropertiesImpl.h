// A loaded skin: the binary skin file read whole and looked up in place.
#pragma once

#include <base/core/Point.h>
#include <base/core/Status.h>
#include <base/gfx/Color.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>
#include <base/io/KeyValueFile.h>

#include <ui/skin/SkinData.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ZipReader;

// Records are byte offsets into the data; 0 is no record. The skin is outside input: every
// read is checked against the data, so a broken skin finds less but never reads outside it.
class PropertiesImpl : public KeyValueFile {
 public:
  // The empty, invalid skin.
  PropertiesImpl();
  // Loads the skin of `path`, a plain file or a ZIP archive holding a "*.skin" entry. A work
  // area of (0, 0) is the current one. Never throws for a bad file; the result may be invalid.
  PropertiesImpl(const std::u16string& path, Point screen_size, Point work_area_size);
  ~PropertiesImpl() override;
  PropertiesImpl(const PropertiesImpl&) = delete;
  PropertiesImpl& operator=(const PropertiesImpl&) = delete;

  bool is_valid() const { return header_ != nullptr; }
  // Why a skin loaded from a path is not valid: the first rule the file broke ("skin: string
  // pool runs off the end", a ZIP rule for a damaged archive). The constructor also logs it.
  const Status& status() const { return status_; }
  int32_t scale() const { return scale_; }
  const std::u16string& path() const { return path_; }
  Point screen_size() const { return screen_size_; }
  Point work_area_size() const { return work_area_size_; }
  // The report's list of the variants of the form kind last searched, one line each in the
  // order the search visits them, cut after max_forms_list_units units.
  std::u16string forms_list() const;
  static constexpr size_t kMaxFormsListUnits = 4096;
  const SkinData& data() const { return view_; }
  size_t picture_count() const { return pictures_.size(); }
  size_t font_count() const { return fonts_.size(); }

  // Value reads on a record; false (and the output untouched) when the property is absent.
  bool get_integer(uint32_t record, const std::u16string& name, int32_t& value) const;
  bool get_point(uint32_t record, const std::u16string& name, Point& value) const;
  bool get_color(uint32_t record, const std::u16string& name, Color& value) const;
  bool get_string(uint32_t record, const std::u16string& name, std::u16string& value) const;
  bool get_picture(uint32_t record, const std::u16string& name, PictureHandle& value) const;
  bool get_font(uint32_t record, const std::u16string& name, FontHandle& value) const;

  // The record of `name` in the tree below `record`, or 0.
  static uint32_t find_in_tree(const SkinData& data, uint32_t record, const std::u16string& name);
  // The best design resolution for the screen: whether one fits, with its scale.
  bool choose_scale(const uint8_t* header, const std::u16string& required_name, Point screen, int32_t& scale,
                    Point& resolution) const;
  static void log_node_sizes();

  // Variant choice and record lookups.
  bool find_variant(const std::u16string& form_kind);
  uint32_t find_form(const std::u16string& form_kind);
  bool find_control(const std::u16string& form_kind, const std::u16string& control_name);
  bool find_kind(const std::u16string& name);
  uint32_t find_record(const std::u16string& form_kind, const std::u16string& name);

  // The control list of a variant record: the entries that lie inside the data, and one entry
  // as (control name, kind name); an entry beyond them, or with an absent string or one longer
  // than a name, gives empty texts.
  uint32_t control_count(uint32_t variant) const;
  std::pair<std::u16string, std::u16string> control_at(uint32_t variant, uint32_t index) const;

  uint32_t cached_variant() const { return variant_; }
  uint32_t cached_control() const { return control_; }
  uint32_t cached_kind() const { return kind_; }

  // A missing record is a skin fault (SkinFault.h), raised with its report; none returns.
  [[noreturn]] void report_no_skin() const;
  [[noreturn]] void report_no_form(const std::u16string& form_kind) const;
  [[noreturn]] void report_no_kind(const std::u16string& name) const;
  [[noreturn]] void report_no_control(const std::u16string& form_kind, const std::u16string& control_name) const;

 private:
  [[noreturn]] void report(const char16_t* where, const std::u16string& text) const;
  void load_data(ZipReader& archive);
  bool check_header();
  bool check_pool();
  bool load_pictures_and_fonts(ZipReader& archive);
  uint32_t range_node(uint32_t record, skin_format::NodeKind kind, const std::u16string& name) const;
  // What the choice of a variant weighs.
  struct VariantTraits {
    Point size;
    std::u16string devices;
    bool devices_cut = false;
    int32_t fullscreen = 0;
  };
  // Calls visit(record, name, name_cut, present) for each variant record, in the order of the
  // search, until it answers false; the name is empty when it is not present.
  template <typename Visit>
  void walk_variants(Visit visit) const;
  VariantTraits variant_traits(uint32_t record) const;
  // Whether a variant that suits the device replaces the best one so far, of size `best`.
  bool takes_over(const VariantTraits& traits, Point best) const;
  // The lines of forms_list for `form_kind`.
  void list_variants(const std::u16string& form_kind, std::u16string& list) const;
  void index_variants();
  // The best variant of `form_kind`, or 0.
  uint32_t choose_variant(const std::u16string& form_kind);

  Point work_area_size_;
  Point screen_size_;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t size_ = 0;
  const uint8_t* header_ = nullptr;
  std::vector<PictureHandle> pictures_;
  std::vector<FontHandle> fonts_;
  uint32_t variant_ = 0;
  std::u16string variant_kind_;
  // The variant chosen for each form kind searched so far (0: none fits). The skin never
  // changes, and nested templates switch kinds for every control they build: each kind is
  // searched once, not once per switch.
  std::unordered_map<std::u16string, uint32_t> chosen_variants_;
  // The variant records of names short enough to name a form, in the order of the search, and
  // their positions in that order sorted by name: made at the first search, so that a search
  // costs the variants whose names begin with the kind, not all of them.
  std::vector<uint32_t> variants_;
  std::vector<uint32_t> variants_by_name_;
  bool variants_indexed_ = false;
  uint32_t control_ = 0;
  std::u16string control_name_;
  uint32_t kind_ = 0;
  std::u16string kind_name_;
  std::u16string path_;
  int32_t scale_ = 1;
  std::u16string listed_kind_;

  SkinData view_;
  bool smartphone_ = false;
  // The names of the pool, in index order.
  std::vector<std::u16string> picture_names_;
  std::vector<std::u16string> font_strings_;
  Status status_;
};

// Whether a 32-unit name field holds a terminated name with nothing but zeros behind it.
bool is_padded_name(const SkinData& data, uint32_t field);
// Whether a devices text suits the device kind: empty suits all, "S" Smartphones, "P" the rest.
bool fits_platform(const std::u16string& devices, bool smartphone);
// The device kind as the system reports it, asked without logging.
bool device_is_smartphone();
