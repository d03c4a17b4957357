// The form in which the user adds items by group: a combo box of the four groups, the group's
// candidates with their ticks, and "btnOk" / "btnCancel".
#pragma once

#include <ui/controls/button/ControlActionButton.h>
#include <ui/controls/list/ControlComboBox.h>
#include <ui/forms/Form.h>
#include <ui/menus/ControlMenuMainImpl.h>

#include <program/Panel.h>
#include <program/PanelApplication.h>

#include <string>
#include <vector>

// The group panel: "comboOrder" lists the translated group names. Choosing one stores it as the
// settings' group (not saved) and tells the model's observers, so that the list follows. It
// starts at the programs group, whatever was chosen the last time.
class PanelSorting : public Panel {
 public:
  PanelSorting(Container& container, const std::u16string& name, Kind kind);
  ~PanelSorting() override;

  void on_selection_changed(Control* sender) override;

  ControlComboBox& combo() { return combo_order_; }

 private:
  ControlComboBox combo_order_;
};

class FormApplications : public Form {
 public:
  // "btnOk" commits every group's ticks, then closes the form; any other click only closes it.
  class PanelButtons : public PanelButtonsBase {
   public:
    PanelButtons(FormApplications& form, const std::u16string& name, Kind kind);
    ~PanelButtons() override;

    void on_click(Control* sender, const PointerEvent& event) override;

    ControlActionButton& ok() { return ok_; }
    ControlActionButton& cancel() { return cancel_; }

   private:
    FormApplications& owner_;
    ControlActionButton ok_;
    ControlActionButton cancel_;
  };

  // Opens with the group panel focused.
  FormApplications(Form* parent, Properties& properties);
  ~FormApplications() override;

  PanelSorting& sorting() { return sorting_; }
  PanelApplication& applications() { return applications_; }
  PanelApplication::ListApplication& list() { return applications_.list(); }
  PanelButtons& buttons() { return buttons_; }

 private:
  ControlMenuMainImpl menu_;
  PanelSorting sorting_;
  PanelApplication applications_;
  PanelButtons buttons_;
};
