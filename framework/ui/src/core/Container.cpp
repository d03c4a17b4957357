/*
 * Holds the controls of a form or nested panel, lays them out from their design rectangles and
 * routes input to them. controls_ stays ordered by z order: painting walks it forward and hit
 * testing backward, so what is drawn last is hit first. Pointer events pass through hover and
 * capture, keys go to the focused control first. Handlers may remove controls, so loops walk a
 * copy and check is_registered before each call. Controls created from the skin are owned here and
 * counted against a bound shared through the outermost container.
 */
#include <ui/core/Container.h>

#include <base/io/Log.h>
#include <base/os/DeviceCaps.h>

#include <ui/core/AutomaticControls.h>
#include <ui/core/FormHost.h>
#include <ui/skin/Properties.h>
#include <ui/skin/SkinFault.h>

#include <algorithm>

namespace {

bool by_z_order(const Control* a, const Control* b) { return a->z_order() < b->z_order(); }

bool by_tab_order(const Control* a, const Control* b) { return a->tab_order() < b->tab_order(); }

}  // namespace

// Works on one axis at a time. With origin 0, a container designed at 100 and now 150, and a
// control at 10 with extent 20, the results are: both sides 10 and 70, max side 60 and 20, ratio
// 15 and 30, center 20 and 20. Other anchors keep the design offset and extent.
void anchor_position(Anchor anchor, int32_t origin, int32_t extent, int32_t design_extent, int32_t design_origin,
                     int32_t design_extent_of_control, int32_t& new_origin, int32_t& new_extent) {
  const int32_t a = origin, b = extent, c = design_extent, d = design_origin, e = design_extent_of_control;
  new_origin = a + d;
  new_extent = e;
  switch (anchor) {
    case kAnchorBothSide:
      new_extent = e + (b - c);
      break;
    case kAnchorMaxSide:
      new_origin = a + (b - c) + d;
      break;
    case kAnchorRatio:
      if (c != 0) {
        new_origin = a + (b * d) / c;
        // The extent is the difference of two scaled edges, not a scaled extent, so neighbours
        // still meet after integer division. With design 3 and actual 10, controls at 0 and 1 of
        // extent 1 become 0 to 3 and 3 to 6. A design extent of 0 keeps the design values.
        new_extent = (b * (d + e)) / c - (b * d) / c;
      }
      break;
    case kAnchorCenter:
      if (c != 0) new_origin = a + (b * (d + e / 2)) / c - e / 2;
      break;
    default:
      break;
  }
}

// A nested container takes over the outermost_ of the one around it, so a whole tree shares one
// count of automatic controls. Those controls are not made here but in reload_skin.
Container::Container(FormHost* form, Properties& properties, const std::u16string& form_kind, EventHandler* sink,
                     Container* enclosing)
    : properties_(&properties),
      form_kind_(form_kind),
      sink_(sink),
      form_(form),
      outermost_(enclosing != nullptr ? enclosing->outermost_ : this) {
  load_properties();
  size_ = design_size_;
}

// Only the automatic controls are deleted; other registered controls belong to someone else. The
// outermost container must still exist, as its count is reduced here.
Container::~Container() { delete_automatic_controls(); }

EventHandler* Container::next_handler() const { return sink_; }

// An inactive container only remembers the control; focus events are sent while it is active.
void Container::set_focus(Control* control) {
  if (control == focused_) return;
  if (active_ && focused_ != nullptr) focused_->on_focus_out();
  focused_ = control;
  if (active_ && focused_ != nullptr) focused_->on_focus_in();
}

bool Container::is_focused(const Control* control) const {
  return active_ && control != nullptr && control == focused_;
}

void Container::set_active(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active) {
    if (focused_ == nullptr) move_focus(true);
    if (focused_ != nullptr) focused_->on_focus_in();
  } else if (focused_ != nullptr) {
    // focused_ is kept, so the same control has the focus when the container becomes active again.
    focused_->on_focus_out();
  }
}

