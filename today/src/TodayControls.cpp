#include <today/TodayControls.h>

#include <platform/today.h>
#include <ui/forms/Form.h>

namespace today {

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

void FrameIconHighlight::update_colour() { colour_ = query_today_text_colour(form_); }

void FrameIconHighlight::paint(CanvasHolder& canvas, Point, Point) {
  Control* button = form_.find_control(u"btnIcon");
  if (!button || !button->is_focused()) return;
  const Point p = position();
  const Point s = size();
  if (s.x <= 0 || s.y <= 0) return;
  // The outline stays inside the rectangle, so that repainting the button's own rectangle,
  // which the skin makes the same, also clears it when the focus leaves.
  const Point corners[4] = {p, {p.x + s.x - 1, p.y}, {p.x + s.x - 1, p.y + s.y - 1}, {p.x, p.y + s.y - 1}};
  for (int i = 0; i < 4; ++i) canvas->draw_line(corners[i], corners[(i + 1) % 4], colour_);
}

FrameStatus::FrameStatus(Form& form, const std::u16string& name, Kind kind) : ControlFrame(form, name, kind) {}

FrameStatus::~FrameStatus() = default;

ButtonToday::ButtonToday(Form& form, const std::u16string& name, Kind kind) : ControlActionButton(form, name, kind) {}

ButtonToday::~ButtonToday() = default;

bool ButtonToday::contains_point(Point point) const { return Control::contains_point(point); }

}  // namespace today
