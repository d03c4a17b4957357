// The Today form's small controls: the outline that marks the plug-in's icon button while it has
// the focus, the frame of the status text shown with an empty list, and the class of the icon
// and status buttons.
#pragma once

#include <base/gfx/Color.h>
#include <base/gfx/FocusFrame.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>
#include <base/gfx/PictureRep.h>
#include <ui/controls/ControlFrame.h>
#include <ui/controls/button/ControlActionButton.h>

#include <string>

class Form;

namespace today {

// The Today screen's text colour (TODAYM_GETCOLOR asked of the parent of the form's window),
// opaque; black when the form has no parent window to ask.
Color query_today_text_colour(const Form& form);

// Draws the selection inside its rectangle while the form's "btnIcon" has the focus: the skin's
// "Focus" colour, "FocusWidth" and "FocusRadius" (the Today text colour and one pixel without
// them) around its "FocusFill", if any; its own picture and text are never drawn. The skin puts it under the
// button, with a rectangle larger than the button's logo, so that the frame keeps clear of it.
class FrameIconHighlight : public ControlFrame {
 public:
  FrameIconHighlight(Form& form, const std::u16string& name, Kind kind);
  ~FrameIconHighlight() override;

  void on_focus_in() override;
  void on_focus_out() override;
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;

  // Takes the skin's colour, or the Today text colour; called at the start of every form update.
  void update_colour();
  Color colour() const { return colour_; }
  int32_t width() const { return width_; }
  int32_t radius() const { return radius_; }

 private:
  Form& form_;
  Color colour_{0, 0, 0, 0};
  Color fill_{0, 0, 0, 0};
  bool has_fill_ = false;
  int32_t width_ = 1;
  int32_t radius_ = 1;
};

// The status text shown while the list is empty.
class FrameStatus : public ControlFrame {
 public:
  FrameStatus(Form& form, const std::u16string& name, Kind kind);
  ~FrameStatus() override;
};

// The icon and status buttons: a click reaches the form; the whole rectangle is a hit, also
// where the button's picture is transparent. Focus changes repaint the button as any button's
// do (and let go of a half-done action-key press, so that it cannot click later).
//
// Told to resample (the logo following a row of larger icons), it draws each picture at its
// size averaged down from the skin's drawing of it for twice the scale, as the row's icons are
// from the next larger sheet, rather than stretching its own pixels.
class ButtonToday : public ControlActionButton {
 public:
  ButtonToday(Form& form, const std::u16string& name, Kind kind);
  ~ButtonToday() override;

  bool contains_point(Point point) const override;
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  void set_resampled(bool flag) { resampled_ = flag; }

 private:
  bool resampled_ = false;
  // The finer drawing of the picture last painted at another size, and the key it was made for.
  PictureHandle finer_;
  PictureKey finer_of_;
};

}  // namespace today