void Container::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  // Painting may call out to code that removes controls: walk a copy, skip the removed.
  const std::vector<Control*> snapshot = controls_;
  for (Control* control : snapshot) {
    if (!is_registered(control) || !control->is_visible()) continue;
    const Point p = control->position(), s = control->size();
    // The comparisons are strict, so a control that merely touches the clip is skipped: with a
    // clip from 0 to 50, one starting at 50 is not painted.
    if (p.x < clip_position.x + clip_size.x && p.y < clip_position.y + clip_size.y && p.x + s.x > clip_position.x &&
        p.y + s.y > clip_position.y) {
      control->paint(canvas, clip_position, clip_size);
    }
  }
}

void Container::set_rect(Point position, Point size) {
  position_ = position;
  size_ = size;
  const std::vector<Control*> snapshot = controls_;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    if (is_registered(*it)) layout_control(*it, position_, size_);
  }
}

void Container::reload_skin() {
  // A rebuild of the whole form may say again that it reached the bound.
  if (outermost_ == this) bound_reported_ = false;
  // Deleting first returns this container's entries to the shared count, which makes room for the
  // rebuild.
  delete_automatic_controls();
  // design_size_ has to be current before controls are made, because register_control lays each
  // one out against it.
  load_properties();
  // The automatic controls made next read the skin as they are made: reading it again would
  // rebuild each nested panel once more for every panel around it.
  const std::vector<Control*> snapshot = controls_;
  create_automatic_controls();
  for (Control* control : snapshot) {
    if (is_registered(control)) control->load_properties();
  }
  sort_controls();
}

void Container::on_pointer_move(Point point) {
  last_pointer_ = point;
  // A captured control gets every move, even outside its rectangle, and the hover stays as it is
  // until the capture ends.
  if (captured_ != nullptr) {
    captured_->on_pointer_move(point);
    return;
  }
  Control* found = hit_test(point);
  if (found != nullptr && found->is_enabled()) {
    set_hover(found);
    // Entering may have removed it.
    if (is_registered(found)) found->on_pointer_move(point);
  } else {
    set_hover(nullptr);
  }
}

void Container::on_pointer_leave() {
  if (captured_ == nullptr) set_hover(nullptr);
}

void Container::on_pointer_down(Point point, bool double_click) { press(0, point, double_click); }
void Container::on_pointer_up(Point point, bool double_click) { release(0, point, double_click); }
void Container::on_context_down(Point point, bool double_click) { press(2, point, double_click); }
void Container::on_context_up(Point point, bool double_click) { release(2, point, double_click); }
void Container::on_middle_down(Point point, bool double_click) { press(1, point, double_click); }
void Container::on_middle_up(Point point, bool double_click) { release(1, point, double_click); }

namespace {

// The press and release operations by pointer kind: 0 the stylus, 1 the middle button, 2 the
// tap-and-hold.
using PointerOperation = void (*)(Control&, Point, bool);
const PointerOperation kPress[3] = {
    [](Control& c, Point p, bool d) { c.on_pointer_down(p, d); },
    [](Control& c, Point p, bool d) { c.on_middle_down(p, d); },
    [](Control& c, Point p, bool d) { c.on_context_down(p, d); },
};
const PointerOperation kRelease[3] = {
    [](Control& c, Point p, bool d) { c.on_pointer_up(p, d); },
    [](Control& c, Point p, bool d) { c.on_middle_up(p, d); },
    [](Control& c, Point p, bool d) { c.on_context_up(p, d); },
};

}  // namespace

// The first press picks the target and captures it; a press of another kind during the capture
// goes to the same control wherever the pointer is. A disabled control takes no press, but it does
// clear the hover.
void Container::press(int kind, Point point, bool double_click) {
  last_pointer_ = point;
  if (captured_ == nullptr) {
    Control* found = hit_test(point);
    if (found != nullptr && found->is_enabled()) {
      set_hover(found);
      if (!is_registered(found)) return;
      captured_ = found;
      if (found->wants_focus()) set_focus(found);
    } else if (found != nullptr) {
      set_hover(nullptr);
    }
    // This covers both a press that hit nothing usable and a focus handler that unregistered the
    // control, which clears captured_.
    if (captured_ == nullptr) return;
  }
  // The flag is set first: a press that removes the control clears it with the capture.
  pressed_[kind] = true;
  kPress[kind](*captured_, point, double_click);
}

