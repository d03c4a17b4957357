/*
 * Three settings panels that keep one control each in step with the launcher model. A constructor
 * fills its control from the stored setting; an event from that control writes the new value back
 * and then notifies the model so that the grid follows. Events from other controls, or with no
 * model present, pass to the base Panel.
 */
#include <program/MainPanels.h>

#include <base/io/Paths.h>

#include <launcher/LauncherModel.h>
#include <program/FormBackground.h>

namespace {

constexpr int32_t kMinimumGap = 1;
constexpr int32_t kMaximumGap = 15;

// The grid lays itself out again for the new settings.
void announce_layout(LauncherModel& model) { model.notify(LauncherModel::Event{true, false}); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The gap.

PanelIndent::PanelIndent(Container& container, const std::u16string& name, Kind kind)
    : Panel(container, name, kind), indent_(inner(), u"cntrlIndent", kKindNamed, kMinimumGap, kMaximumGap) {
  // With no model the control simply keeps the value it was built with.
  if (LauncherModel* model = LauncherModel::instance()) indent_.set_value(model->settings().get_indent());
}

PanelIndent::~PanelIndent() = default;

void PanelIndent::on_change(Control* sender) {
  LauncherModel* model = LauncherModel::instance();
  if (sender != &indent_ || model == nullptr) {
    Panel::on_change(sender);
    return;
  }
  // Stored before the notification, because whatever lays itself out again in answer to it must
  // find the new gap.
  model->settings().set_indent(indent_.get_value());
  announce_layout(*model);
}

// ---------------------------------------------------------------------------------------------
// The background.

PanelBackground::PanelBackground(Container& container, const std::u16string& name, Kind kind)
    : Panel(container, name, kind),
      background_(inner(), u"frmBackground", kKindNamed),
      choose_(inner(), u"btnBackground", kKindNamed) {
  show_background();
}

PanelBackground::~PanelBackground() = default;

// Shows the base name of the stored path, not the whole path. With no background set, or no model,
// the text is cleared.
void PanelBackground::show_background() {
  const LauncherModel* model = LauncherModel::instance();
  const std::u16string path =
      model != nullptr ? const_cast<LauncherModel*>(model)->settings().get_background() : std::u16string();
  background_.set_text(path.empty() ? std::u16string() : base_name(path));
}

void PanelBackground::on_click(Control* sender, const PointerEvent& event) {
  LauncherModel* model = LauncherModel::instance();
  if (sender != &choose_ || model == nullptr) {
    Panel::on_click(sender, event);
    return;
  }
  FormBackground form(dynamic_cast<Form*>(get_form()), get_properties(), model->settings().get_background());
  // The result is stored whatever it is; an empty string counts as no background and shows as
  // empty text.
  const std::u16string chosen = form.run();
  choose_.set_focus();
  model->settings().set_background(chosen);
  announce_layout(*model);
  // Comes after the setting is stored, since the text is read back from the settings and not from
  // `chosen`.
  show_background();
}

bool PanelBackground::on_key_down(KeyCode key) {
  // Right presses the button whichever control of the panel has the focus.
  if (key == kKeyRight) {
    choose_.click();
    return true;
  }
  return Panel::on_key_down(key);
}

// ---------------------------------------------------------------------------------------------
// The icon size.

PanelIconSize::PanelIconSize(Container& container, const std::u16string& name, Kind kind)
    : Panel(container, name, kind), large_(inner(), u"btnLarge", kKindNamed) {
  // The box must start from the stored value: if large icons were on and the box unticked, the
  // first click would tick it and store true again.
  if (LauncherModel* model = LauncherModel::instance()) large_.set_checked(model->settings().get_large_icons());
}

PanelIconSize::~PanelIconSize() = default;

void PanelIconSize::on_click(Control* sender, const PointerEvent& event) {
  LauncherModel* model = LauncherModel::instance();
  if (sender != &large_ || model == nullptr) {
    Panel::on_click(sender, event);
    return;
  }
  // The box has toggled before it raises the click.
  model->settings().set_large_icons(large_.is_checked());
  announce_layout(*model);
}
