// The composite control: a control that embeds a small form laid out from a skin template.
#pragma once

#include <base/gfx/PictureHandle.h>

#include <ui/core/Container.h>
#include <ui/core/Control.h>

#include <string>

// Embeds a Container whose form kind is the panel's "FormTemplate" and whose sink is the panel:
// input goes down to the inner container, the children's events come up through the panel to
// the panel's own container. The inner container covers the panel's rectangle, so the children
// have form coordinates. The panel draws "Background" (or "BackgroundFocus" while focused,
// which defaults to "Background"); the template's variant record wins over the panel's record
// for both. Its empty area takes taps only where the background is opaque. Every composite
// widget derives from it; children that a subclass makes in code are the subclass's to delete.
class ControlPanel : public Control {
 public:
  // `properties` null: the container's. The template's automatic controls are created last.
  ControlPanel(Container& container, const std::u16string& name, Kind kind, Properties* properties = nullptr);
  ~ControlPanel() override;

  void on_child_focused() override;
  bool on_form_activated() override;
  void on_focus_in() override;
  void on_focus_out() override;
  void on_visible_changed(bool shown) override;
  bool has_gestures(Point point) const override;
  void on_enabled_changed(bool enabled) override;
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  bool contains_point(Point point) const override;
  void on_pointer_move(Point point) override;
  void on_pointer_leave(Control* next) override;
  void on_pointer_down(Point point, bool double_click) override;
  void on_pointer_up(Point point, bool double_click) override;
  void on_context_down(Point point, bool double_click) override;
  void on_context_up(Point point, bool double_click) override;
  void on_middle_down(Point point, bool double_click) override;
  void on_middle_up(Point point, bool double_click) override;
  void on_wheel(Point point, int32_t steps) override;
  bool on_char(const std::u16string& text) override;
  bool on_key_down(KeyCode key) override;
  bool on_key_up(KeyCode key) override;
  void on_timer_message(uint32_t timer_id) override;
  // Lays the inner container out over the new rectangle.
  void set_rect(Point position, Point size) override;
  // The larger of the panel's own design size and what the template's children want.
  Point get_design_size() const override;
  // May switch the template; the inner container reloads and recreates its automatic controls.
  void load_properties() override;
  Container* get_container() override;

  Container& inner() { return inner_; }
  const Container& inner() const { return inner_; }
  const PictureHandle& background() const { return background_; }
  const PictureHandle& background_focus() const { return background_focus_; }

 protected:
  // Stores the rectangle on the panel and the inner container without the anchor layout: for
  // composite widgets that place their parts themselves.
  void set_rect_without_layout(Point position, Point size);

 private:
  void load_pictures();

  Container inner_;
  PictureHandle background_;
  PictureHandle background_focus_;
};
