/*
 * Joins a container of controls to the FormImpl that holds its native window. Construction makes
 * the window first and the container after it; construct() then links the two, lists the form as
 * live, reads the skin and creates the controls. On the way down the link is cut, so late messages
 * find no form. position() places the window by the skin's rules and is run again on activation
 * and when the work area changes. Window calls are simply handed to the FormImpl.
 */
#include <ui/forms/Form.h>

#include <base/core/Text.h>
#include <base/io/Log.h>
#include <base/os/DeviceCaps.h>

#include <ui/core/Control.h>
#include <ui/forms/FormImpl.h>
#include <ui/skin/Properties.h>

#include <algorithm>

FormWindowOwner::FormWindowOwner(FormImpl* impl) : impl_(impl) {}
FormWindowOwner::~FormWindowOwner() {
  // The form is gone: nothing that reaches the window from here on may call it.
  if (impl_) impl_->set_form(nullptr);
}

Form::Form(Form* parent, Properties& properties, const std::u16string& form_kind, EventHandler* sink)
    : FormWindowOwner(new FormImpl(parent, false, properties.is_skin_check())),
      FormMenuRegistryOwner(this),
      Container(this, properties, form_kind, sink),
      parent_(parent) {
  construct();
}

// Takes a window object made by the caller; FormCombo passes one wrapped around a window of its
// own.
Form::Form(Form* parent, Properties& properties, const std::u16string& form_kind, EventHandler* sink,
           FormImpl* window_object)
    : FormWindowOwner(window_object),
      FormMenuRegistryOwner(this),
      Container(this, properties, form_kind, sink),
      parent_(parent) {
  construct();
}

void Form::construct() {
  // The window already exists, but its messages are ignored until this link is made. It has to
  // come before load_properties(), whose invalidate_all() reads the form's size through it.
  impl_->set_form(this);
  live_forms().push_back(this);
  try {
    load_properties();
    create_automatic_controls();
  } catch (...) {
    // A skin fault ends the construction: no destructor of this class runs, so the form leaves
    // the list here; the bases take down the rest.
    leave();
    throw;
  }
}

Form::~Form() {
  leave();
  // The container's destructor runs next and destroys the controls; the window object, in a
  // base made before the container, goes after them.
}

// Shared by the destructor and the failed construction. Erasing what remove() returns does nothing
// if the form is not in the list.
void Form::leave() {
  auto& forms = live_forms();
  forms.erase(std::remove(forms.begin(), forms.end(), static_cast<SkinnedForm*>(this)), forms.end());
  background_.reset();
  menu_registry_.detach();
}

HWND Form::get_window() const { return impl_->get_window(); }

HINSTANCE Form::menu_module() const { return FormImpl::module_handle(); }

void Form::load_properties() {
  background_ = get_picture(u"Background", PictureHandle());
  start_position_ = get_int(u"StartPosition", 0);
  // StartPosition serves as the default for both axes: with StartPosition 1 and StartPositionY 5
  // the form is centred across and sits at the bottom.
  start_position_x_ = get_int(u"StartPositionX", start_position_);
  start_position_y_ = get_int(u"StartPositionY", start_position_);
  position();
  invalidate_all();
  refresh_menus();
}

void Form::reload_skin() {
  Container::reload_skin();
  load_properties();
  set_rect(get_position(), get_size());
}

namespace {

// One axis of the placement rule; false leaves the axis as it is.
void place_axis(int32_t rule, int32_t required, int32_t work_origin, int32_t work_size, int32_t reference_position,
                int32_t reference_size, int32_t& position, int32_t& size) {
  // With a work area from 0 to 240 and 100 required, rule 1 puts the form at 70, rule 4 at 0 and
  // rule 5 at 140, while rule 3 fills all 240. Rule 2 centres on the reference: one at 20 with
  // size 200 gives 20 + 50 = 70. Other values leave position and size as the caller prepared them.
  switch (rule) {
    case 0:
      size = required;
      break;  // the position is the skin's "Position"
    case 1:
      size = required;
      position = work_origin + (work_size - size) / 2;
      break;
    case 2:
      size = required;
      position = reference_position + (reference_size - size) / 2;
      break;
    case 3:
      // Content larger than the work area keeps its size, so it runs past the far edge and not
      // past the origin.
      size = std::max(required, work_size);
      position = work_origin;
      break;
    case 4:
      size = required;
      position = work_origin;
      break;
    case 5:
      size = required;
      position = work_origin + work_size - size;
      break;
    default:
      break;
  }
}

}  // namespace

