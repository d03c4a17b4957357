#include <program/FormBackground.h>

#include <ui/skin/Properties.h>

#include <base/io/Paths.h>

PanelFileExplorer::PanelFileExplorer(Container& container, const std::u16string& name, Kind kind)
    : Panel(container, name, kind), list_file_(inner(), u"listFile", kKindNamed) {}

PanelFileExplorer::~PanelFileExplorer() = default;

FormBackground::PanelButtons::PanelButtons(FormBackground& form, const std::u16string& name, Kind kind)
    : PanelButtonsBase(form, name, kind),
      owner_(form),
      ok_(inner(), u"btnOk", kKindNamed),
      cancel_(inner(), u"btnCancel", kKindNamed),
      none_(inner(), u"btnNone", kKindNamed) {}

FormBackground::PanelButtons::~PanelButtons() = default;

void FormBackground::PanelButtons::on_click(Control* sender, const PointerEvent&) {
  if (sender == &none_) {
    owner_.result_.clear();
  } else if (sender == &ok_) {
    ControlFileList& list = owner_.file_list();
    if (list.current_entry().kind == FileListEntry::kKindFile) owner_.result_ = list.get_current_path();
  }
  owner_.close();
}

FormBackground::FormBackground(Form* parent, Properties& properties, const std::u16string& path)
    : Form(parent, properties, u"FormBackground", nullptr),
      result_(path),
      menu_(*this, u"menu", Control::kKindNamed),
      files_(*this, u"panelFileExplorer", Control::kKindNamed),
      buttons_(*this, u"panelButtons", Control::kKindNamed) {
  built_ = true;
  // The list is opened at the background for a form on screen, not in a skin check (Control.h).
  if (properties.is_skin_check()) return;
  ControlFileList& list = file_list();
  for (const char16_t* extension : {u"jpg", u"gif", u"bmp"}) list.add_extension(extension);
  // The list has just read the root without filters; a background there (or none) needs no
  // second reading of it.
  const bool listed = ControlFileList::folder_to_list(directory_part(path)) == list.folder();
  list.select_path(path, !listed);
}

FormBackground::~FormBackground() = default;

std::u16string FormBackground::run() {
  do_modal();
  return result_;
}

void FormBackground::on_selection_changed(Control* sender) {
  if (!built_ || sender != &file_list()) return;
  buttons_.ok().set_enabled(file_list().current_entry().kind == FileListEntry::kKindFile);
}

void FormBackground::on_command(const std::u16string& command) {
  if (command == u"Ok") {
    // Does nothing while the button is disabled.
    buttons_.ok().click();
    return;
  }
  Form::on_command(command);
}
