// The main form's settings panels: the gap between icons, the background picture and the icon
// size. Each stores a change in the settings at once and tells the model's observers, so that
// the icon grid lays itself out again.
#pragma once

#include <ui/controls/ControlFrame.h>
#include <ui/controls/ControlSpin.h>
#include <ui/controls/button/ControlActionButton.h>
#include <ui/controls/button/ControlCheckBox.h>

#include <program/Panel.h>

#include <string>

// "cntrlIndent": the gap, 1 to 15.
class PanelIndent : public Panel {
 public:
  PanelIndent(Container& container, const std::u16string& name, Kind kind);
  ~PanelIndent() override;

  void on_change(Control* sender) override;

  ControlSpin& spin() { return indent_; }

 private:
  ControlSpin indent_;
};

// "frmBackground" shows the picture's name; "btnBackground" (or Right anywhere in the panel)
// opens the background form.
class PanelBackground : public Panel {
 public:
  PanelBackground(Container& container, const std::u16string& name, Kind kind);
  ~PanelBackground() override;

  void on_click(Control* sender, const PointerEvent& event) override;
  bool on_key_down(KeyCode key) override;

  // The background's file name without folder and extension.
  void show_background();

  ControlFrame& frame() { return background_; }
  ControlActionButton& button() { return choose_; }

 private:
  ControlFrame background_;
  ControlActionButton choose_;
};

// "btnLarge": large icons or small.
class PanelIconSize : public Panel {
 public:
  PanelIconSize(Container& container, const std::u16string& name, Kind kind);
  ~PanelIconSize() override;

  void on_click(Control* sender, const PointerEvent& event) override;

  ControlCheckBox& check_box() { return large_; }

 private:
  ControlCheckBox large_;
};