void Container::release(int kind, Point point, bool double_click) {
  last_pointer_ = point;
  if (captured_ == nullptr) return;
  pressed_[kind] = false;
  kRelease[kind](*captured_, point, double_click);
  // The handler may have dropped the capture itself. Otherwise it lasts until every kind is up:
  // with stylus and middle button down, releasing the stylus keeps it.
  if (captured_ != nullptr && !pressed_[0] && !pressed_[1] && !pressed_[2]) captured_ = nullptr;
}

void Container::on_wheel(Point point, int32_t steps) {
  // During a capture the wheel goes to the captured control even when the point lies outside it.
  Control* target = captured_ != nullptr ? captured_ : hit_test(point);
  if (target != nullptr) target->on_wheel(point, steps);
}

bool Container::on_char(const std::u16string& text) { return focused_ != nullptr && focused_->on_char(text); }

// The focused control sees the key first, so Tab, Up and Down move the focus only when it declines
// them. Shift reverses Tab, while Ctrl or Alt with Tab is left unhandled.
bool Container::on_key_down(KeyCode key) {
  if (focused_ != nullptr && focused_->on_key_down(key)) return true;
  if (key == kKeyTab) {
    if (is_modifier_down(kKeyCtrl) || is_modifier_down(kKeyAlt)) return false;
    return move_focus(!is_modifier_down(kKeyShift));
  }
  if (key == kKeyDown) return move_focus(true);
  if (key == kKeyUp) return move_focus(false);
  return false;
}

bool Container::on_key_up(KeyCode key) { return focused_ != nullptr && focused_->on_key_up(key); }

void Container::on_timer_message(uint32_t timer_id) {
  // A timer handler may delete controls, its own or others.
  const std::vector<Control*> snapshot = controls_;
  for (Control* control : snapshot) {
    if (is_registered(control)) control->on_timer_message(timer_id);
  }
}

// A non-empty name must be unique here, while unnamed controls can repeat.
void Container::register_control(Control* control) {
  if (!control->name().empty() && find_control(control->name()) != nullptr) {
    raise_skin_fault(u"Container::register_control",
                     u"control with id {" + control->name() + u"} already exists in container");
  }
  // The new control goes before those of equal z order, hence beneath them: added to orders 1, 2,
  // 2, another 2 lands at index 1.
  auto at = std::find_if(controls_.begin(), controls_.end(),
                         [&](const Control* c) { return c->z_order() >= control->z_order(); });
  controls_.insert(at, control);
  layout_control(control, position_, size_);
}

// Drops every pointer to the control, so no later event can reach it. No focus or hover event is
// sent to it.
void Container::unregister_control(Control* control) {
  if (focused_ == control) focused_ = nullptr;
  if (captured_ == control) {
    captured_ = nullptr;
    // The flags belong to the capture; one left set would keep the next capture from ending.
    pressed_[0] = pressed_[1] = pressed_[2] = false;
  }
  if (hovered_ == control) hovered_ = nullptr;
  control->stop_timer();
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  // A control removed early must leave this list too, or delete_automatic_controls would delete it
  // a second time.
  automatic_.erase(std::remove(automatic_.begin(), automatic_.end(), control), automatic_.end());
}

Control* Container::find_control(const std::u16string& name) const {
  for (Control* control : controls_) {
    if (control->name() == name) return control;
  }
  return nullptr;
}

