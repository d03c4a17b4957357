#include <ui/controls/list/ControlDropdown.h>

#include <ui/skin/Properties.h>

#include <ui/forms/Form.h>

#include <platform/user.h>

struct ControlDropdown::OpenState {
  bool destroyed = false;
  // The pop-up, taken over by the destructor so that it outlives the control until its loop
  // has seen the close message (the message goes with the window).
  std::unique_ptr<DropdownForm> orphan;
};

ControlDropdown::DropdownForm::DropdownForm(ControlDropdown& owner, Form* parent, const std::u16string& form_kind,
                                            Point position, Point size)
    : FormCombo(parent, owner.get_properties(), form_kind, &owner, position, size) {}

ControlDropdown::DropdownForm::~DropdownForm() = default;

bool ControlDropdown::DropdownForm::on_key_down(KeyCode key) {
  if (FormCombo::on_key_down(key)) return true;
  if (key != kKeyEsc && key != kKeyEnter) return false;
  close();
  return true;
}

EventHandler* ControlDropdown::DropdownForm::next_handler() const { return attached_ ? get_sink() : nullptr; }

ControlDropdown::ControlDropdown(Container& container, const std::u16string& name, Kind kind)
    : ControlPanel(container, name, kind), button_(inner(), get_string(u"ButtonKind", u""), kKindPath) {
  // The focus is the dropdown's as a whole: were the arrow button a stop of its own, Down or Up
  // from the dropdown would only move to it, which shows nothing, instead of to the next control.
  button_.set_want_focus(false);
  load_dropdown_properties();
}

ControlDropdown::~ControlDropdown() {
  if (open_state_ != nullptr) {
    // The loop of open_dropdown still runs further up the stack: it ends only on the pop-up's
    // own close message, so the pop-up stays until then, cut off from this control.
    open_state_->destroyed = true;
    if (dropdown_) {
      dropdown_->detach();
      open_state_->orphan = std::move(dropdown_);
      open_state_->orphan->close();
    }
  }
  dropdown_.reset();
}

void ControlDropdown::build_later_forms() {
  ControlPanel::build_later_forms();
  std::unique_ptr<DropdownForm>(create_dropdown(Point{}, dropdown_size_));
}

void ControlDropdown::load_properties() {
  ControlPanel::load_properties();
  load_dropdown_properties();
}

void ControlDropdown::load_dropdown_properties() {
  if (kind() == kKindCode) return;
  dropdown_size_ = get_point(u"DropdownSize", Point{});
  button_width_ = get_length(u"ButtonWidth", 0);
  dropdown_form_ = get_string(u"DropdownForm", u"");
}

void ControlDropdown::set_rect(Point position, Point size) {
  set_rect_without_layout(position, size);
  if (Control* value = get_value_control()) value->set_rect(position, {size.x - button_width_, size.y});
  button_.set_rect({position.x + size.x - button_width_, position.y}, {button_width_, size.y});
}

void ControlDropdown::on_click(Control* sender, const PointerEvent&) {
  if (sender != &button_) return;
  if (dropdown_) {
    dropdown_->close();
  } else {
    open_dropdown();
  }
}

void ControlDropdown::on_child_focused() {}

void ControlDropdown::on_focus_in() { invalidate(); }

bool ControlDropdown::on_key_down(KeyCode key) {
  if (ControlPanel::on_key_down(key)) return true;
  if (key != kKeyEnter) return false;
  // The click may run the pop-up's loop, during which this control may be destroyed.
  button_.click();
  return true;
}

ControlDropdown::DropdownForm* ControlDropdown::create_dropdown(Point position, Point size) {
  return new DropdownForm(*this, dynamic_cast<Form*>(get_form()), dropdown_form_, position, size);
}

void ControlDropdown::open_dropdown() {
  if (dropdown_ || open_state_ != nullptr) return;
  Point popup_size = dropdown_size_;
  if (popup_size.x == 0) popup_size.x = size().x;
  const Point p = position();
  const int32_t h = size().y;
  const Container* owner = dynamic_cast<Form*>(get_form());
  const int32_t form_height = owner != nullptr ? owner->get_size().y : 0;
  // Above only when it does not fit below and does fit above.
  Point at{p.x, p.y + h};
  if (p.y + h + popup_size.y > form_height && p.y - popup_size.y > 0) at = {p.x, p.y - popup_size.y};

  OpenState state;
  open_state_ = &state;
  std::unique_ptr<DropdownForm> created(create_dropdown(at, popup_size));
  if (state.destroyed) {
    // Gone while the pop-up was being filled: the pop-up goes without its loop.
    if (created) created->detach();
    return;
  }
  dropdown_ = std::move(created);
  if (dropdown_) {
    run_message_loop(dropdown_->get_window());
    if (!state.destroyed) on_dropdown_closed(this);
  }
  // Either this control is gone (the pop-up is the state's now) or it is still here.
  if (state.destroyed) return;
  open_state_ = nullptr;
  dropdown_.reset();
}

void ControlDropdown::close_dropdown() {
  if (dropdown_) dropdown_->close();
}
