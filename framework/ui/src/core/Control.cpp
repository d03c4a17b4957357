/*
 * Gives every control its common behaviour inside a container: skin loading, placement, focus,
 * visibility, enabling, repaint and one timer. A control registers with its container when built
 * and unregisters when destroyed, so the container has to outlive it. The form, the skin
 * properties and the focus are all reached through that container. Visible and enabled states
 * combine the control's own flag with the container's, and the on_... hooks report changes of the
 * combined state. Repaint requests end at the form host, where there is one.
 */
#include <ui/core/Control.h>

#include <base/io/Log.h>

#include <ui/core/Container.h>
#include <ui/core/FormHost.h>
#include <ui/skin/Properties.h>

namespace {

// Has static storage because lookup_form_kind() returns a reference to it.
const std::u16string kNoFormKind;

// What an unsupported integer property answers when the skin does not set it.
constexpr int32_t kNotSet = 199901;

}  // namespace

// The name is stored before the skin is read, since each property lookup goes by path_ or name_
// depending on the kind. Registration comes last, so the container receives a control whose tab
// order and z order are already loaded.
Control::Control(Container& container, const std::u16string& name, Kind kind) : kind_(kind), container_(&container) {
  if (kind == kKindPath) {
    path_ = name;
  } else {
    name_ = name;
  }
  if (kind != kKindCode) Control::load_properties();
  container.register_control(this);
}

Control::~Control() { container_->unregister_control(this); }

EventHandler* Control::next_handler() const { return container_; }
// Stops the notification at this control; the EventHandler version would route it on to the
// container.
void Control::on_child_focused() {}

void Control::set_z_order(int32_t value) {
  z_order_ = value;
  container_->on_z_order_changed(this);
}

// The flag changes only after pass_focus_on(), which needs the old value still in force. Turning
// the flag on does not claim the focus, even when the container has none; set_visible() is where
// that happens.
void Control::set_want_focus(bool flag) {
  if (!flag) pass_focus_on();
  wants_focus_ = flag;
  if (!wants_focus() && container_->get_focused() == this) container_->move_focus(true);
}

void Control::pass_focus_on() {
  // Done while this control still has its place in the tab order, so that the focus goes to
  // the next one and not to the first of the container. Should nothing else take it, the
  // caller's own move afterwards leaves the container without a focus.
  if (container_->get_focused() == this) container_->move_focus(true);
}

bool Control::wants_focus() const { return wants_focus_; }
bool Control::on_form_activated() { return false; }
void Control::on_focus_in() { invalidate(); }
void Control::on_focus_out() { invalidate(); }
void Control::on_visible_changed(bool) {}
void Control::set_gestures(bool flag) { gestures_ = flag; }
bool Control::has_gestures(Point) const { return gestures_; }
void Control::on_enabled_changed(bool) {}

// Ignores the requested area and draws just the focus picture over the whole control. The focus is
// asked for at each paint, which is why on_focus_in() and on_focus_out() invalidate.
void Control::paint(CanvasHolder& canvas, Point, Point) {
  if (container_->is_focused(this)) focus_picture_.draw(canvas, position_, size_);
}

CursorHandle Control::get_hover_cursor() const { return cursor_; }

// The right and bottom edges are exclusive: at x 10 with width 20 the control covers 10 to 29, so
// two controls that share an edge never both claim a point. A zero size contains nothing.
bool Control::contains_point(Point point) const {
  return position_.x <= point.x && point.x < position_.x + size_.x && position_.y <= point.y &&
         point.y < position_.y + size_.y;
}

void Control::on_pointer_enter() {}
void Control::on_pointer_move(Point) {}
void Control::on_pointer_leave(Control*) {}
void Control::on_pointer_down(Point, bool) {}
void Control::on_pointer_up(Point, bool) {}
void Control::on_context_down(Point, bool) {}
void Control::on_context_up(Point, bool) {}
void Control::on_middle_down(Point, bool) {}
void Control::on_middle_up(Point, bool) {}
void Control::on_wheel(Point, int32_t) {}
bool Control::on_char(const std::u16string&) { return false; }
bool Control::on_key_down(KeyCode) { return false; }
bool Control::on_key_up(KeyCode) { return false; }
void Control::on_timer() {}

