// A value with a button beside it that opens a pop-up form under (or above) the control.
#pragma once

#include <base/core/Point.h>
#include <base/os/KeyCodes.h>

#include <ui/controls/ControlPanel.h>
#include <ui/controls/button/ControlActionButton.h>
#include <ui/forms/FormCombo.h>

#include <cstdint>
#include <memory>
#include <string>

// The subclass gives the value control (laid out left of the button, which is "ButtonWidth"
// wide) and fills the pop-up. "DropdownSize" is the pop-up's size (a width of 0: the control's
// own), "DropdownForm" its skin form, "ButtonKind" the button's record of the kind tree. Opening
// runs a nested message loop until the pop-up closes (a tap outside it, Esc, Enter, the button
// again or close_dropdown), then raises on_dropdown_closed and deletes the pop-up. Everything
// the pop-up's controls raise meanwhile reaches this control.
class ControlDropdown : public ControlPanel {
 public:
  // The pop-up: Esc and Enter that its controls leave close it. Its events go to the dropdown
  // until the dropdown is destroyed while the pop-up is still open.
  class DropdownForm : public FormCombo {
   public:
    DropdownForm(ControlDropdown& owner, Form* parent, const std::u16string& form_kind, Point position, Point size);
    ~DropdownForm() override;

    bool on_key_down(KeyCode key) override;

    // From now on nothing reaches the dropdown.
    void detach() { attached_ = false; }

   private:
    EventHandler* next_handler() const override;

    bool attached_ = true;
  };

  ControlDropdown(Container& container, const std::u16string& name, Kind kind);
  ~ControlDropdown() override;

  // The button opens the pop-up, or closes the open one; other clicks end here.
  void on_click(Control* sender, const PointerEvent& event) override;
  void on_child_focused() override;
  // Only repaints: the focus stays with the control, not with its parts.
  void on_focus_in() override;
  // Enter that the parts leave clicks the button.
  bool on_key_down(KeyCode key) override;
  // The value control and the button side by side, without the anchor layout.
  void set_rect(Point position, Point size) override;
  void load_properties() override;
  // The pop-up, as an opening makes it (without showing it).
  void build_later_forms() override;

  // The control shown left of the button.
  virtual Control* get_value_control() = 0;
  // The pop-up at `position` (form coordinates of the owning form) of `size`, with this
  // control as its sink; subclasses call it and fill the form.
  virtual DropdownForm* create_dropdown(Point position, Point size);

  // Returns once the pop-up has closed, or at once when one is open already. Safe when a
  // handler destroys this control meanwhile: it then returns without touching it.
  void open_dropdown();
  void close_dropdown();

  bool is_open() const { return dropdown_ != nullptr; }
  DropdownForm* dropdown() const { return dropdown_.get(); }
  ControlActionButton& button() { return button_; }
  int32_t button_width() const { return button_width_; }
  Point dropdown_size() const { return dropdown_size_; }
  const std::u16string& dropdown_form() const { return dropdown_form_; }

 protected:
  // Expires when the control is destroyed: code that raised an event whose handler may have
  // destroyed the control checks it before going on.
  std::weak_ptr<const int> life() const { return life_; }

 private:
  // Lives on the stack of open_dropdown while its pop-up runs; the destructor marks it.
  struct OpenState;

  void load_dropdown_properties();

  int32_t button_width_ = 0;
  std::unique_ptr<DropdownForm> dropdown_;
  Point dropdown_size_;
  std::u16string dropdown_form_;
  ControlActionButton button_;
  OpenState* open_state_ = nullptr;
  std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};
