#include <program/ProgramSkin.h>

#include <cstdint>
#include <vector>

namespace {

// A control the program's code creates; `parts` are the controls it creates inside the
// template the control's "FormTemplate" names.
// A drop-down control also names the form of its pop-up.
struct Part {
  std::u16string name;
  std::vector<Part> parts;
  bool drops_down = false;
};

struct FormNeeds {
  std::u16string kind;
  std::vector<Part> controls;
};

const std::vector<FormNeeds>& program_forms() {
  static const std::vector<FormNeeds> kForms = {
      {u"FormMain",
       {{u"menu", {}},
        {u"panelIcons", {{u"listIcon", {}}}},
        {u"panelIndent", {{u"cntrlIndent", {{u"btnDecrease", {}}, {u"editText", {}}, {u"btnIncrease", {}}}}}},
        {u"panelBackground", {{u"frmBackground", {}}, {u"btnBackground", {}}}},
        {u"panelIconSize", {{u"btnLarge", {}}}}}},
      {u"FormApplications",
       {{u"menu", {}},
        {u"panelSorting", {{u"comboOrder", {}, true}}},
        {u"panelApplication", {{u"listApplication", {}}}},
        {u"panelButtons", {{u"btnOk", {}}, {u"btnCancel", {}}}}}},
      {u"FormBackground",
       {{u"menu", {}},
        {u"panelFileExplorer", {{u"listFile", {}}}},
        {u"panelButtons", {{u"btnOk", {}}, {u"btnCancel", {}}, {u"btnNone", {}}}}}},
      {u"FormAbout",
       {{u"frmProduct", {}},
        {u"frmLOGO", {}},
        {u"btnLOGO", {}},
        {u"btnOMBRIX", {}},
        {u"btnClose", {}},
        {u"btnExit", {}},
        {u"MenuMain", {}}}},
  };
  return kForms;
}

// The properties by which composite controls and kinds name the kinds of their parts.
constexpr const char16_t* kKindProperties[] = {u"KindScroll", u"KindHScroll", u"ButtonKind", u"EditKind", u"ListKind",
                                               u"KindMin",    u"KindMax",     u"KindSpace",  u"KindTrack"};
// Kinds naming kinds go this deep at most (a scroll bar's kind names its buttons' kinds); a
// skin whose kinds name each other round in a circle is not walked for ever.
constexpr int kMaxKindDepth = 4;

// The kind names a record gives its parts, read before the next look-up moves the cache.
std::vector<std::u16string> named_kinds(const PropertiesImpl& skin, uint32_t record) {
  std::vector<std::u16string> kinds;
  for (const char16_t* property : kKindProperties) {
    std::u16string kind;
    if (skin.get_string(record, property, kind) && !kind.empty()) kinds.push_back(kind);
  }
  return kinds;
}

std::u16string kinds_fault(PropertiesImpl& skin, const std::vector<std::u16string>& kinds, int depth) {
  for (const std::u16string& kind : kinds) {
    if (!skin.find_kind(kind)) return u"the skin has no kind " + kind;
    if (depth >= kMaxKindDepth) continue;
    const std::u16string fault = kinds_fault(skin, named_kinds(skin, skin.cached_kind()), depth + 1);
    if (!fault.empty()) return fault;
  }
  return u"";
}

std::u16string parts_fault(PropertiesImpl& skin, const std::u16string& form_kind, const std::vector<Part>& parts) {
  if (!skin.find_variant(form_kind)) return u"the skin has no form " + form_kind + u" for this screen";
  for (const Part& part : parts) {
    if (!skin.find_control(form_kind, part.name))
      return u"the skin's form " + form_kind + u" has no control " + part.name;
    const uint32_t record = skin.cached_control();
    const std::vector<std::u16string> kinds = named_kinds(skin, record);
    std::u16string dropdown;
    skin.get_string(record, u"DropdownForm", dropdown);
    std::u16string inner;
    if (!part.parts.empty() && (!skin.get_string(record, u"FormTemplate", inner) || inner.empty()))
      return u"the control " + part.name + u" of " + form_kind + u" names no template";

    if (part.drops_down && dropdown.empty())
      return u"the control " + part.name + u" of " + form_kind + u" names no drop-down form";

    std::u16string fault = kinds_fault(skin, kinds, 1);
    if (fault.empty() && part.drops_down && !skin.find_variant(dropdown))
      fault = u"the skin has no form " + dropdown + u" for this screen";
    if (fault.empty() && !part.parts.empty()) fault = parts_fault(skin, inner, part.parts);
    if (!fault.empty()) return fault;
  }
  return u"";
}

}  // namespace

std::u16string program_skin_fault(PropertiesImpl& skin) {
  if (!skin.is_valid()) return u"the skin is missing or not valid";
  for (const FormNeeds& form : program_forms()) {
    const std::u16string fault = parts_fault(skin, form.kind, form.controls);
    if (!fault.empty()) return fault;
  }
  return u"";
}