// An id of 0 means that no timer runs. The comparison also drops a message still queued from a
// timer that has been stopped or replaced, because its id no longer matches.
void Control::on_timer_message(uint32_t timer_id) {
  if (timer_id != 0 && timer_id == timer_id_) on_timer();
}

void Control::set_rect(Point position, Point size) {
  if (position == position_ && size == size_) return;
  // Called on both sides of the change: first for the area being left, then for the area being
  // taken.
  invalidate();
  position_ = position;
  size_ = size;
  invalidate();
}

Point Control::get_design_size() const { return design_size_; }

void Control::load_properties() {
  // Controls of kKindCode have no skin entry, so their fields keep the values given by code.
  if (kind_ == kKindCode) return;
  cursor_ = get_cursor(u"Cursor", CursorHandle());
  anchor_x_ = read_anchor(u"AnchorX");
  anchor_y_ = read_anchor(u"AnchorY");
  focus_picture_ = get_picture(u"Focus", PictureHandle());
  tab_order_ = get_int(u"TabOrder", 0);
  design_position_ = get_point(u"Position", Point{});
  design_size_ = get_point(u"Size", Point{});
  for (const char16_t* property : {u"Visible", u"Enabled", u"Gestures"}) {
    // kNotSet goes in as the default, so a different answer shows that the skin does set the
    // property. Its value is only reported and not applied.
    if (get_int(property, kNotSet) != kNotSet) report_unsupported(property);
  }
  // Written straight to the field, without on_z_order_changed(): during construction the container
  // does not know this control yet.
  z_order_ = get_int(u"ZOrder", 0);
  if (get_int(u"WantFocus", kNotSet) != kNotSet) report_unsupported(u"WantFocus");
}

// Null means that this control holds no others; a control with an inner container returns it here,
// and build_later_forms() then descends into it.
Container* Control::get_container() { return nullptr; }

void Control::build_later_forms() {
  if (Container* inner = get_container()) inner->build_later_forms();
}

FormHost* Control::get_form() const { return container_->get_form(); }
Properties& Control::get_properties() const { return container_->get_properties(); }

void Control::set_focus() {
  container_->set_focus(this);
  container_->on_child_focused();
}

// A container remembers its focused control while inactive, so both conditions are needed.
bool Control::is_focused() const { return container_->is_active() && container_->get_focused() == this; }
bool Control::is_hovered() const { return container_->get_hovered() == this; }
bool Control::is_visible() const { return visible_ && container_->is_visible(); }
bool Control::is_enabled() const { return enabled_ && container_->is_enabled(); }

// Compares the combined state before and after. In a hidden container set_visible(true) gives
// false both times, so no hook runs and nothing is redrawn, though the flag is kept for when the
// container appears.
void Control::set_visible(bool shown) {
  const bool old = is_visible();
  if (!shown) pass_focus_on();
  visible_ = shown;
  const bool now = is_visible();
  if (old != now) {
    on_visible_changed(now);
    // Goes to the form directly, because invalidate() returns early for a control that has just
    // become hidden and the area it leaves must still be redrawn.
    if (FormHost* form = get_form()) form->invalidate(position_, size_);
  }
  if (!visible_ && container_->get_focused() == this) container_->move_focus(true);
  // A control being shown takes the focus when nobody has it. Its own flags are tested and not the
  // combined ones, so this also works inside a container that is hidden.
  if (visible_ && enabled_ && wants_focus() && container_->get_focused() == nullptr) container_->set_focus(this);
}

// Same order as set_visible(): the focus moves on before the flag drops. Enabling does not claim a
// free focus.
void Control::set_enabled(bool enabled) {
  const bool old = is_enabled();
  if (!enabled) pass_focus_on();
  enabled_ = enabled;
  const bool now = is_enabled();
  if (old != now) {
    on_enabled_changed(now);
    invalidate();
  }
  if (!enabled_ && container_->get_focused() == this) container_->move_focus(true);
}

