#include <today/TodayControls.h>

#include <platform/today.h>
#include <ui/forms/Form.h>

#include <algorithm>

namespace today {

Color query_today_text_colour(const Form& form) {
  HWND parent = GetParent(form.get_window());
  if (!parent) return Color{0, 0, 0, 255};
  COLORREF colour = static_cast<COLORREF>(SendMessageW(parent, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0));
  return Color{static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8 & 0xFF),
               static_cast<uint8_t>(colour >> 16 & 0xFF), 255};
}

void draw_focus_frame(CanvasHolder& canvas, Point position, Point size, int32_t width, Color frame, const Color* fill) {
  if (size.x <= 0 || size.y <= 0) return;
  const int32_t w = std::clamp(width, 1, std::max(1, std::min(size.x, size.y) / 2));
  const Point p = position;
  if (fill != nullptr) canvas->fill_rect(Point{p.x + w, p.y + w}, Point{size.x - 2 * w, size.y - 2 * w}, *fill);
  // Each band stops one pixel short of the corners: the outermost pixel of each corner stays out.
  canvas->fill_rect(Point{p.x + 1, p.y}, Point{size.x - 2, w}, frame);
  canvas->fill_rect(Point{p.x + 1, p.y + size.y - w}, Point{size.x - 2, w}, frame);
  canvas->fill_rect(Point{p.x, p.y + 1}, Point{w, size.y - 2}, frame);
  canvas->fill_rect(Point{p.x + size.x - w, p.y + 1}, Point{w, size.y - 2}, frame);
}

FrameIconHighlight::FrameIconHighlight(Form& form, const std::u16string& name, Kind kind)
    : ControlFrame(form, name, kind), form_(form) {}

FrameIconHighlight::~FrameIconHighlight() = default;

void FrameIconHighlight::on_focus_in() { invalidate(); }
void FrameIconHighlight::on_focus_out() { invalidate(); }

void FrameIconHighlight::update_colour() {
  colour_ = get_color(u"Focus", query_today_text_colour(form_));
  // Two different defaults come back unchanged only when the skin has no fill.
  fill_ = get_color(u"FocusFill", Color{0, 0, 0, 0});
  has_fill_ = fill_ == get_color(u"FocusFill", Color{255, 255, 255, 255});
  width_ = std::clamp(get_length(u"FocusWidth", 1), 1, 8);
}

void FrameIconHighlight::paint(CanvasHolder& canvas, Point, Point) {
  Control* button = form_.find_control(u"btnIcon");
  if (!button || !button->is_focused()) return;
  // The frame stays inside the rectangle, so that repainting the button's own rectangle, which
  // the skin makes the same, also clears it when the focus leaves.
  draw_focus_frame(canvas, position(), size(), width_, colour_, has_fill_ ? &fill_ : nullptr);
}

FrameStatus::FrameStatus(Form& form, const std::u16string& name, Kind kind) : ControlFrame(form, name, kind) {}

FrameStatus::~FrameStatus() = default;

ButtonToday::ButtonToday(Form& form, const std::u16string& name, Kind kind) : ControlActionButton(form, name, kind) {}

ButtonToday::~ButtonToday() = default;

bool ButtonToday::contains_point(Point point) const { return Control::contains_point(point); }

}  // namespace today
