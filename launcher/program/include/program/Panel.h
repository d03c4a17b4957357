// The program's panels: composite controls laid out from a skin template, whose code creates
// the controls the program needs.
#pragma once

#include <base/os/KeyCodes.h>

#include <ui/controls/ControlPanel.h>

#include <string>

class Form;

// Keys go to the panel's own controls first. Up and Down that none of them takes move the
// focus to the previous or next panel (or control) of the enclosing container, so the user
// walks the form's panels with the navigation keys. Every key counts as handled: a key that
// nothing inside wants is not the enclosing form's either. A panel none of whose controls takes
// the focus (the soft keys' panel of a Smartphone form) is no stop on that walk.
class Panel : public ControlPanel {
 public:
  // Built with the container's Properties.
  Panel(Container& container, const std::u16string& name, Kind kind);
  ~Panel() override;

  bool on_key_down(KeyCode key) override;
  bool wants_focus() const override;
};

// The row of buttons at the foot of a form: Left and Right move the focus among the panel's own
// buttons, wrapping round; other keys as for every panel. It keeps the form it belongs to (not
// owned), whose buttons close it.
class PanelButtonsBase : public Panel {
 public:
  PanelButtonsBase(Form& form, const std::u16string& name, Kind kind);
  ~PanelButtonsBase() override;

  bool on_key_down(KeyCode key) override;

  Form& form() const { return form_; }

 private:
  Form& form_;
};
