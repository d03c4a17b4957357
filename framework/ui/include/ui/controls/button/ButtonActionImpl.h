// How a skinned button shows and acts on the device: the Action values, the plain behaviour and
// the factory that chooses a behaviour for a button.
#pragma once

#include <ui/core/EventHandler.h>

#include <base/core/Point.h>

#include <cstdint>
#include <memory>
#include <string>

class ControlButton;
class Form;

// The values of a button's "Action" property.
enum ButtonAction : int32_t {
  ACTION_NOTHING = 0,
  ACTION_CAPTION = 1,
  ACTION_BORDER_LEFT = 2,
  ACTION_BORDER_RIGHT = 3,
  ACTION_BORDER_BOTTOM = 4,
  ACTION_BORDER_TOP = 5,
  ACTION_CORNER_BOTTOM_LEFT = 6,
  ACTION_CORNER_BOTTOM_RIGHT = 7,
  ACTION_CORNER_TOP_LEFT = 8,
  ACTION_CORNER_TOP_RIGHT = 9,
  ACTION_BUTTON_CLOSE = 10,
  ACTION_BUTTON_MINIMIZE = 11,
  ACTION_BUTTON_MAXIMIZE = 12,
  ACTION_BUTTON_SYSMENU = 13,
  ACTION_BUTTON_OK = 14,
  ACTION_BUTTON_CANCEL = 15,
  ACTION_BUTTON_YES = 16,
  ACTION_BUTTON_NO_MENU = 17,
};

// The value whose name is exactly `name` ("NOTHING" ... "BUTTON_NO_MENU"); false for any other.
bool parse_button_action(const std::u16string& name, int32_t& value);

// The plain behaviour: every operation does nothing; the two flags say whether the button
// paints (and can be hit) and whether it may take the focus. The button owns its behaviour
// and calls it at the moments ControlButton documents.
class ButtonActionImpl {
 public:
  ButtonActionImpl(ControlButton* button, bool draws, bool takes_focus)
      : button_(button), draws_(draws), takes_focus_(takes_focus) {}
  virtual ~ButtonActionImpl() = default;
  ButtonActionImpl(const ButtonActionImpl&) = delete;
  ButtonActionImpl& operator=(const ButtonActionImpl&) = delete;

  virtual void set_text(const std::u16string& text);
  virtual void on_visible_changed(bool shown);
  virtual void on_enabled_changed(bool enabled);
  virtual void set_checked(bool checked);
  virtual void on_click(const PointerEvent& event);
  virtual void on_pointer_down(Point point, bool flag);
  virtual void on_pointer_move(Point point, bool flag);
  virtual void on_pointer_up(Point point, bool flag);

  // The behaviour for the button's action on this device. BUTTON_SYSMENU gets the plain
  // behaviour of BUTTON_MINIMIZE, so that no Action leaves a button without one.
  static std::unique_ptr<ButtonActionImpl> create(ControlButton& button);

  ControlButton* button() const { return button_; }
  bool draws() const { return draws_; }
  bool takes_focus() const { return takes_focus_; }

 protected:
  // The button's form, or null when its container belongs to no form window.
  Form* form() const;

 private:
  ControlButton* button_;
  bool draws_;
  bool takes_focus_;
};
