// Skins shaped to make lookups and form building expensive, compiled with the skin compiler's
// writer and then patched where the writer only makes sound trees. Shared by the tests and the
// skin benchmark, which load the same shapes at a few megabytes.
#pragma once

#include "SkinCompiler.h"
#include "ZipWriter.h"

#include <ui/skin/SkinFormat.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace crafted {

inline uint32_t get32(const std::string& bytes, uint32_t at) {
  uint32_t value = 0;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}

inline void put32(std::string& bytes, uint32_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

// The roots the header holds, and the control root of a variant record.
inline uint32_t variant_root(const std::string& bytes) { return get32(bytes, skin_format::kVariantRoot); }
inline uint32_t kind_root(const std::string& bytes) { return get32(bytes, skin_format::kKindRoot); }
inline uint32_t control_root(const std::string& bytes, uint32_t variant) {
  return get32(bytes, variant + skin_format::kControlRoot);
}

// Points both child links of `record` at the given records.
inline void link(std::string& bytes, uint32_t record, uint32_t left, uint32_t right) {
  put32(bytes, record + skin_format::kRecordLeft, left);
  put32(bytes, record + skin_format::kRecordRight, right);
}

inline skinc::Property integer(const std::u16string& name, int32_t value) {
  skinc::Property p;
  p.name = name;
  p.kind = skinc::NodeKind::kInteger;
  p.integer = value;
  return p;
}

inline skinc::Property point(const std::u16string& name, int16_t x, int16_t y) {
  skinc::Property p;
  p.name = name;
  p.kind = skinc::NodeKind::kPoint;
  p.x = x;
  p.y = y;
  return p;
}

inline skinc::Property text(const std::u16string& name, const std::u16string& value) {
  skinc::Property p;
  p.name = name;
  p.kind = skinc::NodeKind::kString;
  p.text = value;
  return p;
}

inline skinc::Skin empty_skin() {
  skinc::Skin skin;
  skin.name = u"Crafted";
  skin.resolutions = {{240, 320}};
  return skin;
}

inline skinc::Variant variant(const std::u16string& name, std::vector<skinc::Property> properties = {}) {
  skinc::Variant v;
  v.name = name;
  v.properties = std::move(properties);
  return v;
}

// The name of `units` units that the long-name skin gives its control and its kind record.
inline std::u16string long_record_name(size_t units) { return u"K" + std::u16string(units - 1, u'a'); }
inline std::u16string long_property_name(size_t units) { return std::u16string(units, u'z'); }

// Form "FormMain" (240 x 294, Width = 10, and an integer of a long name that sorts after
// Width) with one control, and one kind: the control and the kind have one long name and link
// to themselves on both sides. The skin is about 4 x `units` bytes.
inline std::string long_names_skin(size_t units) {
  skinc::Skin skin = empty_skin();
  skinc::Variant form =
      variant(u"FormMain", {point(u"Size", 240, 294), integer(u"Width", 10), integer(long_property_name(units), 1)});
  skinc::Record control;
  control.name = long_record_name(units);
  form.controls.push_back(control);
  skin.variants.push_back(form);
  skin.kinds.push_back(control);
  std::string bytes = skinc::compile(skin);
  const uint32_t control_record = control_root(bytes, variant_root(bytes));
  link(bytes, control_record, control_record, control_record);
  link(bytes, kind_root(bytes), kind_root(bytes), kind_root(bytes));
  return bytes;
}

// One variant of the given name and properties whose child links point back at itself.
inline std::string self_linked_variant_skin(const std::u16string& name, std::vector<skinc::Property> properties = {}) {
  skinc::Skin skin = empty_skin();
  skin.variants.push_back(variant(name, std::move(properties)));
  std::string bytes = skinc::compile(skin);
  link(bytes, variant_root(bytes), variant_root(bytes), variant_root(bytes));
  return bytes;
}

// Templates L01 .. L<depth>, each holding `fan` panels of the next one, the last holding
// `fan` buttons; form "FormFan" holds one panel of L01. A form built from it would hold
// fan^depth controls in its innermost containers alone.
inline std::string fan_out_source(int depth, int fan) {
  auto level = [](int i) {
    std::string name = std::to_string(i);
    return "L" + std::string(name.size() < 2 ? 1 : 0, '0') + name;
  };
  std::string s = "header {\n  name = \"Fan\"\n  resolution = 240 320\n}\n";
  s += "form FormFan {\n  Size = 200 200\n  auto pnlTop = Auto.Panel\n";
  s += "  control pnlTop {\n    Size = 100 100\n    FormTemplate = \"L01\"\n  }\n}\n";
  for (int i = 1; i <= depth; ++i) {
    s += "form " + level(i) + " {\n  Size = 100 100\n";
    const bool last = i == depth;
    for (int k = 0; k < fan; ++k) s += "  auto c" + std::to_string(k) + (last ? " = Auto.Button\n" : " = Auto.Panel\n");
    for (int k = 0; k < fan; ++k) {
      s += "  control c" + std::to_string(k) + " {\n    Size = 10 10\n";
      if (!last) s += "    FormTemplate = \"" + level(i + 1) + "\"\n";
      s += "  }\n";
    }
    s += "}\n";
  }
  return s;
}

inline std::string fan_out_skin(int depth, int fan) {
  return skinc::compile(skinc::parse_source(fan_out_source(depth, fan)));
}

// A skin archive whose header lists `count` pictures (the format holds at most 256): the skin
// entry, then the entry "p<i>.bmp" holding `picture(i)` for each.
inline std::string picture_archive(int count, const std::function<std::string(int)>& picture) {
  std::string source = "header {\n  name = \"Pictures\"\n  resolution = 240 320\n";
  for (int i = 0; i < count; ++i) source += "  picture = \"p" + std::to_string(i) + "\"\n";
  source += "}\n";
  std::vector<std::pair<std::string, std::string>> entries{
      {"pictures.skin", skinc::compile(skinc::parse_source(source))}};
  for (int i = 0; i < count; ++i) entries.emplace_back("p" + std::to_string(i) + ".bmp", picture(i));
  return skinc::build_stored_zip(entries);
}

}  // namespace crafted
