/*
 * Implements a push button: it reads its looks from the skin, picks one by state and turns pointer
 * and Enter presses into clicks. Pointer and key presses are kept in separate flags, both written
 * through set_pressed, and a click comes on release. Clicks by pointer, key and command meet in
 * on_clicked, which serves the behaviour first and the listeners second. The behaviour is optional
 * and also decides whether the button draws and takes focus.
 */
#include <ui/controls/button/ControlButton.h>

#include <base/os/DeviceCaps.h>

#include <ui/core/Alignment.h>
#include <ui/core/Container.h>

// Picture, font and color fall back one by one, so a state that sets only a color keeps the
// parent's picture and font.
Style read_style(const Control& control, const std::u16string& name, const Style* parent) {
  const Style defaults = parent != nullptr ? *parent : Style{};
  Style style;
  style.picture = control.get_picture(name, defaults.picture);
  style.font = control.get_font(name, defaults.font);
  style.color = control.get_color(name, defaults.color);
  return style;
}

// A state must be read after the one it falls back on. HighlightedFocus inherits from Highlighted,
// which in turn inherits from Normal; the other states inherit from Normal directly.
ButtonStyles read_button_styles(const Control& control, const std::u16string& prefix) {
  ButtonStyles styles;
  styles[ButtonStyles::kNormal] = read_style(control, prefix + u"Normal", nullptr);
  const Style& normal = styles[ButtonStyles::kNormal];
  styles[ButtonStyles::kNormalFocus] = read_style(control, prefix + u"NormalFocus", &normal);
  styles[ButtonStyles::kPressed] = read_style(control, prefix + u"Pressed", &normal);
  styles[ButtonStyles::kHighlighted] = read_style(control, prefix + u"Highlighted", &normal);
  styles[ButtonStyles::kHighlightedFocus] =
      read_style(control, prefix + u"HighlightedFocus", &styles[ButtonStyles::kHighlighted]);
  styles[ButtonStyles::kDisabled] = read_style(control, prefix + u"Disabled", &normal);
  return styles;
}

ControlButton::ControlButton(Container& container, const std::u16string& name, Kind kind)
    : Control(container, name, kind) {
  load_button_properties();
}

// The members go in reverse order: the text, the styles, then the behaviour, while the
// control part that the behaviour asks about still stands.
ControlButton::~ControlButton() = default;

void ControlButton::load_button_properties() {
  if (kind() == kKindCode) return;
  border_min_ = get_point(u"BorderMin", Point{});
  border_max_ = get_point(u"BorderMax", border_min_);
  styles_ = read_button_styles(*this);
  text_ = get_string(u"Text", text_);
  h_alignment_ = 1;
  v_alignment_ = 1;
  parse_h_alignment(get_string(u"HAlignment", u""), h_alignment_);
  parse_v_alignment(get_string(u"VAlignment", u""), v_alignment_);
  // An unknown name keeps the action the button had.
  parse_button_action(get_string(u"Action", u""), action_);
}

void ControlButton::load_properties() {
  Control::load_properties();
  load_button_properties();
}

void ControlButton::set_behaviour(std::unique_ptr<ButtonActionImpl> behaviour) {
  // The old behaviour leaves the menu and the window before the new one joins them.
  behaviour_.reset();
  behaviour_ = std::move(behaviour);
}

// A button without a behaviour acts like the plain one of BUTTON_MINIMIZE.
bool ControlButton::draws() const { return behaviour_ ? behaviour_->draws() : !is_smartphone(); }
bool ControlButton::takes_focus() const { return behaviour_ ? behaviour_->takes_focus() : !is_smartphone(); }

bool ControlButton::wants_focus() const { return Control::wants_focus() && takes_focus(); }

// Takes one of the two press flags by reference, but notifies by is_pressed() before and after the
// write. Setting a flag that is already set, as a repeated key down does, therefore reports
// nothing.
void ControlButton::set_pressed(bool& flag, bool value) {
  const bool before = is_pressed();
  flag = value;
  const bool after = is_pressed();
  if (before != after) on_state_changed(after);
}

// The order of the tests is the priority: disabled wins over pressed, pressed over hovered,
// hovered over focused. A pressed button looks the same with and without focus.
ButtonStyles::State ControlButton::current_state() const {
  if (!is_enabled()) return ButtonStyles::kDisabled;
  if (is_pressed()) return ButtonStyles::kPressed;
  if (is_hovered()) return is_focused() ? ButtonStyles::kHighlightedFocus : ButtonStyles::kHighlighted;
  if (is_focused()) return ButtonStyles::kNormalFocus;
  return ButtonStyles::kNormal;
}

