// The form in which the user chooses the picture drawn behind the Today item's icons.
#pragma once

#include <ui/controls/button/ControlActionButton.h>
#include <ui/controls/list/ControlFileList.h>
#include <ui/forms/Form.h>
#include <ui/menus/ControlMenuMainImpl.h>

#include <program/Panel.h>

#include <string>

// The panel of the file list "listFile".
class PanelFileExplorer : public Panel {
 public:
  PanelFileExplorer(Container& container, const std::u16string& name, Kind kind);
  ~PanelFileExplorer() override;

  ControlFileList& list() { return list_file_; }

 private:
  ControlFileList list_file_;
};

// Lists the device's jpg, gif and bmp files, opened at the folder of the current background
// with that file current. run answers the file confirmed with "btnOk" (or with the action key
// on a file), the empty path for "btnNone", or the path it was given for "btnCancel".
class FormBackground : public Form {
 public:
  // "btnOk", "btnCancel" and "btnNone": each closes the form.
  class PanelButtons : public PanelButtonsBase {
   public:
    PanelButtons(FormBackground& form, const std::u16string& name, Kind kind);
    ~PanelButtons() override;

    void on_click(Control* sender, const PointerEvent& event) override;

    ControlActionButton& ok() { return ok_; }
    ControlActionButton& cancel() { return cancel_; }
    ControlActionButton& none() { return none_; }

   private:
    FormBackground& owner_;
    ControlActionButton ok_;
    ControlActionButton cancel_;
    ControlActionButton none_;
  };

  FormBackground(Form* parent, Properties& properties, const std::u16string& path);
  ~FormBackground() override;

  // Runs the form modally; the chosen path.
  std::u16string run();

  // "btnOk" is enabled while the list's current row is a file.
  void on_selection_changed(Control* sender) override;
  // The file list's "Ok" (the action key on a file) confirms the file as "btnOk" does.
  void on_command(const std::u16string& command) override;

  ControlFileList& file_list() { return files_.list(); }
  PanelButtons& buttons() { return buttons_; }
  const std::u16string& result() const { return result_; }

 private:
  // The list raises selection changes while it is being built, before the buttons exist.
  bool built_ = false;
  std::u16string result_;
  ControlMenuMainImpl menu_;
  PanelFileExplorer files_;
  PanelButtons buttons_;
};
