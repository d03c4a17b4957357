// The check box: a two-state button with a look and a text for each state.
#pragma once

#include <ui/controls/button/ControlButton.h>

#include <string>

// A tap or the action key flips the state and raises on_selection_changed before the button's
// on_click. Checked, it draws the six "Checked..." looks, which do not fall back to the
// unchecked ones. On a Smartphone a focusable box of a skin form is an entry of the soft-key
// menu with a check mark; elsewhere it draws itself.
class ControlCheckBox : public ControlButton {
 public:
  ControlCheckBox(Container& container, const std::u16string& name, Kind kind);
  ~ControlCheckBox() override;

  // Keeps the user's state: "Checked" is read only when the box is built.
  void load_properties() override;
  // Both state texts become `text`.
  void set_text(const std::u16string& text) override;
  void on_clicked(const PointerEvent& event) override;
  const ButtonStyles& get_states() const override;

  // The same state does nothing: no repaint, no event, the behaviour is not told.
  virtual void set_checked(bool checked);
  // Raises on_selection_changed.
  virtual void on_checked_changed();
  // Sets the text of one state and shows the text of the current one.
  virtual void set_state_text(const std::u16string& text, bool checked);

  bool is_checked() const { return checked_; }
  const std::u16string& unchecked_text() const { return unchecked_text_; }
  const std::u16string& checked_text() const { return checked_text_; }
  const ButtonStyles& checked_styles() const { return checked_styles_; }

 private:
  void load_check_box_properties(bool read_state);
  // Chooses the behaviour for the device and tells it the state.
  void renew_behaviour();
  void show_state_text();

  std::u16string unchecked_text_;
  std::u16string checked_text_;
  bool checked_ = false;
  ButtonStyles checked_styles_;
};
