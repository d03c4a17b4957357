// The skinned push button: six looks from the skin, one line of text, the stylus and the action key.
#pragma once

#include <base/gfx/Style.h>

#include <ui/controls/button/ButtonActionImpl.h>
#include <ui/core/Control.h>

#include <cstdint>
#include <memory>
#include <string>

// Reads the look of one state: the picture, font and colour properties named `name`, each
// defaulting to the parent's (no picture, no font and colour 0 0 0 0 without a parent).
Style read_style(const Control& control, const std::u16string& name, const Style* parent);
// The six button looks of a control: Normal; NormalFocus, Pressed, Highlighted and Disabled
// after Normal; HighlightedFocus after Highlighted; their names begin with `prefix` (the check
// box reads its checked looks under "Checked").
ButtonStyles read_button_styles(const Control& control, const std::u16string& prefix = u"");

// A button raises on_click when the stylus is released over it after pressing it, or when the
// action key is released after pressing it while focused; a command named like the button
// clicks it too. How it shows on the device (drawn, a soft-key entry, the title-bar OK, the
// form caption) belongs to its behaviour, which subclasses choose; without one the button
// draws and takes the focus on a Pocket PC and does neither on a Smartphone.
class ControlButton : public Control {
 public:
  ControlButton(Container& container, const std::u16string& name, Kind kind);
  ~ControlButton() override;

  using Control::on_state_changed;

  void on_command(const std::u16string& command) override;
  bool wants_focus() const override;
  void on_focus_out() override;
  void on_visible_changed(bool shown) override;
  void on_enabled_changed(bool enabled) override;
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  bool contains_point(Point point) const override;
  void on_pointer_enter() override;
  void on_pointer_move(Point point) override;
  void on_pointer_leave(Control* next) override;
  void on_pointer_down(Point point, bool double_click) override;
  void on_pointer_up(Point point, bool double_click) override;
  bool on_key_down(KeyCode key) override;
  bool on_key_up(KeyCode key) override;
  void load_properties() override;

  // A new text repaints and tells the behaviour; the same text does nothing.
  virtual void set_text(const std::u16string& text);
  // Tells the behaviour, then raises on_click on the button.
  virtual void on_clicked(const PointerEvent& event);
  // The pressed look came or went: raises on_state_changed.
  virtual void on_state_changed(bool pressed);
  virtual const ButtonStyles& get_states() const;

  // When enabled: a click at the button's centre, as a key or a menu gives it.
  void click();

  const std::u16string& get_text() const { return text_; }
  int32_t get_action() const { return action_; }
  ButtonActionImpl* get_behaviour() const { return behaviour_.get(); }
  bool is_pressed() const { return pointer_pressed_ || key_pressed_; }
  // The look that paint and the hit test use now.
  ButtonStyles::State current_state() const;
  Point border_min() const { return border_min_; }
  Point border_max() const { return border_max_; }
  int32_t h_alignment() const { return h_alignment_; }
  int32_t v_alignment() const { return v_alignment_; }
  const ButtonStyles& styles() const { return styles_; }

 protected:
  // Replaces the behaviour; null leaves the button with the default one described above.
  void set_behaviour(std::unique_ptr<ButtonActionImpl> behaviour);
  void delete_behaviour() { set_behaviour(nullptr); }
  void load_button_properties();
  bool draws() const;

 private:
  bool takes_focus() const;
  // Sets a pressed flag and raises on_state_changed when the pressed look changes.
  void set_pressed(bool& flag, bool value);

  Point border_min_;
  Point border_max_;
  std::unique_ptr<ButtonActionImpl> behaviour_;
  int32_t action_ = kActionNothing;
  ButtonStyles styles_;
  int32_t h_alignment_ = 1;
  int32_t v_alignment_ = 1;
  bool pointer_pressed_ = false;
  bool key_pressed_ = false;
  std::u16string text_;
};
