/*
 * Lets the user pick a group in a combo box and then accept or abandon the list shown for it. A
 * pick travels through the launcher's settings and a model event, not by a direct call to the
 * list. The button panel commits the list or leaves it, then closes the form.
 */
#include <program/FormApplications.h>

#include <ui/skin/Properties.h>

#include <launcher/LauncherModel.h>

PanelSorting::PanelSorting(Container& container, const std::u16string& name, Kind kind)
    : Panel(container, name, kind), combo_order_(inner(), u"comboOrder", kKindNamed) {
  // Filled in table order, so a combo index is also an index into kAddItemsGroups: picking entry 1
  // stores kAddItemsGroups[1].key.
  for (const AddItemsGroup& group : kAddItemsGroups) combo_order_.items().push_back(combo_order_.translate(group.key));
  // Raises the selection change at once: the programs group is stored before the list exists,
  // which then starts with it.
  combo_order_.set_current(0);
  combo_order_.show_current_text();
}

PanelSorting::~PanelSorting() = default;

void PanelSorting::on_selection_changed(Control* sender) {
  if (sender != &combo_order_) {
    Panel::on_selection_changed(sender);
    return;
  }
  const int32_t index = combo_order_.get_current();
  LauncherModel* model = LauncherModel::instance();
  // A skin check's form leaves the stored group alone (Control.h).
  if (index < 0 || index >= static_cast<int32_t>(kGroupCount) || !model || get_properties().is_skin_check()) return;
  // Stored before the event goes out, so a listener that reads the group finds the new one.
  model->settings().set_group(kAddItemsGroups[static_cast<size_t>(index)].key);
  LauncherModel::Event event;
  event.group_changed = true;
  model->notify(event);
}

// ---------------------------------------------------------------------------------------------

FormApplications::PanelButtons::PanelButtons(FormApplications& form, const std::u16string& name, Kind kind)
    : PanelButtonsBase(form, name, kind),
      owner_(form),
      ok_(inner(), u"btnOk", kKindNamed),
      cancel_(inner(), u"btnCancel", kKindNamed) {}

FormApplications::PanelButtons::~PanelButtons() = default;

// Commits while the form is still open; a click from another sender closes it without a commit.
void FormApplications::PanelButtons::on_click(Control* sender, const PointerEvent&) {
  if (sender == &ok_) owner_.list().commit();
  owner_.close();
}

// sorting_ has to be declared before applications_, since members are built in declaration order.
FormApplications::FormApplications(Form* parent, Properties& properties)
    : Form(parent, properties, u"FormApplications", nullptr),
      menu_(*this, u"menu", Control::kKindNamed),
      sorting_(*this, u"panelSorting", Control::kKindNamed),
      applications_(*this, u"panelApplication", Control::kKindNamed),
      buttons_(*this, u"panelButtons", Control::kKindNamed) {
  buttons_.set_focus();
  sorting_.set_focus();
}

FormApplications::~FormApplications() = default;
