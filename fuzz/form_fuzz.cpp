// Arbitrary bytes as a skin whose forms are built as programs build theirs: each form the skin
// lists, with its templates and automatic controls, a menu bar with entries, and the grids,
// scroll bars, check boxes, buttons and frames that code makes under the seeds' record names;
// then shown, laid out at another size, rebuilt by a reload of the skin and painted again.
// A missing record ends the process on purpose: a form or control is made only where the skin
// holds every record that it looks up.
#include <ui/controls/ControlFrame.h>
#include <ui/controls/ControlPanel.h>
#include <ui/controls/ControlScrollBar.h>
#include <ui/controls/button/ControlActionButton.h>
#include <ui/controls/button/ControlCheckBox.h>
#include <ui/controls/list/ControlFileList.h>
#include <ui/core/AutomaticControls.h>
#include <ui/forms/Form.h>
#include <ui/menus/ControlMenuItem.h>
#include <ui/menus/ControlMenuMainImpl.h>
#include <ui/menus/ControlMenuPopup.h>
#include <ui/menus/MenuProvider.h>
#include <ui/skin/Properties.h>
#include <ui/skin/PropertiesImpl.h>

#include <platform/testing.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const std::u16string kSkin = u"\\skins\\fuzz.skin";
// Each form is built, reloaded and painted in turn, and one of a crafted skin may take as many
// controls as a form can hold: a few forms keep every input quick.
constexpr size_t kMaxForms = 4;

// Whether the record that a control of `form` named `name` reads exists: with an empty form
// kind a record of the kind tree, where an empty name is none and reads nothing.
// The same skin file read a second time, for the questions the forms' holder does not answer.
PropertiesImpl* g_checked = nullptr;

bool holds(Properties&, const std::u16string& form, const std::u16string& name) {
  if (form.empty()) return name.empty() || g_checked->find_kind(name);
  return g_checked->find_control(form, name);
}

std::u16string text(Properties& skin, const std::u16string& form, const std::u16string& name,
                    const char16_t* property) {
  return skin.get_string(form, name, property, u"");
}

bool holds_panel(Properties& skin, const std::u16string& form, const std::u16string& name) {
  if (!holds(skin, form, name)) return false;
  const std::u16string form_template = text(skin, form, name, u"FormTemplate");
  return form_template.empty() || g_checked->find_variant(form_template);
}

// A scroll bar reads its own record and template, then its parts' records of the kind tree.
bool holds_bar(Properties& skin, const std::u16string& form, const std::u16string& name) {
  if (!holds_panel(skin, form, name)) return false;
  for (const char16_t* part : {u"KindMin", u"KindMax", u"KindSpace", u"KindTrack"})
    if (!holds(skin, u"", text(skin, form, name, part))) return false;
  return true;
}

// A grid reads its record and template, then makes its two bars from the kind tree.
bool holds_grid(Properties& skin, const std::u16string& form, const std::u16string& name) {
  return holds_panel(skin, form, name) && holds_bar(skin, u"", text(skin, form, name, u"KindScroll")) &&
         holds_bar(skin, u"", text(skin, form, name, u"KindHScroll"));
}

// Automatic controls as the program's factory makes them, each only where its records exist
// and its name is still free in its container.
Control* make_automatic(const std::u16string& kind_name, Container& container, const std::u16string& name,
                        Control::Kind kind) {
  Properties& skin = container.get_properties();
  const std::u16string& form = container.get_form_kind();
  if (container.find_control(name) != nullptr || !holds_panel(skin, form, name)) return nullptr;
  return create_automatic_control(kind_name, container, name, kind);
}

template <typename T>
Control* make(Container& container, const std::u16string& name) {
  return new T(container, name, Control::kKindNamed);
}

struct CodeControl {
  const char16_t* name;
  bool (*holds)(Properties&, const std::u16string&, const std::u16string&);
  Control* (*make)(Container&, const std::u16string&);
};

