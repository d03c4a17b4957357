// The controls of one surface: a form, or the inside of a composite control.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/PictureHandle.h>
#include <base/os/KeyCodes.h>

#include <ui/core/Control.h>
#include <ui/core/EventHandler.h>

#include <cstdint>
#include <string>
#include <vector>

class FormHost;
class Properties;

// The new origin and extent along one axis of a control with the given anchor, in a container
// at `origin` with extent `extent` whose design extent is `design_extent`.
void anchor_position(Anchor anchor, int32_t origin, int32_t extent, int32_t design_extent, int32_t design_origin,
                     int32_t design_extent_of_control, int32_t& new_origin, int32_t& new_extent);

// Keeps its controls sorted by z-order (not owned, except the automatic ones), lays them out
// by their anchors when its rectangle changes, paints them bottom to top, hit-tests them top
// to bottom, routes the pointer with capture and hover and the keys to the focused control,
// and moves the focus with Tab, Up and Down. Rectangles are in form coordinates. Events pass
// to the sink, when there is one. User-interface thread only.
class Container : public EventHandler {
 public:
  // The most entries of control lists that one form reads into automatic controls across all
  // its nested containers: templates that nest in several places each would otherwise build
  // exponentially many. Further entries are skipped, so further panels stay empty.
  static constexpr uint32_t kMaxAutomaticControls = 4096;

  // Reads the design size of `form_kind` (when not empty); the size starts as the design size.
  // `enclosing` is the container of the control that embeds this one: the two share the bound
  // of their form's automatic controls.
  Container(FormHost* form, Properties& properties, const std::u16string& form_kind, EventHandler* sink,
            Container* enclosing = nullptr);
  // Deletes the automatic controls, the last created first.
  virtual ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  virtual void set_focus(Control* control);
  virtual bool is_focused(const Control* control) const;
  virtual void set_active(bool active);
  virtual void paint(CanvasHolder& canvas, Point clip_position, Point clip_size);
  virtual void set_rect(Point position, Point size);
  virtual void reload_skin();
  virtual void on_pointer_move(Point point);
  virtual void on_pointer_leave();
  virtual void on_pointer_down(Point point, bool double_click);
  virtual void on_pointer_up(Point point, bool double_click);
  virtual void on_context_down(Point point, bool double_click);
  virtual void on_context_up(Point point, bool double_click);
  virtual void on_middle_down(Point point, bool double_click);
  virtual void on_middle_up(Point point, bool double_click);
  virtual void on_wheel(Point point, int32_t steps);
  virtual bool on_char(const std::u16string& text);
  virtual bool on_key_down(KeyCode key);
  virtual bool on_key_up(KeyCode key);
  virtual void on_timer_message(uint32_t timer_id);

  // Called by every control's constructor and destructor. A second control of a name already
  // registered is a skin fault (SkinFault.h): a skin's control list can name one.
  void register_control(Control* control);
  void unregister_control(Control* control);
  Control* find_control(const std::u16string& name) const;
  // True when the focus moved without wrapping round.
  bool move_focus(bool forward);
  void set_hover(Control* control);
  void set_visible(bool flag);
  void set_enabled(bool flag);
  bool is_visible() const { return visible_; }
  bool is_enabled() const { return enabled_; }
  bool is_active() const { return active_; }
  void layout_control(Control* control, Point position, Point size);
  void set_rect_without_layout(Point position, Point size);
  void refresh_layout();
  Point get_position() const { return position_; }
  Point get_size() const { return size_; }
  Point get_design_size() const { return design_size_; }
  Point get_preferred_size() const;
  bool any_child_contains(Point point) const;
  bool child_has_gestures(Point point) const;
  bool on_form_activated();
  void on_z_order_changed(Control* control);
  void load_properties();
  void create_automatic_controls();
  // Control::build_later_forms of every registered control. For a skin check only.
  void build_later_forms();
  void set_form_kind(const std::u16string& name) { form_kind_ = name; }

  int32_t get_int(const std::u16string& property, int32_t default_value) const;
  Point get_point(const std::u16string& property, Point default_value) const;
  PictureHandle get_picture(const std::u16string& property, const PictureHandle& default_value) const;

  FormHost* get_form() const { return form_; }
  Properties& get_properties() const { return *properties_; }
  const std::u16string& get_form_kind() const { return form_kind_; }
  EventHandler* get_sink() const { return sink_; }
  // The registered controls, lowest z-order first.
  const std::vector<Control*>& controls() const { return controls_; }
  Control* get_focused() const { return focused_; }
  Control* get_hovered() const { return hovered_; }
  Control* get_captured() const { return captured_; }

 private:
  EventHandler* next_handler() const override;
  Control* hit_test(Point point) const;
  bool is_registered(const Control* control) const;
  void press(int kind, Point point, bool double_click);
  void release(int kind, Point point, bool double_click);
  void delete_automatic_controls();
  void sort_controls();
  void report_automatic_bound();

  Point size_;
  Point design_size_;
  Properties* properties_;
  std::u16string form_kind_;
  Point position_;
  Point last_pointer_;
  bool visible_ = true;
  bool enabled_ = true;
  EventHandler* sink_;
  FormHost* form_;
  std::vector<Control*> controls_;
  std::vector<Control*> automatic_;
  // The outermost container of the form counts the entries its containers have read into the
  // automatic controls they hold; each container gives its share back when they go.
  Container* outermost_;
  uint32_t automatic_entries_in_form_ = 0;
  uint32_t automatic_entries_ = 0;
  bool bound_reported_ = false;
  Control* focused_ = nullptr;
  bool active_ = false;
  Control* hovered_ = nullptr;
  Control* captured_ = nullptr;
  bool pressed_[3] = {false, false, false};
};
