// A picture shown inside the control, shrunk to fit and never enlarged.
#pragma once

#include <base/gfx/PictureHandle.h>

#include <ui/controls/button/ControlActionButton.h>

#include <cstdint>

// Keeps the picture's proportions and aligns it by "PictureHAlignment" and
// "PictureVAlignment". Built on the action button, but never focused and never under the
// pointer: a static picture.
class ControlPicture : public ControlActionButton {
 public:
  ControlPicture(Container& container, const std::u16string& name, Kind kind);
  ~ControlPicture() override;

  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  bool contains_point(Point point) const override;
  void load_properties() override;

  void set_picture(const PictureHandle& picture);
  const PictureHandle& picture() const { return picture_; }
  int32_t picture_h_alignment() const { return picture_h_alignment_; }
  int32_t picture_v_alignment() const { return picture_v_alignment_; }

 private:
  void load_picture_properties();

  PictureHandle picture_;
  int32_t picture_h_alignment_ = 1;
  int32_t picture_v_alignment_ = 1;
};

// Where a picture of `picture_size` goes in the rectangle (position, size): shrunk by the
// smaller of the two factors when it is larger, never enlarged, then aligned (0 start,
// 1 centre, 2 end) on each axis. `drawn_size` is (0, 0) for an empty picture.
void fit_picture(Point picture_size, Point position, Point size, int32_t h_alignment, int32_t v_alignment,
                 Point& drawn_position, Point& drawn_size);