void Form::position() {
  const Point required = get_preferred_size();
  Point position = get_window_position();
  const Point point = get_point(u"Position", {0, 0});
  const Point current = get_size();
  Point size{std::max(current.x, required.x), std::max(current.y, required.y)};
  // A 6 on either axis switches placement off for both.
  if (start_position_x_ == 6 || start_position_y_ == 6) return;
  // A form that has no size yet is left where it is.
  if (current.x == 0 && current.y == 0) return;
  Point work_origin, work_size;
  get_work_area(work_origin, work_size, true);
  // Without a parent the work area is the reference, which makes rule 2 the same as rule 1.
  Point reference_position = work_origin, reference_size = work_size;
  if (parent_ != nullptr) {
    reference_position = parent_->get_window_position();
    reference_size = parent_->get_size();
  }
  if (start_position_x_ == 0) position.x = point.x;
  if (start_position_y_ == 0) position.y = point.y;
  place_axis(start_position_x_, required.x, work_origin.x, work_size.x, reference_position.x, reference_size.x,
             position.x, size.x);
  place_axis(start_position_y_, required.y, work_origin.y, work_size.y, reference_position.y, reference_size.y,
             position.y, size.y);
  move_window(position, size);
}

void Form::on_other_instance_started(const std::u16string&) { impl_->bring_to_front(); }

// The failure climbs to the topmost form and closes each modal form on the way. Only the form
// without a parent shows the box, so the user sees it once however deep the forms are nested.
void Form::on_picture_failed_to_load(const PictureHandle& picture) {
  if (parent_ == nullptr) {
    const std::u16string caption = get_properties().get_text(u"on_picture_failed_to_load", u"Out of memory");
    std::u16string text;
    if (picture.rep() != nullptr) {
      const PictureKey& key = picture.key();
      text = u"name=" + key.name + u"\nscale=" + decimal_text(key.scale) + u"\nbase_path=" + key.archive_path;
    }
    message_box(this, caption, text);
  }
  if (modal_) close();
  if (parent_ != nullptr) parent_->on_picture_failed_to_load(picture);
}

// A form has at most one main menu, and a second registration is fatal. The old menu has to be
// unregistered first, by the same control that registered it.
void Form::register_menu_main(Control* control) {
  if (menu_main_ != nullptr) fatal_error(u"Form::register_menu_main", u"Menu main is already exists");
  menu_main_ = control;
  refresh_menus();
}

void Form::unregister_menu_main(Control* control) {
  if (control != menu_main_) fatal_error(u"Form::unregister_menu_main", u"Menus do not match");
  menu_main_ = nullptr;
  refresh_menus();
}

// Only marks the menu as stale; FormImpl::on_message() rebuilds it after the current message, so
// several changes cost one rebuild.
void Form::refresh_menus() {
  if (menu_main_ == nullptr) return;
  if (MenuManager* manager = impl_->get_menu_manager()) manager->invalidate(*this);
  menu_main_->invalidate();
}

void Form::close() { impl_->close(); }
void Form::invalidate(Point position, Point size) { impl_->invalidate(position, size); }
void Form::invalidate_all() { impl_->invalidate_all(); }
void Form::move_window(Point position, Point size) { impl_->move_window(position, size); }
Point Form::get_window_position() const { return impl_->get_window_position(); }
uint32_t Form::set_timer(double seconds) { return impl_->set_timer(seconds); }
void Form::kill_timer(uint32_t id) { impl_->kill_timer(id); }

void Form::message_box(const std::u16string& caption, const std::u16string& text) { message_box(this, caption, text); }

void Form::message_box(Form* owner, const std::u16string& caption, const std::u16string& text) {
  // An unseen form's box would wait for an answer that nobody can see to give.
  if (get_properties().is_skin_check()) return;
  FormImpl::message_box(owner != nullptr ? owner->get_window() : nullptr, caption, text);
}
