/*
 * Draws a background picture with text over it, on one line or wrapped to the width between the
 * borders. The skin properties, the text and the size all feed update_lines, which splits the text
 * into lines_ and works out text_extent_; paint and get_design_size then use those stored results.
 * Whatever changes the text, font, borders, wrapping or width must therefore be followed by
 * update_lines, or the frame shows stale lines.
 */
#include <ui/controls/ControlFrame.h>

#include <base/gfx/Canvas.h>
#include <base/gfx/TextDrawing.h>

#include <ui/core/Alignment.h>

#include <algorithm>

ControlFrame::ControlFrame(Container& container, const std::u16string& name, Kind kind)
    : Control(container, name, kind) {
  Control::set_want_focus(false);
  load_frame_properties();
}

ControlFrame::~ControlFrame() = default;

// No point counts as inside, so a frame does not claim pointer input by its area; a derived class
// can override this.
bool ControlFrame::contains_point(Point) const { return false; }

void ControlFrame::set_rect(Point position, Point size) {
  Control::set_rect(position, size);
  update_lines(text_);
}

Point ControlFrame::get_design_size() const { return max_point(text_extent_, Control::get_design_size()); }

void ControlFrame::load_properties() {
  Control::load_properties();
  load_frame_properties();
}

void ControlFrame::load_frame_properties() {
  // A frame made by code reads nothing from the skin and only splits its present text again.
  if (kind() == kKindCode) {
    update_lines(text_);
    return;
  }
  border_min_ = get_point(u"BorderMin", Point{});
  // BorderMin stands in for a missing BorderMax, so one entry gives equal borders on both sides.
  border_max_ = get_point(u"BorderMax", border_min_);
  h_alignment_ = 1;
  v_alignment_ = 1;
  parse_h_alignment(get_string(u"HAlignment", u""), h_alignment_);
  parse_v_alignment(get_string(u"VAlignment", u""), v_alignment_);
  background_ = get_picture(u"Normal", PictureHandle());
  font_ = get_font(u"Normal", FontHandle());
  color_ = get_color(u"Normal", Color{});
  disabled_color_ = get_color(u"Disabled", Color{});
  // The present text is the default, so a text set by code survives a reload when the skin names
  // none.
  text_ = get_string(u"Text", text_);
  wrap_ = get_int(u"Wrap", 0) != 0;
  auto_size_ = get_int(u"AutoSize", 0) != 0;
  ellipsis_ = get_int(u"Ellipsis", 0) != 0;
  // This comes last because splitting measures with the font and uses the borders and flags read
  // above.
  update_lines(text_);
}

int32_t ControlFrame::available_width() const { return size().x - border_min_.x - border_max_.x; }

void ControlFrame::set_text(const std::u16string& text) {
  if (text == text_) return;
  text_ = text;
  update_lines(text_);
  invalidate();
}

