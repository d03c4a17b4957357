// The static text label: a background picture and a text laid out inside two borders.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Color.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>

#include <ui/core/Control.h>

#include <cstdint>
#include <string>
#include <vector>

// On one line, or word-wrapped (at blanks, control characters, U+200B, line feeds and the
// written mark backslash-n), optionally cut with an ellipsis, optionally growing its design
// size to the text. Never focused and never under the pointer.
class ControlFrame : public Control {
 public:
  ControlFrame(Container& container, const std::u16string& name, Kind kind);
  ~ControlFrame() override;

  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  bool contains_point(Point point) const override;
  // The lines follow the new width.
  void set_rect(Point position, Point size) override;
  // With "AutoSize", at least the size of the text.
  Point get_design_size() const override;
  void load_properties() override;

  // Rebuilds the lines and the text's extent for the current width.
  virtual void update_lines(const std::u16string& text);

  // A new text is laid out and repainted; the same text does nothing.
  void set_text(const std::u16string& text);
  const std::u16string& get_text() const { return text_; }
  // The "Normal" text colour and background picture, replaced in code; both repaint the frame.
  void set_colour(Color colour);
  void set_picture(const PictureHandle& picture);
  Color get_colour() const { return color_; }
  const PictureHandle& get_picture_normal() const { return background_; }
  const std::vector<std::u16string>& lines() const { return lines_; }
  Point text_extent() const { return text_extent_; }
  int32_t h_alignment() const { return h_alignment_; }
  int32_t v_alignment() const { return v_alignment_; }

 protected:
  const FontHandle& font() const { return font_; }
  Point border_min() const { return border_min_; }
  Point border_max() const { return border_max_; }

 private:
  void load_frame_properties();
  int32_t available_width() const;

  Point border_min_;
  Point border_max_;
  PictureHandle background_;
  FontHandle font_;
  Color color_;
  Color disabled_color_;
  std::u16string text_;
  int32_t h_alignment_ = 1;
  int32_t v_alignment_ = 1;
  Point text_extent_;
  std::vector<std::u16string> lines_;
  std::u16string wrap_marker_ = u"\\n";
  bool wrap_ = false;
  bool auto_size_ = false;
  bool ellipsis_ = false;
};