const ButtonStyles& ControlButton::get_states() const { return styles_; }

void ControlButton::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  if (!draws()) return;
  // The text is drawn last, so it lies above both the picture and whatever Control::paint draws.
  const Style& style = get_states()[current_state()];
  style.picture.draw(canvas, position(), size());
  Control::paint(canvas, clip_position, clip_size);
  style.font.draw_text(canvas, style.color, text_, position() + border_min_, size() - border_min_ - border_max_,
                       h_alignment_, v_alignment_);
}

// The hit area follows the picture of the current state, so it can change when the button is
// pressed or hovered. Transparent pixels do not count, a style without a picture counts as solid,
// and a button that does not draw is never hit.
bool ControlButton::contains_point(Point point) const {
  if (!draws() || !Control::contains_point(point)) return false;
  const PictureHandle& picture = get_states()[current_state()].picture;
  if (picture.rep() == nullptr) return true;
  return !picture.is_transparent_at(point, position(), size());
}

void ControlButton::set_text(const std::u16string& text) {
  if (text == text_) return;
  text_ = text;
  // The behaviour may show the text elsewhere, as the caption behaviours do in the window title.
  if (behaviour_) behaviour_->set_text(text_);
  invalidate();
}

void ControlButton::click() {
  if (!is_enabled()) return;
  // There is no pointer here, so the event carries the middle of the button: position (10, 20) and
  // size (40, 10) give (30, 25).
  const Point p = position();
  const Point s = size();
  on_clicked(PointerEvent{0, Point{p.x + s.x / 2, p.y + s.y / 2}});
}

void ControlButton::on_clicked(const PointerEvent& event) {
  if (behaviour_) behaviour_->on_click(event);
  on_click(this, event);
}

void ControlButton::on_command(const std::u16string& command) {
  if (command == name()) {
    click();
    return;
  }
  Control::on_command(command);
}

void ControlButton::on_state_changed(bool) { on_state_changed(static_cast<Control*>(this)); }

void ControlButton::on_focus_out() {
  Control::on_focus_out();
  // The release of Enter may go to another control once focus is gone. Clearing the flag here also
  // means that a late key up finds nothing pressed and makes no click. The pointer flag is left
  // alone.
  set_pressed(key_pressed_, false);
  invalidate();
}

void ControlButton::on_visible_changed(bool shown) {
  Control::on_visible_changed(shown);
  if (behaviour_) behaviour_->on_visible_changed(shown);
}

void ControlButton::on_enabled_changed(bool enabled) {
  Control::on_enabled_changed(enabled);
  if (behaviour_) behaviour_->on_enabled_changed(enabled);
}

void ControlButton::on_pointer_enter() { invalidate(); }
void ControlButton::on_pointer_leave(Control*) { invalidate(); }

void ControlButton::on_pointer_move(Point point) {
  if (behaviour_) behaviour_->on_pointer_move(point, false);
}

void ControlButton::on_pointer_down(Point point, bool double_click) {
  set_pressed(pointer_pressed_, true);
  invalidate();
  if (behaviour_) behaviour_->on_pointer_down(point, double_click);
}

void ControlButton::on_pointer_up(Point point, bool double_click) {
  const bool before = is_pressed();
  // The flag is cleared before the hit test because contains_point looks at the current state. If
  // Enter still holds the button down, is_pressed() stays true and this release makes no click.
  set_pressed(pointer_pressed_, false);
  if (behaviour_) behaviour_->on_pointer_up(point, double_click);
  invalidate();
  // The look after the release decides the hit test: a release on a transparent edge of it,
  // or outside the button, is no click.
  if (before && !is_pressed() && contains_point(point) && is_enabled()) {
    on_clicked(PointerEvent{static_cast<uint8_t>(double_click ? 1 : 0), point});
  }
}

bool ControlButton::on_key_down(KeyCode key) {
  if (key != kKeyEnter) return false;
  set_pressed(key_pressed_, true);
  invalidate();
  return true;
}

bool ControlButton::on_key_up(KeyCode key) {
  if (key != kKeyEnter) return false;
  const bool before = is_pressed();
  set_pressed(key_pressed_, false);
  invalidate();
  // Enter clicks on release, and only if this release ended the press. click() then drops the
  // request if the button is disabled.
  if (before && !is_pressed()) click();
  return true;
}