// Leaves at least one line in lines_, since even an empty text gives one empty line; paint relies
// on that when it tells one line from several.
void ControlFrame::update_lines(const std::u16string& text) {
  lines_.clear();
  if (!wrap_) {
    lines_.push_back(text);
  } else {
    const int32_t width = available_width();
    size_t start = 0;
    size_t last_break = 0;
    // A line that grows too wide ends at the last break point, which is dropped; a forced try
    // ends the line where it stands.
    auto attempt = [&](size_t i, bool forced) {
      // If start equals last_break there is no earlier place to break, so a word wider than the
      // frame stays whole. With room for five equal characters, "aa bb cc" fits up to "aa bb"; the
      // try at the end is too wide, stores "aa bb" and starts again at "cc".
      if (start != last_break && font_.measure(text.substr(start, i - start)).x > width) {
        lines_.push_back(text.substr(start, last_break - start));
        start = last_break = last_break + 1;
      } else if (forced) {
        lines_.push_back(text.substr(start, i - start));
        start = last_break = i + 1;
      }
    };
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c < 33 || c == u'\u200B') {
        attempt(i, false);
        last_break = i;
        if (c == u'\n') attempt(i, true);
      } else if (!wrap_marker_.empty() && text.compare(i, wrap_marker_.size(), wrap_marker_) == 0) {
        attempt(i, false);
        last_break = i;
        attempt(i, true);
        // The forced try skipped one unit, but the whole marker has to go. For a two-unit marker
        // at 4 the next line starts at 6, and i becomes 5 because the loop adds one.
        start = last_break = i + wrap_marker_.size();
        i = start - 1;
      }
    }
    // The first try may still break off a line that is too wide; the forced one then stores what
    // remains.
    attempt(text.size(), false);
    attempt(text.size(), true);
  }
  text_extent_ = Point{};
  if (auto_size_) {
    for (const auto& line : lines_) {
      const Point extent = font_.measure(line);
      text_extent_.x = std::max(text_extent_.x, extent.x);
      text_extent_.y += extent.y;
    }
  }
  // Without auto_size_ the extent is the borders alone. With it, lines of 30x10 and 50x10 inside
  // borders of 2 on every side give 54x24.
  text_extent_ = text_extent_ + border_min_ + border_max_;
}

void ControlFrame::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  const Point p = position();
  const Point s = size();
  background_.draw(canvas, p, s);
  const Color color = is_enabled() ? color_ : disabled_color_;
  const int32_t width = available_width();
  if (lines_.size() == 1) {
    Point box_position = p + border_min_;
    Point box_size{width, s.y - border_min_.y - border_max_.y};
    if (v_alignment_ == 1) {
      // Centred text may use the smaller of the two vertical borders on both sides.
      const int32_t o = std::min(border_min_.y, border_max_.y);
      // Growing equally both ways keeps the centre: height 20 with borders 2 and 4 gives a box
      // from 2 to 16, then from 0 to 18, both centred on 9.
      box_position.y -= o;
      box_size.y += 2 * o;
    }
    if (ellipsis_) {
      font_.draw_text_ellipsis(canvas, color, lines_[0], box_position, box_size, h_alignment_, v_alignment_);
    } else {
      font_.draw_text(canvas, color, lines_[0], box_position, box_size, h_alignment_, v_alignment_);
    }
  } else {
    push_clip(canvas, p, s);
    int32_t total = 0;
    for (const auto& line : lines_) total += font_.measure(line).y;
    const int32_t spare = (s.y - border_min_.y - border_max_.y - total) / 2;
    int32_t y = border_min_.y;
    // Text taller than the room starts at the top border instead of rising above it, so its first
    // lines stay visible.
    if (v_alignment_ == 1) y = border_min_.y + std::max(spare, 0);
    if (v_alignment_ == 2) y = s.y - border_max_.y - total;
    for (const auto& line : lines_) {
      const int32_t h = font_.measure(line).y;
      const Point at{p.x + border_min_.x, p.y + y};
      // The last line may reach into the bottom border, but not past the frame.
      if (y + h > s.y) {
        // A lone ellipsis takes the place of the line that does not fit, and the lines after it
        // are left out.
        if (ellipsis_) font_.draw_text(canvas, color, std::u16string(1, u'\u2026'), at, {width, h}, h_alignment_, 0);
        break;
      }
      if (ellipsis_) {
        font_.draw_text_ellipsis(canvas, color, line, at, {width, h}, h_alignment_, 0);
      } else {
        font_.draw_text(canvas, color, line, at, {width, h}, h_alignment_, 0);
      }
      y += h;
    }
    pop_clip(canvas);
  }
  Control::paint(canvas, clip_position, clip_size);
}

void ControlFrame::set_colour(Color colour) {
  color_ = colour;
  invalidate();
}

void ControlFrame::set_picture(const PictureHandle& picture) {
  background_ = picture;
  invalidate();
}
