/*
 * Draws a picture inside a control's rectangle, shrunk to fit but never enlarged, and aligned in
 * the space left over. Unless the control is of kind kKindCode, the alignments and the picture are
 * read from its properties; set_picture replaces the picture at run time. paint has fit_picture
 * work out the rectangle each time, so no layout is stored. The control asks for no focus, and no
 * point counts as inside it.
 */
#include <ui/controls/ControlPicture.h>

#include <ui/core/Alignment.h>

#include <algorithm>

void fit_picture(Point picture_size, Point position, Point size, int32_t h_alignment, int32_t v_alignment,
                 Point& drawn_position, Point& drawn_size) {
  drawn_position = position;
  drawn_size = Point{};
  if (picture_size.x == 0 || picture_size.y == 0) return;
  // Only a side that is too long gives a factor below 1, and the smaller factor serves both sides
  // to keep the proportions. A 200x100 picture in a 100x100 area gets min(0.5, 1.0), is drawn
  // 100x50 and, with v_alignment 1, moves down by 25.
  const double sx = size.x < picture_size.x ? static_cast<double>(size.x) / picture_size.x : 1.0;
  const double sy = size.y < picture_size.y ? static_cast<double>(size.y) / picture_size.y : 1.0;
  drawn_size = scale_point(picture_size, std::min(sx, sy));
  if (h_alignment == 1) drawn_position.x += (size.x - drawn_size.x) / 2;
  if (h_alignment == 2) drawn_position.x += size.x - drawn_size.x;
  if (v_alignment == 1) drawn_position.y += (size.y - drawn_size.y) / 2;
  if (v_alignment == 2) drawn_position.y += size.y - drawn_size.y;
}

ControlPicture::ControlPicture(Container& container, const std::u16string& name, Kind kind)
    : ControlActionButton(container, name, kind) {
  set_want_focus(false);
  load_picture_properties();
}

ControlPicture::~ControlPicture() = default;

bool ControlPicture::contains_point(Point) const { return false; }

void ControlPicture::load_properties() {
  ControlActionButton::load_properties();
  load_picture_properties();
}

void ControlPicture::load_picture_properties() {
  picture_h_alignment_ = 1;
  picture_v_alignment_ = 1;
  if (kind() == kKindCode) return;
  parse_h_alignment(get_string(u"PictureHAlignment", u""), picture_h_alignment_);
  parse_v_alignment(get_string(u"PictureVAlignment", u""), picture_v_alignment_);
  picture_ = get_picture(u"Picture", picture_);
}

void ControlPicture::set_picture(const PictureHandle& picture) {
  picture_.assign(picture);
  invalidate();
}

void ControlPicture::paint(CanvasHolder& canvas, Point, Point) {
  Point at, drawn;
  fit_picture(picture_.size(), position(), size(), picture_h_alignment_, picture_v_alignment_, at, drawn);
  if (drawn.x == 0 && drawn.y == 0) return;
  picture_.draw(canvas, at, drawn);
}
