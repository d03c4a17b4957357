// The base of every visible element of a form.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/Color.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>
#include <base/os/CursorHandle.h>
#include <base/os/KeyCodes.h>

#include <ui/core/EventHandler.h>

#include <cstdint>
#include <string>

class Container;
class FormHost;
class Properties;

// Anchors: how a control follows its container's size along one axis.
enum Anchor : int32_t {
  kAnchorMinSide = 0,
  kAnchorBothSide = 1,
  kAnchorMaxSide = 2,
  kAnchorRatio = 3,
  kAnchorCenter = 4,
};

// A control lives in one container from the end of its constructor to the start of its
// destructor. It reads its place, anchors, cursor, focus picture and orders from the skin,
// keeps its rectangle in form coordinates, receives input from its container and raises
// events on itself, which by default travel to the container.
//
// Controls in a skin check. Built with a check's Properties (Properties::check), a control is
// built by the same code as on screen, so that the check meets every look-up and every skin
// fault that the screen would; only its form is unseen (Form.h). The few controls whose
// construction reaches beyond the skin, reading the device's folders and files or writing the
// user's settings, skip that step when get_properties().is_skin_check(): such a step looks
// nothing up in the skin. The forms a control builds only later in its life (a drop-down's
// pop-up) it builds and drops in build_later_forms, which only a check calls.
class Control : public EventHandler {
 public:
  // How the control finds its skin record.
  enum Kind : int32_t {
    kKindNamed = 0,  // the name's record in the container's form variant
    kKindPath = 1,   // nameless; the given name is a record of the kind tree
    kKindCode = 2,   // named, set up in code: nothing is read from the skin
  };

  // Reads the skin (unless kKindCode), then registers with the container, which places it by
  // its anchors. A missing record or a duplicate name is a skin fault (SkinFault.h).
  Control(Container& container, const std::u16string& name, Kind kind);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Events travel to the container, except on_child_focused, which a plain control ignores.
  void on_child_focused() override;

  virtual void set_z_order(int32_t value);
  // Refusing the focus while holding it moves the container's focus on.
  virtual void set_want_focus(bool flag);
  virtual bool wants_focus() const;
  // True tells the form's window that the activation was consumed.
  virtual bool on_form_activated();
  virtual void on_focus_in();
  virtual void on_focus_out();
  virtual void on_visible_changed(bool shown);
  virtual void set_gestures(bool flag);
  virtual bool has_gestures(Point point) const;
  virtual void on_enabled_changed(bool enabled);
  // Draws the focus picture over the control while it has the focus.
  virtual void paint(CanvasHolder& canvas, Point clip_position, Point clip_size);
  virtual CursorHandle get_hover_cursor() const;
  // Right and bottom edges are outside.
  virtual bool contains_point(Point point) const;
  virtual void on_pointer_enter();
  virtual void on_pointer_move(Point point);
  virtual void on_pointer_leave(Control* next);
  virtual void on_pointer_down(Point point, bool double_click);
  virtual void on_pointer_up(Point point, bool double_click);
  virtual void on_context_down(Point point, bool double_click);
  virtual void on_context_up(Point point, bool double_click);
  virtual void on_middle_down(Point point, bool double_click);
  virtual void on_middle_up(Point point, bool double_click);
  virtual void on_wheel(Point point, int32_t steps);
  // Input answers whether the control took it.
  virtual bool on_char(const std::u16string& text);
  virtual bool on_key_down(KeyCode key);
  virtual bool on_key_up(KeyCode key);
  // The control's own timer fired.
  virtual void on_timer();
  virtual void on_timer_message(uint32_t timer_id);
  // Repaints the old and the new rectangle when either changed.
  virtual void set_rect(Point position, Point size);
  virtual Point get_design_size() const;
  // Reads the skin properties again (nothing for kKindCode).
  virtual void load_properties();
  // The embedded container of a composite control; none for a plain one.
  virtual Container* get_container();
  // Builds, and drops again, every form that the control would build later in its life, and
  // asks the controls of its embedded container the same. For a skin check only.
  virtual void build_later_forms();

  Kind kind() const { return kind_; }
  Container& container() const { return *container_; }
  const std::u16string& name() const { return name_; }
  const std::u16string& path() const { return path_; }
  FormHost* get_form() const;
  Properties& get_properties() const;

  int32_t z_order() const { return z_order_; }
  int32_t tab_order() const { return tab_order_; }
  Anchor anchor_x() const { return anchor_x_; }
  Anchor anchor_y() const { return anchor_y_; }
  Point position() const { return position_; }
  Point size() const { return size_; }
  Point design_position() const { return design_position_; }
  const PictureHandle& focus_picture() const { return focus_picture_; }
  uint32_t timer_id() const { return timer_id_; }

  // Focuses the control in its container and tells the container, which tells its sink.
  void set_focus();
  bool is_focused() const;
  bool is_hovered() const;
  // The own flag and the container's.
  bool is_visible() const;
  bool is_enabled() const;
  void set_visible(bool shown);
  void set_enabled(bool enabled);
  // The container's flag changed.
  void refresh_visible();
  void refresh_enabled();
  void invalidate();
  void refresh_rect();
  void start_timer(double seconds);
  void stop_timer();
  std::u16string translate(const std::u16string& text) const;

  // Skin look-ups under the control's record.
  Color get_color(const std::u16string& property, Color default_value) const;
  std::u16string get_string(const std::u16string& property, const std::u16string& default_value) const;
  int32_t get_length(const std::u16string& property, int32_t default_value) const;
  int32_t get_int(const std::u16string& property, int32_t default_value) const;
  Point get_point(const std::u16string& property, Point default_value) const;
  CursorHandle get_cursor(const std::u16string& property, const CursorHandle& default_value) const;
  PictureHandle get_picture(const std::u16string& property, const PictureHandle& default_value) const;
  FontHandle get_font(const std::u16string& property, const FontHandle& default_value) const;

 protected:
  // Logs and shows that the skin sets a property this control does not read.
  void report_unsupported(const std::u16string& property);

 private:
  EventHandler* next_handler() const override;
  // Moves the container's focus on when this control holds it and is about to refuse it.
  void pass_focus_on();
  const std::u16string& lookup_form_kind() const;
  const std::u16string& lookup_control() const;
  Anchor read_anchor(const std::u16string& property) const;

  Kind kind_;
  Container* container_;
  std::u16string name_;
  std::u16string path_;
  CursorHandle cursor_;
  int32_t z_order_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  bool wants_focus_ = true;
  Anchor anchor_x_ = kAnchorMinSide;
  Anchor anchor_y_ = kAnchorMinSide;
  Point position_;
  Point size_;
  Point design_position_;
  Point design_size_;
  PictureHandle focus_picture_;
  uint32_t timer_id_ = 0;
  int32_t tab_order_ = 0;
  bool gestures_ = false;
};
