/*
 * Makes a control that holds a whole container, filled from a form template named in the skin. The
 * panel is a control to the container around it and the sink of its inner_ container, so input,
 * focus, visibility, timers and painting arrive at the panel and are passed inwards. Both share
 * one rectangle, which has to be set on both together. Templates may hold further panels, so
 * read_template checks the chain of enclosing containers before a template is used.
 */
#include <ui/controls/ControlPanel.h>

#include <ui/controls/ControlFrame.h>
#include <ui/controls/ControlPicture.h>
#include <ui/controls/button/ControlActionButton.h>
#include <ui/core/AutomaticControls.h>

#include <base/io/Log.h>

#include <algorithm>

namespace {

// Deeper nesting than any sound skin needs.
constexpr int kMaxNesting = 32;

// The template is read before the inner container exists: through the control's own record
// (the look-up translates it). A template already used by an enclosing panel or by the form
// would build itself again without end: such a panel is left without a template.
std::u16string read_template(const Control& panel) {
  const std::u16string name = panel.get_string(u"FormTemplate", u"");
  if (name.empty()) return name;
  // Walks outwards from the panel's container: a sink that is itself a panel leads to the
  // container around that panel, and any other sink ends the walk. A panel in a form of kind
  // "Main" that names "Main" is refused at the first step.
  const Container* level = &panel.container();
  for (int depth = 0; level != nullptr; ++depth) {
    // The depth test comes first, so a 33rd container on the way out refuses the template whatever
    // its kind, which bounds both walk and nesting.
    if (depth == kMaxNesting || level->get_form_kind() == name) {
      get_log().write_string(u"Panel {" + panel.name() + u"} template {" + name + u"} nests itself\n");
      return std::u16string();
    }
    const auto* owner = dynamic_cast<const ControlPanel*>(level->get_sink());
    level = owner != nullptr ? &owner->container() : nullptr;
  }
  return name;
}

}  // namespace

// The Control base is complete before inner_ is built, which read_template needs for the name, the
// properties and the container. Without properties of its own the panel uses those of its
// container. The automatic controls come last, because a nested panel asks inner_ for its form
// kind while it is being built.
ControlPanel::ControlPanel(Container& container, const std::u16string& name, Kind kind, Properties* properties)
    : Control(container, name, kind),
      inner_(container.get_form(), properties != nullptr ? *properties : container.get_properties(),
             kind == kKindCode ? std::u16string() : read_template(*this), this, &container) {
  load_pictures();
  refresh_rect();
  inner_.create_automatic_controls();
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::on_child_focused() { set_focus(); }

bool ControlPanel::on_form_activated() { return inner_.on_form_activated(); }

void ControlPanel::on_focus_in() {
  Control::on_focus_in();
  inner_.set_active(true);
}

void ControlPanel::on_focus_out() {
  // The reverse order of on_focus_in: the inner container goes inactive before the panel itself
  // handles the loss of focus.
  inner_.set_active(false);
  Control::on_focus_out();
}

void ControlPanel::on_visible_changed(bool shown) { inner_.set_visible(shown); }

bool ControlPanel::has_gestures(Point point) const { return inner_.child_has_gestures(point); }

void ControlPanel::on_enabled_changed(bool enabled) { inner_.set_enabled(enabled); }

void ControlPanel::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  (is_focused() ? background_focus_ : background_).draw(canvas, position(), size());
  // The children are painted over the background, and the base control's painting comes after
  // both.
  inner_.paint(canvas, clip_position, clip_size);
  Control::paint(canvas, clip_position, clip_size);
}

// A child counts even where the background is transparent; elsewhere the point must hit a visible
// part of the panel. The test uses background_ even while the focus picture is shown, so the
// sensitive area does not change with the focus.
bool ControlPanel::contains_point(Point point) const {
  if (inner_.any_child_contains(point)) return true;
  return Control::contains_point(point) && !background_.is_transparent_at(point, position(), size());
}

