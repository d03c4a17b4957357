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
  kActionNothing = 0,
  kActionCaption = 1,
  kActionBorderLeft = 2,
  kActionBorderRight = 3,
  kActionBorderBottom = 4,
  kActionBorderTop = 5,
  kActionCornerBottomLeft = 6,
  kActionCornerBottomRight = 7,
  kActionCornerTopLeft = 8,
  kActionCornerTopRight = 9,
  kActionButtonClose = 10,
  kActionButtonMinimize = 11,
  kActionButtonMaximize = 12,
  kActionButtonSysmenu = 13,
  kActionButtonOk = 14,
  kActionButtonCancel = 15,
  kActionButtonYes = 16,
  kActionButtonNoMenu = 17,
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
