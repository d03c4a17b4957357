// The Today form's small controls: the outline that marks the plug-in's icon button while it has
// the focus, the frame of the status text shown with an empty list, and the class of the icon
// and status buttons.
#pragma once

#include <base/gfx/Color.h>
#include <base/gfx/FontHandle.h>
#include <ui/controls/ControlFrame.h>
#include <ui/controls/button/ControlActionButton.h>

#include <string>

class Form;

namespace today {

// The Today screen's text colour (TODAYM_GETCOLOR asked of the parent of the form's window),
// opaque; black when the form has no parent window to ask.
Color query_today_text_colour(const Form& form);

// Draws a one-pixel outline in the Today text colour inside its rectangle while the form's
// "btnIcon" has the focus; its own picture and text are never drawn.
class FrameIconHighlight : public ControlFrame {
 public:
  FrameIconHighlight(Form& form, const std::u16string& name, Kind kind);
  ~FrameIconHighlight() override;

  void on_focus_in() override;
  void on_focus_out() override;
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;

  // Takes the Today text colour; called at the start of every form update.
  void update_colour();
  Color colour() const { return colour_; }

 private:
  Form& form_;
  Color colour_{0, 0, 0, 0};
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
class ButtonToday : public ControlActionButton {
 public:
  ButtonToday(Form& form, const std::u16string& name, Kind kind);
  ~ButtonToday() override;

  bool contains_point(Point point) const override;
};

}  // namespace today