// Points go on unchanged, because the inner container has the same position as the panel and not
// an origin of its own.
void ControlPanel::on_pointer_move(Point point) { inner_.on_pointer_move(point); }
void ControlPanel::on_pointer_leave(Control*) { inner_.on_pointer_leave(); }
void ControlPanel::on_pointer_down(Point point, bool double_click) { inner_.on_pointer_down(point, double_click); }
void ControlPanel::on_pointer_up(Point point, bool double_click) { inner_.on_pointer_up(point, double_click); }
void ControlPanel::on_context_down(Point point, bool double_click) { inner_.on_context_down(point, double_click); }
void ControlPanel::on_context_up(Point point, bool double_click) { inner_.on_context_up(point, double_click); }
void ControlPanel::on_middle_down(Point point, bool double_click) { inner_.on_middle_down(point, double_click); }
void ControlPanel::on_middle_up(Point point, bool double_click) { inner_.on_middle_up(point, double_click); }
void ControlPanel::on_wheel(Point point, int32_t steps) { inner_.on_wheel(point, steps); }
bool ControlPanel::on_char(const std::u16string& text) { return inner_.on_char(text); }
bool ControlPanel::on_key_down(KeyCode key) { return inner_.on_key_down(key); }
bool ControlPanel::on_key_up(KeyCode key) { return inner_.on_key_up(key); }

void ControlPanel::on_timer_message(uint32_t timer_id) {
  Control::on_timer_message(timer_id);
  inner_.on_timer_message(timer_id);
}

void ControlPanel::set_rect(Point position, Point size) {
  Control::set_rect(position, size);
  inner_.set_rect(position, size);
}

Point ControlPanel::get_design_size() const {
  const Point own = Control::get_design_size(), wanted = inner_.get_preferred_size();
  // Each axis is taken separately: an own size of 100x20 and an inner one of 80x50 give 100x50.
  return Point{std::max(own.x, wanted.x), std::max(own.y, wanted.y)};
}

void ControlPanel::load_properties() {
  Control::load_properties();
  // The template may have changed with the skin, so its name is set before the inner reload and
  // before load_pictures, which looks pictures up under it.
  if (kind() != kKindCode) inner_.set_form_kind(read_template(*this));
  inner_.reload_skin();
  load_pictures();
}

Container* ControlPanel::get_container() { return &inner_; }

void ControlPanel::set_rect_without_layout(Point position, Point size) {
  // The base version is called by name, since the panel's own set_rect would call inner_.set_rect,
  // which this method is there to avoid.
  Control::set_rect(position, size);
  inner_.set_rect_without_layout(position, size);
}

// The template's picture wins over the panel's own, which serves as its default. The focus picture
// starts from the background just found, so a skin that gives only Background shows it with and
// without focus. Needs inner_ with its form kind already set.
void ControlPanel::load_pictures() {
  if (kind() == kKindCode) {
    background_ = background_focus_ = PictureHandle();
    return;
  }
  background_ = get_picture(u"Background", PictureHandle());
  if (!inner_.get_form_kind().empty()) background_ = inner_.get_picture(u"Background", background_);
  background_focus_ = get_picture(u"BackgroundFocus", background_);
  if (!inner_.get_form_kind().empty()) background_focus_ = inner_.get_picture(u"BackgroundFocus", background_focus_);
}

Control* create_automatic_control(const std::u16string& kind_name, Container& container,
                                  const std::u16string& control_name, Control::Kind kind) {
  if (kind_name == u"Auto.Button") return new ControlActionButton(container, control_name, kind);
  if (kind_name == u"Auto.Frame") return new ControlFrame(container, control_name, kind);
  if (kind_name == u"Auto.Picture") return new ControlPicture(container, control_name, kind);
  // Null properties make the nested panel take those of the container it is put in.
  if (kind_name == u"Auto.Panel") return new ControlPanel(container, control_name, kind, nullptr);
  // An unknown kind name creates nothing, so callers must be ready for null.
  return nullptr;
}