// Returns true for a step within the tab order and false when it wraps or nothing can take the
// focus. With A, B, C and the focus on C, going forward focuses A and returns false, so the caller
// can tell that the end was passed.
bool Container::move_focus(bool forward) {
  std::vector<Control*> order;
  for (Control* control : controls_) {
    if (control->wants_focus() && control->is_visible() && control->is_enabled()) order.push_back(control);
  }
  // Equal tab orders keep their sequence from controls_, because the sort is stable.
  std::stable_sort(order.begin(), order.end(), by_tab_order);
  if (order.empty()) {
    set_focus(nullptr);
    return false;
  }
  const auto found = std::find(order.begin(), order.end(), focused_);
  if (forward) {
    // Nothing in the list has the focus, so entering at the first control counts as a step, not a
    // wrap.
    if (found == order.end()) {
      set_focus(order.front());
      return true;
    }
    if (found + 1 == order.end()) {
      set_focus(order.front());
      return false;
    }
    set_focus(*(found + 1));
    return true;
  }
  if (found == order.begin()) {
    set_focus(order.back());
    return false;
  }
  if (found == order.end()) {
    set_focus(order.back());
    return true;
  }
  set_focus(*(found - 1));
  return true;
}

void Container::set_hover(Control* control) {
  Control* old = hovered_;
  // Stored before the handlers run, so that unregister_control can clear it if one of them removes
  // the control.
  hovered_ = control;
  if (old != control) {
    if (old != nullptr) old->on_pointer_leave(control);
    if (control != nullptr && is_registered(control)) control->on_pointer_enter();
  }
  // hovered_ is read again instead of the argument, which may be gone by now. The cursor is
  // applied even when the hover did not change.
  if (hovered_ != nullptr) {
    hovered_->get_hover_cursor().apply();
  } else {
    CursorHandle().apply();
  }
}

void Container::set_visible(bool flag) {
  if (flag == visible_) return;
  visible_ = flag;
  const std::vector<Control*> snapshot = controls_;
  for (Control* control : snapshot) {
    if (is_registered(control)) control->refresh_visible();
  }
}

void Container::set_enabled(bool flag) {
  if (flag == enabled_) return;
  enabled_ = flag;
  if (!flag) {
    set_hover(nullptr);
    if (captured_ != nullptr) {
      // After the capture is dropped, no real release would reach the control, so releases are
      // sent here at the last known point. The loop stops as soon as a handler unregisters the
      // control.
      for (int kind = 0; kind < 3 && captured_ != nullptr; ++kind) {
        pressed_[kind] = false;
        kRelease[kind](*captured_, last_pointer_, false);
      }
      captured_ = nullptr;
    }
  }
  const std::vector<Control*> snapshot = controls_;
  for (Control* control : snapshot) {
    if (is_registered(control)) control->refresh_enabled();
  }
}

// The qualified call takes the size stored by Control itself, not one an override computes;
// get_preferred_size compares the two.
void Container::layout_control(Control* control, Point position, Point size) {
  Point new_position, new_size;
  const Point design_position = control->design_position(), design_size = control->Control::get_design_size();
  anchor_position(control->anchor_y(), position.y, size.y, design_size_.y, design_position.y, design_size.y,
                  new_position.y, new_size.y);
  anchor_position(control->anchor_x(), position.x, size.x, design_size_.x, design_position.x, design_size.x,
                  new_position.x, new_size.x);
  control->set_rect(new_position, new_size);
}

// The controls keep their old rectangles until refresh_layout or set_rect runs.
void Container::set_rect_without_layout(Point position, Point size) {
  position_ = position;
  size_ = size;
}

void Container::refresh_layout() { set_rect(position_, size_); }

// Only controls anchored to both sides count, as they grow with the container. The margin around
// them is kept: in a design width of 200, a control of 180 that wants 250 gives 200 - 180 + 250 =
// 270. The result is never below the design size.
Point Container::get_preferred_size() const {
  Point size = design_size_;
  for (const Control* control : controls_) {
    const Point own = control->Control::get_design_size(), wanted = control->get_design_size();
    if (control->anchor_x() == kAnchorBothSide) size.x = std::max(size.x, design_size_.x - own.x + wanted.x);
    if (control->anchor_y() == kAnchorBothSide) size.y = std::max(size.y, design_size_.y - own.y + wanted.y);
  }
  return size;
}