const CodeControl kCodeControls[] = {
    {u"gdList", holds_grid, make<ControlFileList>},
    {u"gdFlat", holds_grid, make<ControlFileList>},
    {u"listFile", holds_grid, make<ControlFileList>},
    {u"listIcons", holds_grid, make<ControlFileList>},
    {u"sbVertical", holds_bar, make<ControlScrollBar>},
    {u"sbHorizontal", holds_bar, make<ControlScrollBar>},
    {u"sbRanged", holds_bar, make<ControlScrollBar>},
    {u"chkPlain", holds, make<ControlCheckBox>},
    {u"chkStates", holds, make<ControlCheckBox>},
    {u"chkCaption", holds, make<ControlCheckBox>},
    {u"btnOk", holds, make<ControlActionButton>},
    {u"btnCancel", holds, make<ControlActionButton>},
    {u"btnClose", holds, make<ControlActionButton>},
    {u"btnCaption", holds, make<ControlActionButton>},
    {u"btnStates", holds, make<ControlActionButton>},
    {u"btnIcon", holds, make<ControlActionButton>},
    {u"frmWrap", holds, make<ControlFrame>},
    {u"frmCut", holds, make<ControlFrame>},
    {u"frmBackground", holds, make<ControlFrame>},
};

class FuzzForm : public Form {
 public:
  FuzzForm(Properties& skin, const std::u16string& kind) : Form(nullptr, skin, kind, nullptr) {
    for (const CodeControl& code : kCodeControls) {
      if (find_control(code.name) == nullptr && code.holds(skin, kind, code.name))
        controls_.emplace_back(code.make(*this, code.name));
    }
    if (find_control(u"menuMain") == nullptr)
      controls_.emplace_back(new ControlMenuMainImpl(*this, u"menuMain", Control::kKindCode));
    if (find_control(u"mitOk") == nullptr)
      controls_.emplace_back(new ControlMenuItem(*this, u"mitOk", u"Ok", 1, kTagSmartphoneOk));
    if (find_control(u"mitMenu") == nullptr)
      controls_.emplace_back(new ControlMenuPopup(*this, u"mitMenu", u"Menu", 2, u""));
  }
  // Skins that set what a control does not support ask for a message box; nobody answers one here.
  void message_box(const std::u16string&, const std::u16string&) override {}

 private:
  std::vector<std::unique_ptr<Control>> controls_;
};

// The form kinds of the skin, as the report of a search for a kind that none has lists them:
// those named like forms first, then the templates.
std::vector<std::u16string> listed_forms(PropertiesImpl& skin) {
  std::vector<std::u16string> kinds;
  std::set<std::u16string> seen;
  skin.find_variant(u"\x01");
  const std::u16string list = skin.forms_list();
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find(u'\n', at), list.size());
    std::u16string kind = list.substr(at + 1, end - at - 1);
    if (seen.insert(kind).second) kinds.push_back(std::move(kind));
    at = end + 1;
  }
  std::stable_partition(kinds.begin(), kinds.end(),
                        [](const std::u16string& kind) { return kind.starts_with(u"Form"); });
  if (kinds.size() > kMaxForms) kinds.resize(kMaxForms);
  return kinds;
}

halvane_testing::TempDevice* g_device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static halvane_testing::TempDevice device;
  g_device = &device;
  halvane_testing::use_manual_clock();
  set_automatic_control_factory(make_automatic);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_device->write_file("\\skins\\fuzz.skin", std::string(reinterpret_cast<const char*>(data), size));
  Properties skin;
  if (!skin.load_skin(kSkin, {240, 320}, {240, 294})) return 0;
  PropertiesImpl checked(kSkin, {240, 320}, {240, 294});
  g_checked = &checked;
  for (const std::u16string& kind : listed_forms(checked)) {
    if (kind.empty() || !checked.find_variant(kind)) continue;
    FuzzForm form(skin, kind);
    halvane_testing::run_until_idle();
    form.move_window({0, 26}, {200, 150});
    halvane_testing::run_until_idle();
    skin.load_skin(kSkin, {240, 320}, {240, 294});
    halvane_testing::run_until_idle();
  }
  g_checked = nullptr;
  return 0;
}
