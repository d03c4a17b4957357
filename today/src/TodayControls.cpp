/*
 * Draws the Today item's own controls: a focus frame around an icon button, and a button whose
 * picture is resampled to the button's size. The frame's look is held in fields that update_colour
 * fills from the skin and paint only reads, so a skin or system colour change shows once
 * update_colour has run again. The text colour comes from the window that hosts the form.
 */
#include <today/TodayControls.h>

#include <base/gfx/Resample.h>
#include <platform/today.h>
#include <ui/forms/Form.h>

#include <algorithm>

namespace today {

// A COLORREF keeps red in its lowest byte, so 0x00FF8000 gives red 0, green 128, blue 255. Alpha
// is set to 255 because the message carries none; without a parent window the answer is opaque
// black.
Color query_today_text_colour(const Form& form) {
  HWND parent = GetParent(form.get_window());
  if (!parent) return Color{0, 0, 0, 255};
  COLORREF colour = static_cast<COLORREF>(SendMessageW(parent, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0));
  return Color{static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8 & 0xFF),
               static_cast<uint8_t>(colour >> 16 & 0xFF), 255};
}

FrameIconHighlight::FrameIconHighlight(Form& form, const std::u16string& name, Kind kind)
    : ControlFrame(form, name, kind), form_(form) {}

FrameIconHighlight::~FrameIconHighlight() = default;

void FrameIconHighlight::on_focus_in() { invalidate(); }
void FrameIconHighlight::on_focus_out() { invalidate(); }

void FrameIconHighlight::update_colour() {
  const Color colour = colour_, fill = fill_;
  const bool has_fill = has_fill_;
  const int32_t width = width_, radius = radius_;
  colour_ = get_color(u"Focus", query_today_text_colour(form_));
  // Two different defaults come back unchanged only when the skin has no fill.
  fill_ = get_color(u"FocusFill", Color{0, 0, 0, 0});
  has_fill_ = fill_ == get_color(u"FocusFill", Color{255, 255, 255, 255});
  width_ = std::clamp(get_length(u"FocusWidth", 1), 1, 8);
  radius_ = std::clamp(get_length(u"FocusRadius", 1), 0, 16);
  // Every refresh asks: only a change is worth a repaint.
  if (colour != colour_ || fill != fill_ || has_fill != has_fill_ || width != width_ || radius != radius_) invalidate();
}

// The focus tested is that of btnIcon, not of this control, so a form without that button gets no
// frame.
void FrameIconHighlight::paint(CanvasHolder& canvas, Point, Point) {
  Control* button = form_.find_control(u"btnIcon");
  if (!button || !button->is_focused()) return;
  // The frame stays inside the rectangle, so that repainting the button's own rectangle, which
  // the skin makes the same, also clears it when the focus leaves.
  draw_focus_frame(canvas, position(), size(), width_, radius_, colour_, has_fill_ ? &fill_ : nullptr);
}

FrameStatus::FrameStatus(Form& form, const std::u16string& name, Kind kind) : ControlFrame(form, name, kind) {}

FrameStatus::~FrameStatus() = default;

ButtonToday::ButtonToday(Form& form, const std::u16string& name, Kind kind) : ControlActionButton(form, name, kind) {}

ButtonToday::~ButtonToday() = default;

bool ButtonToday::contains_point(Point point) const { return Control::contains_point(point); }

void ButtonToday::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  const PictureHandle& picture = get_states()[current_state()].picture;
  if (!resampled_ || !draws() || picture.rep() == nullptr || picture.size() == size()) {
    ControlActionButton::paint(canvas, clip_position, clip_size);
    return;
  }
  const PictureKey& key = picture.key();
  // The key is stored before the outcome is known, so a picture without a double-scale version is
  // not requested again at each paint.
  if (key.archive_path != finer_of_.archive_path || key.name != finer_of_.name || key.scale != finer_of_.scale) {
    finer_of_ = key;
    finer_ = PictureHandle(key.archive_path, key.name, picture.stretch(), key.scale * 2);
  }
  // A finer picture 64 wide serves a button 48 wide; for one 80 wide the state's own picture is
  // resampled instead.
  const bool finer = finer_.rep() != nullptr && finer_.rep()->is_loaded() && finer_.size().x >= size().x;
  draw_resampled(canvas, finer ? finer_ : picture, position(), size());
}

}  // namespace today