bool Container::any_child_contains(Point point) const { return hit_test(point) != nullptr; }

bool Container::child_has_gestures(Point point) const {
  const Control* found = hit_test(point);
  return found != nullptr && found->has_gestures(point);
}

bool Container::on_form_activated() { return focused_ != nullptr && focused_->on_form_activated(); }

void Container::on_z_order_changed(Control*) { sort_controls(); }

void Container::load_properties() {
  if (form_kind_.empty()) return;
  design_size_ = properties_->get_form_point(form_kind_, u"Size", Point{});
  // The size just read is passed as the default, so a form without SizeNoButtons keeps its Size.
  if (is_smartphone()) design_size_ = properties_->get_form_point(form_kind_, u"SizeNoButtons", design_size_);
}

// Each entry adds to two counts: the outermost one enforces the bound over all nested panels, and
// the own one records how much to give back on deletion. An entry stays counted even when the
// factory returns null.
void Container::create_automatic_controls() {
  if (form_kind_.empty()) return;
  const uint32_t count = properties_->get_control_count(form_kind_);
  for (uint32_t i = 0; i < count; ++i) {
    // Counted before the control is made, since a panel builds its own nested controls first.
    if (outermost_->automatic_entries_in_form_ >= kMaxAutomaticControls) {
      report_automatic_bound();
      return;
    }
    ++outermost_->automatic_entries_in_form_;
    ++automatic_entries_;
    const auto entry = properties_->get_control_at(form_kind_, i);
    const AutomaticControlFactory factory = automatic_control_factory();
    Control* control = factory != nullptr ? factory(entry.second, *this, entry.first, Control::kKindNamed) : nullptr;
    if (control == nullptr) continue;
    control->set_want_focus(false);
    automatic_.push_back(control);
  }
}

void Container::build_later_forms() {
  const std::vector<Control*> snapshot = controls_;
  for (Control* control : snapshot) {
    if (is_registered(control)) control->build_later_forms();
  }
}

int32_t Container::get_int(const std::u16string& property, int32_t default_value) const {
  return properties_->get_form_int(form_kind_, property, default_value);
}

Point Container::get_point(const std::u16string& property, Point default_value) const {
  return properties_->get_form_point(form_kind_, property, default_value);
}

PictureHandle Container::get_picture(const std::u16string& property, const PictureHandle& default_value) const {
  return properties_->get_form_picture(form_kind_, property, default_value);
}

// Returns the topmost visible control at the point. A disabled one is returned as well and so
// shields what lies beneath it; callers check is_enabled themselves.
Control* Container::hit_test(Point point) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->is_visible() && (*it)->contains_point(point)) return *it;
  }
  return nullptr;
}

// Compares addresses without dereferencing the argument, so it can be asked about a control that
// has already been deleted.
bool Container::is_registered(const Control* control) const {
  return std::find(controls_.begin(), controls_.end(), control) != controls_.end();
}

void Container::delete_automatic_controls() {
  while (!automatic_.empty()) {
    Control* control = automatic_.back();
    // Taken off the list before the delete, and the list is read afresh each round, so a control
    // that unregisters others on its way out leaves no stale pointer to delete.
    automatic_.pop_back();
    delete control;
  }
  outermost_->automatic_entries_in_form_ -= automatic_entries_;
  // Reset so that a second call, as from the destructor after a reload, gives nothing back twice.
  automatic_entries_ = 0;
}

// The flag sits in the outermost container, so many panels hitting the bound log one line until
// that container reloads its skin.
void Container::report_automatic_bound() {
  if (outermost_->bound_reported_) return;
  outermost_->bound_reported_ = true;
  get_log()
      .write_string(u"Form {" + outermost_->form_kind_ + u"} reached ")
      .write_int(static_cast<int>(kMaxAutomaticControls))
      .write_text(u" automatic controls: further panels stay empty\n");
}

// A stable sort keeps controls of equal z order in place, so repeated sorting does not change
// which one is on top.
void Container::sort_controls() { std::stable_sort(controls_.begin(), controls_.end(), by_z_order); }