// For a change on the container's side. A control hidden by its own flag stays hidden whatever the
// container does, so it reports nothing; refresh_enabled() follows the same rule.
void Control::refresh_visible() {
  if (visible_) on_visible_changed(container_->is_visible());
}

void Control::refresh_enabled() {
  if (!enabled_) return;
  on_enabled_changed(container_->is_enabled());
  invalidate();
}

void Control::invalidate() {
  if (!is_visible()) return;
  if (FormHost* form = get_form()) form->invalidate(position_, size_);
}

void Control::refresh_rect() { set_rect(position_, size_); }

// Stopping first keeps it to one timer per control. Without a form timer_id_ stays 0, and no timer
// message will match.
void Control::start_timer(double seconds) {
  stop_timer();
  if (FormHost* form = get_form()) timer_id_ = form->set_timer(seconds);
}

void Control::stop_timer() {
  if (timer_id_ == 0) return;
  if (FormHost* form = get_form()) form->kill_timer(timer_id_);
  timer_id_ = 0;
}

std::u16string Control::translate(const std::u16string& text) const { return get_properties().translate(text); }

// Path controls are looked up by path_ under kNoFormKind, the others by name_ under the form kind
// of their container. The typed getters below all build their key from this pair.
const std::u16string& Control::lookup_form_kind() const {
  return kind_ == kKindPath ? kNoFormKind : container_->get_form_kind();
}

const std::u16string& Control::lookup_control() const { return kind_ == kKindPath ? path_ : name_; }

Color Control::get_color(const std::u16string& property, Color default_value) const {
  return get_properties().get_color(lookup_form_kind(), lookup_control(), property, default_value);
}
std::u16string Control::get_string(const std::u16string& property, const std::u16string& default_value) const {
  return get_properties().get_string(lookup_form_kind(), lookup_control(), property, default_value);
}
int32_t Control::get_length(const std::u16string& property, int32_t default_value) const {
  return get_properties().get_length(lookup_form_kind(), lookup_control(), property, default_value);
}
int32_t Control::get_int(const std::u16string& property, int32_t default_value) const {
  return get_properties().get_int(lookup_form_kind(), lookup_control(), property, default_value);
}
Point Control::get_point(const std::u16string& property, Point default_value) const {
  return get_properties().get_point(lookup_form_kind(), lookup_control(), property, default_value);
}
CursorHandle Control::get_cursor(const std::u16string& property, const CursorHandle& default_value) const {
  return get_properties().get_cursor(lookup_form_kind(), lookup_control(), property, default_value);
}
PictureHandle Control::get_picture(const std::u16string& property, const PictureHandle& default_value) const {
  return get_properties().get_picture(lookup_form_kind(), lookup_control(), property, default_value);
}
FontHandle Control::get_font(const std::u16string& property, const FontHandle& default_value) const {
  return get_properties().get_font(lookup_form_kind(), lookup_control(), property, default_value);
}

Anchor Control::read_anchor(const std::u16string& property) const {
  // The index found is cast to Anchor, so this order has to match the enum: "RATIO" gives 3. The
  // match is exact, and unknown text falls back to kAnchorMinSide.
  static const char16_t* const kNames[] = {u"MIN_SIDE", u"BOTH_SIDE", u"MAX_SIDE", u"RATIO", u"CENTER"};
  const std::u16string value = get_string(property, u"MIN_SIDE");
  for (int32_t i = 0; i < 5; ++i) {
    if (value == kNames[i]) return static_cast<Anchor>(i);
  }
  return kAnchorMinSide;
}

// The log entry is written in any case. The box needs a form, and Form::message_box() shows none
// during a skin check.
void Control::report_unsupported(const std::u16string& property) {
  const std::u16string report = u"Form {" + container_->get_form_kind() + u"}\n" + u"Control {" + name_ + u"}\n" +
                                u"Count Property {" + property + u"}\n";
  get_log().write_string(u"Unsupported: " + report);
  if (FormHost* form = get_form()) form->message_box(u"Unsupported", report);
}
