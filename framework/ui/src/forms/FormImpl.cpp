/*
 * Runs the native window behind a form: it creates or adopts the window, turns its messages into
 * calls on the Form and paints through a back bitmap. on_message() is the centre, and it brings
 * the main menu up to date after most messages. Presses and releases are paired with the help of
 * the mouse capture, so that a lost capture still ends a press. Changed areas collect in dirty_,
 * and paint() draws what is in sight and keeps the rest in owed_. Messages are ignored while form_
 * is null, before the form is linked and after it is gone.
 */
#include <ui/forms/FormImpl.h>

#include <base/gfx/Canvas.h>
#include <base/gfx/HDCSelector.h>
#include <base/io/Log.h>
#include <base/io/Registry.h>
#include <base/os/DeviceCaps.h>
#include <base/os/KeyCodes.h>

#include <ui/forms/Application.h>
#include <ui/forms/Form.h>
#include <ui/menus/MenuManagerImplPocket.h>
#include <ui/menus/SoftKeyBar.h>

#include <platform/kernel.h>
#include <platform/shell.h>

#include <algorithm>
#include <cstdint>

namespace {

// A local static is built on first use, so the name is ready even for a caller that runs during
// static initialisation.
std::u16string& class_name() {
  static std::u16string name = u"RuvelkClass_Halvane";
  return name;
}

// Timer ids are never reused within the process.
uint32_t next_timer_id = 1;

// The longest input-method result taken, in bytes: the length comes from outside.
constexpr LONG kMaxResultBytes = 64 * 1024;

// The sign is kept: 0xFFFE becomes -2. While the mouse is captured, a pointer left of or above the
// window does give negative coordinates.
int32_t low_word(LPARAM value) { return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFF); }
int32_t high_word(LPARAM value) { return static_cast<int16_t>((static_cast<uint32_t>(value) >> 16) & 0xFFFF); }
Point point_of(LPARAM value) { return {low_word(value), high_word(value)}; }

KeyCode key_of(WPARAM virtual_key) { return vk_to_key(static_cast<unsigned>(virtual_key)); }

// The keys whose press types no character.
bool types_no_character(KeyCode key) {
  switch (key) {
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown:
    case kKeyDel:
    case kKeyInsert:
    case kKeyHome:
    case kKeyEnd:
    case kKeyPagedown:
    case kKeyPageup:
    case kKeyContextmenu:
    case kKeyCallMake:
    case kKeyCallEnd:
      return true;
    default:
      return false;
  }
}

long handle_number(HWND window) { return static_cast<long>(reinterpret_cast<intptr_t>(window)); }

// "<message> hwnd=.. <other>=.. par=.." and whether the other window belongs to this one.
void log_focus_change(const char16_t* message, const char16_t* other_name, HWND window, WPARAM other,
                      const char16_t* ours, const char16_t* theirs) {
  const HWND other_window = reinterpret_cast<HWND>(other);
  const HWND parent = other_window ? GetParent(other_window) : nullptr;
  get_log()
      .write_text(message)
      .write_text(u" hwnd=")
      .write_long(handle_number(window))
      .write_text(u" ")
      .write_text(other_name)
      .write_text(u"=")
      .write_long(handle_number(other_window))
      .write_text(u" par=")
      .write_long(handle_number(parent))
      .write_text(u"\n");
  // Only a window whose direct parent or owner is this one counts as ours; no other window at all
  // counts as theirs.
  get_log().write_text(parent == window ? ours : theirs);
}

// What may stand in front of a form and take the user's answer: a form of ours or a message box,
// not the form's menu bar, which the form owns too.
bool takes_the_front(HWND candidate) {
  char16_t name[128] = {};
  const int length = GetClassNameW(candidate, name, 128);
  const std::u16string window_class(name, length > 0 ? static_cast<size_t>(length) : 0);
  // Windows of the "Unseen" class do not match, because their class name has a suffix.
  return window_class == FormImpl::window_class_name() || window_class == u"#32770";
}

BOOL CALLBACK front_visitor(HWND candidate, LPARAM param) {
  const HWND owner = reinterpret_cast<HWND>(param);
  // For a top-level window GetParent() gives the owner, which is how forms and boxes opened from
  // this one are recognised.
  if (GetParent(candidate) != owner || !takes_the_front(candidate)) return TRUE;
  if (IsWindowEnabled(candidate)) {
    ShowWindow(candidate, SW_RESTORE);
    SetForegroundWindow(candidate);
  } else {
    // A disabled window is itself waiting for one in front of it, so the search repeats with it as
    // the owner. If form A waits for form B and B for a message box, the second round ends at the
    // box.
    EnumWindows(front_visitor, reinterpret_cast<LPARAM>(candidate));
  }
  return FALSE;
}

using Box = FormImpl::Box;

// Boxes that do not meet give an end before the start, so a result has to be checked with empty()
// before use.
Box intersect(const Box& a, const Box& b) {
  return {{std::max(a.start.x, b.start.x), std::max(a.start.y, b.start.y)},
          {std::min(a.end.x, b.end.x), std::min(a.end.y, b.end.y)}};
}

// The smallest box holding what of `a` lies outside `b`.
Box outside(const Box& a, const Box& b) {
  // Cutting a strip off one side leaves a smaller box: 0,0 to 100,100 without its top 60 rows is
  // 0,60 to 100,100.
  const Box common = intersect(a, b);
  if (common.empty()) return a;
  const bool whole_width = common.start.x == a.start.x && common.end.x == a.end.x;
  const bool whole_height = common.start.y == a.start.y && common.end.y == a.end.y;
  if (whole_width && whole_height) return {};
  if (whole_width && common.start.y == a.start.y) return {{a.start.x, common.end.y}, a.end};
  if (whole_width && common.end.y == a.end.y) return {a.start, {a.end.x, common.start.y}};
  if (whole_height && common.start.x == a.start.x) return {{common.end.x, a.start.y}, a.end};
  if (whole_height && common.end.x == a.end.x) return {a.start, {common.start.x, a.end.y}};
  // With a corner, a hole or a middle strip taken out, the remainder still touches all four sides,
  // so its smallest box is `a` itself.
  return a;
}

// The smallest box holding both; an empty box adds nothing.
Box hull(const Box& a, const Box& b) {
  // An empty box still has coordinates, such as dirty_ collapsed to its start after a paint, and
  // taking them into the minimum would stretch the result.
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {{std::min(a.start.x, b.start.x), std::min(a.start.y, b.start.y)},
          {std::max(a.end.x, b.end.x), std::max(a.end.y, b.end.y)}};
}

// The part of a window's client area that can reach the screen: a child window is cut by the
// client area of each window it lies in (the Today screen's items reach below its bottom).
Box shown_part(HWND window, const RECT& client) {
  Box shown{{client.left, client.top}, {client.right, client.bottom}};
  // Stops at the first window that is not a child; for a top-level form the loop does not run and
  // the whole client area counts.
  for (HWND child = window; (GetWindowLongW(child, GWL_STYLE) & WS_CHILD) != 0;) {
    const HWND parent = GetParent(child);
    if (parent == nullptr) break;
    RECT area{};
    GetClientRect(parent, &area);
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    // Each ancestor's area is converted to the coordinates of the first window, not of the current
    // child, so that all the boxes can be intersected.
    MapWindowPoints(parent, window, corners, 2);
    shown = intersect(shown, Box{{corners[0].x, corners[0].y}, {corners[1].x, corners[1].y}});
    child = parent;
  }
  return shown;
}

}  // namespace

const std::u16string& FormImpl::window_class_name() { return class_name(); }
// Affects windows created from now on; those that exist keep their class.
void FormImpl::set_window_class_name(const std::u16string& name) { class_name() = name; }

HINSTANCE FormImpl::module_handle() {
  const Application* application = Application::get_instance();
  return application != nullptr ? application->get_instance_handle() : GetModuleHandleW(nullptr);
}

void FormImpl::init() {
  DWORD flicker = 0;
  // Direct painting needs the registry value to be both readable and nonzero; otherwise the back
  // bitmap is used.
  direct_painting_ = registry_read_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Flicker", flicker) && flicker != 0;
  if (is_smartphone()) {
    menu_manager_ = std::make_unique<SoftKeyBar>();
  } else {
    menu_manager_ = std::make_unique<MenuManagerImplPocket>(has_soft_keys());
  }
}

FormImpl::FormImpl(Form* parent, bool drop_down, bool unseen) : drop_down_(drop_down) {
  init();
  const HINSTANCE module = module_handle();
  // The separate class keeps unseen windows from being taken for the running instance in
  // Application::visit() or for a form in front in takes_the_front().
  const std::u16string name = unseen ? class_name() + u"Unseen" : class_name();
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  // Messages sent during creation get the default handling, since attach() runs only once the
  // window exists.
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = module;
  window_class.hIcon = LoadIconW(module, MAKEINTRESOURCE(116));
  window_class.lpszClassName = name.c_str();
  RegisterClassW(&window_class);  // a class registered by an earlier form stays in use

  DWORD style = WS_CLIPCHILDREN;
  if (!unseen) style |= WS_VISIBLE;
  if (parent != nullptr) {
    style |= WS_POPUP;
  } else if (!is_smartphone()) {
    style |= WS_SYSMENU;
  }
  // Without WS_CHILD this window becomes the owner and not a parent, and GetParent() returns it
  // for a pop-up. on_close_message() and front_visitor() depend on that.
  const HWND owner = parent != nullptr ? parent->get_window() : nullptr;
  const HWND window = CreateWindowExW(0, name.c_str(), u"Loading...", style, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, owner,
                                      nullptr, module, nullptr);
  UpdateWindow(window);
  attach(window);
}

// Takes over a window that already exists; the destructor destroys it just like one made here.
FormImpl::FormImpl(HWND window, bool drop_down) : drop_down_(drop_down) {
  init();
  attach(window);
}

FormImpl::~FormImpl() {
  *alive_ = false;
  // Kept in a local because the window is destroyed only after detach().
  const HWND window = get_window();
  detach();
  if (window) DestroyWindow(window);
  release_back_buffer();
  command_lines_.clear();
  menu_manager_.reset();
}

// A null bitmap makes the next paint() create one at the current client size and draw the form
// afresh.
void FormImpl::release_back_buffer() {
  if (back_buffer_) DeleteObject(back_buffer_);
  back_buffer_ = nullptr;
}

LRESULT FormImpl::on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) {
  Form* form = form_;
  if (form == nullptr) return 0;
  const HWND window = get_window();
  // A handler below may destroy this object. The local copy keeps the flag alive, so the check
  // after the switch can tell before it touches any member.
  const std::shared_ptr<bool> alive = alive_;
  switch (message) {
    case WM_SIZE:
      // A minimised window reports a size of no use for layout, so the form keeps its last
      // rectangle.
      if (wparam != SIZE_MINIMIZED) {
        form->set_rect({0, 0}, point_of(lparam));
        form->invalidate_all();
      }
      break;
    case WM_ACTIVATE:
      on_activate_message(*form, wparam != 0, pass_on);
      break;
    case WM_SHOWWINDOW:
      // The bar is a window of its own above every form: left showing, a hidden or closed
      // form's bar would cover its parent's and take its taps and soft keys.
      menu_manager_->set_visible(*form, wparam != 0);
      break;
    case WM_SETFOCUS:
      if (is_smartphone()) {
        log_focus_change(u"WM_SETFOCUS", u"old_hwnd", window, wparam, u"WM_SETFOCUS from us\n",
                         u"WM_SETFOCUS from another app\n");
      }
      pass_on = false;
      return 0;
    case WM_KILLFOCUS:
      if (is_smartphone()) {
        log_focus_change(u"WM_KILLFOCUS", u"new_hwnd", window, wparam, u"WM_KILLFOCUS to us\n",
                         u"WM_KILLFOCUS to another app\n");
      }
      break;
    case WM_PAINT:
      paint();
      pass_on = false;
      break;
    case WM_CLOSE:
      on_close_message(*form);
      pass_on = false;
      return 0;
    case WM_ERASEBKGND:
      pass_on = false;
      // Reports the background as erased, so Windows does not clear the window before paint()
      // covers it, which would flicker.
      return 1;
    case WM_SETTINGCHANGE:
      on_setting_change(*form, wparam);
      break;
    case WM_COPYDATA:
      on_copy_data(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // On other devices a press arrives as WM_FORM_KEY together with its character, and
      // on_char_message() decides between the two.
      if (is_smartphone()) form->on_key_down(key_of(wparam));
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      form->on_key_up(key_of(wparam));
      break;
    case WM_CHAR:
      // Codes below 32, such as 8 for Backspace and 13 for Enter, are not text; those keys arrive
      // through WM_KEYDOWN.
      if (is_smartphone() && wparam >= 32) form->on_char(std::u16string(1, static_cast<char16_t>(wparam & 0xFFFF)));
      break;
    case WM_IME_COMPOSITION:
      if (static_cast<uint32_t>(lparam) & GCS_RESULTSTR) on_input_method_result();
      // The previous procedure's answer stands.
      return 1;
    case WM_COMMAND:
      if (menu_manager_) menu_manager_->on_command(*form, wparam, lparam);
      break;
    case WM_TIMER:
      form->on_timer_message(static_cast<uint32_t>(wparam));
      break;
    case WM_INITMENUPOPUP:
      if (menu_manager_) menu_manager_->on_init_menu_popup(*form, reinterpret_cast<HMENU>(wparam), lparam);
      break;
    case WM_MOUSEMOVE:
      form->on_pointer_move(point_of(lparam));
      break;
    case WM_LBUTTONDOWN:
      on_stylus_down(*form, point_of(lparam));
      break;
    case WM_LBUTTONUP:
      release(point_of(lparam), 0);
      break;
    case WM_LBUTTONDBLCLK:
      // Windows sends this in place of the second button-down, and only because the class has
      // CS_DBLCLKS. The button-up that follows ends it like any other press.
      press(point_of(lparam), 0, true);
      break;
    case WM_CAPTURECHANGED:
      on_capture_changed(reinterpret_cast<HWND>(lparam));
      break;
    case WM_HOTKEY:
      menu_manager_->on_hotkey(*form, wparam, lparam);
      break;
    case WM_FORM_KEY:
      if (!is_smartphone()) on_char_message(wparam, lparam);
      break;
    case WM_FORM_COMMAND_LINE:
      deliver_command_line(*form);
      break;
    default:
      break;
  }
  if (!*alive) return 0;
  // Every activation and registry change marked the menu; it is rebuilt here, once.
  if (form->get_menu_main() != nullptr) menu_manager_->update(*form);
  return 0;
}

void FormImpl::on_activate_message(Form& form, bool active, bool& pass_on) {
  if (active) {
    form.on_activate();
  } else {
    form.on_deactivate();
  }
  // A smartphone form only gets the chance to keep the message from being passed on. Elsewhere
  // activation also marks the container active, places the form again and matches the menu bar to
  // the window's real visibility.
  if (is_smartphone()) {
    if (active && form.on_form_activated()) pass_on = false;
  } else if (!active) {
    form.set_active(false);
  } else {
    form.set_active(true);
    form.position();
    menu_manager_->set_visible(form, IsWindowVisible(get_window()) != FALSE);
  }
}

void FormImpl::on_close_message(Form& form) {
  const HWND window = get_window();
  get_log().write_long(static_cast<long>(GetTickCount())).write_text(u" WM_CLOSE received\n");
  // A drop-down closes without asking can_close() and gives the focus back to its parent. Any
  // other form can refuse, and then nothing changes.
  if (drop_down_) {
    Form* parent = form.get_parent_form();
    SetFocus(parent != nullptr ? parent->get_window() : nullptr);
    PostMessageW(window, WM_FORM_END_MODAL, 0, 0);
  } else if (form.can_close()) {
    const HWND parent = GetParent(window);
    // Posted, so the end of the modal state is handled after this message has returned.
    PostMessageW(window, WM_FORM_END_MODAL, 0, 0);
    // The parent comes forward before this window hides; otherwise Windows would choose the next
    // active window itself, possibly one of another application.
    if (parent) SetForegroundWindow(parent);
    ShowWindow(window, SW_HIDE);
  }
}

void FormImpl::on_setting_change(Form& form, WPARAM what) {
  if (what == 0x3002 || what == SPI_SETWORKAREA) {
    form.on_command(u"#ScreenResolution#");
    form.position();
  } else if (what == SPI_SETSIPINFO) {
    // Opening or closing the input panel changes the usable area, and position() reads the work
    // area anew.
    form.position();
  }
}

void FormImpl::on_copy_data(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != 0) return;
  const auto* text = static_cast<const char16_t*>(data->lpData);
  // Half a unit at the end is dropped: 7 bytes give 3 units. A null pointer counts as no text,
  // whatever size is stated.
  const size_t units = text != nullptr ? data->cbData / 2 : 0;
  // The text is copied because it is valid only during this message. Delivery is posted, since the
  // sending process is blocked until we return.
  if (queue_command_line(text, units)) PostMessageW(get_window(), WM_FORM_COMMAND_LINE, 0, 0);
}

void FormImpl::on_stylus_down(Form& form, Point point) {
  if (form.child_has_gestures(point)) {
    SHRGINFO info{};
    info.cbSize = 20;
    info.hwndClient = get_window();
    info.ptDown = {point.x, point.y};
    info.dwFlags = SHRG_RETURNCMD;
    // This call tracks the stylus itself until the gesture is decided. For a held stylus the
    // context press and release are therefore both sent here, and press() is skipped so that no
    // button stays marked as down.
    if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
      form.on_context_down(point, false);
      form.on_context_up(point, false);
      return;
    }
  }
  press(point, 0, false);
}

void FormImpl::on_capture_changed(HWND new_capture) {
  get_log().write_text(u"WM_CAPTURECHANGED\n");
  for (int kind = 0; kind < 3; ++kind) {
    if (!pressed_[kind]) continue;
    // Cleared before the release goes out, so a handler that changes the capture again cannot
    // cause a second one. The point is the one set by release(), or -1,-1 if the capture was lost
    // without a button-up.
    pressed_[kind] = false;
    send_release(kind, last_pointer_, double_click_[kind]);
  }
  const HWND window = get_window();
  // A drop-down lives only as long as it holds the capture; close() uses this by just releasing
  // it.
  if (drop_down_ && new_capture != window) {
    get_log().write_text(u"ComboForm WM_CLOSE sent\n");
    SendMessageW(window, WM_CLOSE, 0, 0);
  }
}

void FormImpl::deliver_command_line(Form& form) {
  // One message is posted for each queued line, so one line is delivered per call.
  if (command_lines_.empty()) return;
  // In the order the other starts handed them over.
  const std::u16string text = std::move(command_lines_.front());
  command_lines_.pop_front();
  command_line_bytes_ -= text.size() * 2;
  form.on_other_instance_started(text);
}

bool FormImpl::queue_command_line(const char16_t* text, size_t units) {
  const size_t bytes = units * 2;
  // Written as a subtraction so that a huge size cannot wrap around in a sum; the bytes waiting
  // never exceed the limit, so the difference is never negative. A refused line returns false, and
  // no delivery message is posted for it.
  if (command_lines_.size() >= kMaxQueuedCommandLines || bytes > kMaxQueuedCommandLineBytes - command_line_bytes_) {
    get_log()
        .write_text(u"FormImpl: command line dropped, ")
        .write_long(static_cast<long>(bytes))
        .write_text(u" bytes with ")
        .write_long(static_cast<long>(command_lines_.size()))
        .write_text(u" waiting\n");
    return false;
  }
  command_lines_.emplace_back(text, units);
  command_line_bytes_ += bytes;
  return true;
}

void FormImpl::on_char_message(WPARAM virtual_key, LPARAM character) {
  const auto c = static_cast<char16_t>(static_cast<uint32_t>(character) & 0xFFFF);
  // A character of 0 means that the key typed nothing, so it goes straight on as a key.
  if (c != 0 && form_->on_char(std::u16string(1, c))) return;
  // A character that no control took reaches the form as the key that typed it.
  KeyCode key = key_of(virtual_key);
  if (key == kKeyNone && c >= u'0' && c <= u'9') {
    // Works because the digit keys have the codes of their characters: '5' is 0x35 both ways.
    key = key_of(c);  // the numeric keypad's digits are the digit keys
  } else if (c >= 32 && types_no_character(key)) {
    // Typed without a key press (the input panel's): its code stands where a key's would, and
    // '%' or '(' read as a key would be Left or Down.
    return;
  }
  form_->on_key_down(key);
}

void FormImpl::on_input_method_result() {
  const HWND window = get_window();
  const HIMC context = ImmGetContext(window);
  // The first call only asks for the length. Zero or a negative error code leaves the text empty,
  // and nothing is sent to the form.
  LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
  std::u16string text;
  if (bytes > 0) {
    // A result of 7 bytes is cut to 6, which is 3 units; anything above 65536 bytes is cut to
    // that.
    bytes = std::min(bytes, kMaxResultBytes) & ~LONG{1};  // a dangling half unit is dropped
    text.resize(static_cast<size_t>(bytes) / 2);
    const LONG read =
        bytes > 0 ? ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes)) : 0;
    // The second call can return less than was announced, or an error, so the text shrinks to what
    // was really read.
    text.resize(read > 0 ? std::min(text.size(), static_cast<size_t>(read) / 2) : 0);
  }
  // Given back before the form handles the text, so no handler runs while the context is held.
  ImmReleaseContext(window, context);
  if (!text.empty()) form_->on_char(text);
}

// The same kind indexes pressed_ and double_click_: 0 is the main pointer, 1 the middle button and
// 2 the context button.
void FormImpl::send_press(int kind, Point point, bool double_click) {
  switch (kind) {
    case 0:
      form_->on_pointer_down(point, double_click);
      break;
    case 1:
      form_->on_middle_down(point, double_click);
      break;
    default:
      form_->on_context_down(point, double_click);
      break;
  }
}

void FormImpl::send_release(int kind, Point point, bool double_click) {
  switch (kind) {
    case 0:
      form_->on_pointer_up(point, double_click);
      break;
    case 1:
      form_->on_middle_up(point, double_click);
      break;
    default:
      form_->on_context_up(point, double_click);
      break;
  }
}

void FormImpl::press(Point point, int kind, bool double_click) {
  const HWND window = get_window();
  // The first button down takes the capture, so its release arrives even from outside the window.
  // A drop-down already has it from the FormCombo constructor.
  if (!pressed_[0] && !pressed_[1] && !pressed_[2] && !drop_down_) SetCapture(window);
  // Until a real release supplies a point, a lost capture reports one that lies outside the form.
  last_pointer_ = {-1, -1};
  pressed_[kind] = true;
  double_click_[kind] = double_click;
  if (drop_down_) {
    POINT screen{point.x, point.y};
    ClientToScreen(window, &screen);
    RECT frame{};
    GetWindowRect(window, &frame);
    // Holding the capture, a drop-down also sees presses elsewhere on the screen. Such a press
    // closes it and is not passed to the form.
    if (screen.x < frame.left || screen.y < frame.top || screen.x >= frame.right || screen.y >= frame.bottom) {
      form_->close();
      return;
    }
  }
  send_press(kind, point, double_click_[kind]);
}

void FormImpl::release(Point point, int kind) {
  if (!drop_down_) {
    // Has to be set before ReleaseCapture(), which sends WM_CAPTURECHANGED at once. For a single
    // button on_capture_changed() then sends the release with this point and clears pressed_, so
    // the block below finds nothing left to send.
    last_pointer_ = point;
    bool others = false;
    for (int k = 0; k < 3; ++k) others = others || (k != kind && pressed_[k]);
    // While another button is down the capture stays, and the release is sent by the block below.
    if (!others) ReleaseCapture();
  }
  if (pressed_[kind]) {
    pressed_[kind] = false;
    send_release(kind, point, double_click_[kind]);
  }
}

void FormImpl::paint() {
  const HWND window = get_window();
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  const Point form_size = form_->get_size();
  // Only what can be seen is drawn; the rest stays owed until it is in sight.
  const Box shown = shown_part(window, client);
  if (!direct_painting_) {
    if (back_buffer_ == nullptr) {
      back_buffer_ = CreateCompatibleBitmap(dc, client.right - client.left, client.bottom - client.top);
      // A new bitmap holds nothing yet, so the whole form is dirty, nothing is owed from before
      // and the whole client area still needs its base fill.
      dirty_ = {{0, 0}, form_size};
      owed_ = {};
      unfilled_ = {{client.left, client.top}, {client.right, client.bottom}};
    }
    {
      HDCSelector memory(dc, back_buffer_);
      if (memory.dc() != nullptr) {
        const Box fill = intersect(unfilled_, shown);
        if (!fill.empty()) {
          const RECT area{fill.start.x, fill.start.y, fill.end.x, fill.end.y};
          const HBRUSH brush = CreateSolidBrush(0x00FFFF00);
          FillRect(memory.dc(), &area, brush);
          DeleteObject(brush);
          // The base colour is laid only where the window is in sight. If rows 0 to 60 of 100
          // show, rows 60 to 100 stay in unfilled_ until they appear.
          unfilled_ = outside(unfilled_, shown);
        }
        // What changed, and what was owed from earlier paints, each drawn where it is in sight;
        // the rest is owed. The two stay apart so that a small change is not drawn as the
        // box that also holds a large area out of sight.
        for (const Box& part : {intersect(dirty_, shown), intersect(owed_, shown)}) {
          if (part.empty()) continue;
          CanvasHolder canvas = std::make_unique<Canvas>(memory.dc(), part.start, part.size());
          form_->get_background().draw(canvas, {0, 0}, form_size);
          form_->paint(canvas, part.start, part.size());
        }
        // With rows 0 to 100 dirty and 0 to 60 in sight, the loop has drawn 0 to 60, and 60 to 100
        // are owed to a later paint.
        owed_ = hull(outside(dirty_, shown), outside(owed_, shown));
        dirty_.end = dirty_.start;
        // The whole client area is copied, not just the parts drawn now: the window may have been
        // uncovered, and the bitmap still holds what earlier paints drew.
        BitBlt(dc, client.left, client.top, client.right, client.bottom, memory.dc(), 0, 0, SRCCOPY);
      }
    }
  } else {
    // Straight onto the window, whose client area holds the dirty part that can be seen: all of
    // it that is in sight is drawn.
    if (!shown.empty()) {
      CanvasHolder canvas = std::make_unique<Canvas>(dc, shown.start, shown.size());
      canvas->fill_rect(shown.start, shown.size(), Color{255, 0, 255, 255});
      form_->get_background().draw(canvas, {0, 0}, form_size);
      form_->paint(canvas, shown.start, shown.size());
    }
    // Nothing is owed in this mode, because each paint draws everything in sight.
    dirty_.end = dirty_.start;
  }
  EndPaint(window, &paint);
}

void FormImpl::close() {
  if (drop_down_) {
    // Losing the capture is what closes a drop-down: WM_CAPTURECHANGED arrives and
    // on_capture_changed() sends WM_CLOSE.
    ReleaseCapture();
    return;
  }
  get_log().write_text(u"Form WM_CLOSE sent\n");
  SendMessageW(get_window(), WM_CLOSE, 0, 0);
}

void FormImpl::invalidate(Point position, Point size) {
  // Earlier unpainted damage is joined in: 0,0 to 10,10 and 50,50 to 60,60 become 0,0 to 60,60.
  // The joined box is also what Windows is told, so the paint is not clipped to the latest part.
  dirty_ = hull(dirty_, {position, position + size});
  const RECT dirty{dirty_.start.x, dirty_.start.y, dirty_.end.x, dirty_.end.y};
  InvalidateRect(get_window(), &dirty, FALSE);
}

void FormImpl::invalidate_all() {
  dirty_ = {{0, 0}, form_ != nullptr ? form_->get_size() : Point{0, 0}};
  // Dropped because the window may have changed size, and the old bitmap would no longer fit the
  // client area.
  release_back_buffer();
  InvalidateRect(get_window(), nullptr, FALSE);
}

void FormImpl::move_window(Point position, Point size) {
  const HWND window = get_window();
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  constexpr LONG kSizingBits = 0x00010000 | 0x00020000;
  if (style & kSizingBits) {
    SetWindowLongW(window, GWL_STYLE, style & ~kSizingBits);
    // Windows keeps frame data cached, so a style changed through SetWindowLongW() takes effect
    // only after a SetWindowPos() call.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, 0x217);
  }
  MoveWindow(window, position.x, position.y, size.x, size.y, TRUE);
}

Point FormImpl::get_window_position() const {
  RECT frame{};
  GetWindowRect(get_window(), &frame);
  return {frame.left, frame.top};
}

uint32_t FormImpl::set_timer(double seconds) {
  const uint32_t id = next_timer_id++;
  // Truncated to whole milliseconds; a period outside the timer's range is clamped to it.
  const double ms = seconds * 1000;
  // 1.5 seconds give 1500. The negated test sends zero, negative values and NaN to 0, and the
  // upper bound is checked before the cast because converting a double that does not fit is
  // undefined.
  const UINT period = !(ms > 0) ? 0 : ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UINT>(ms);
  SetTimer(get_window(), id, period, nullptr);
  return id;
}

void FormImpl::kill_timer(uint32_t id) {
  // Control uses 0 for "no timer", and next_timer_id starts at 1, so 0 is never a real id.
  if (id != 0) KillTimer(get_window(), id);
}

void FormImpl::message_box(HWND owner, const std::u16string& caption, const std::u16string& text) {
  MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK);
}

void FormImpl::bring_to_front() { bring_to_front(get_window()); }

void FormImpl::bring_to_front(HWND window) {
  // A disabled window is waiting for a form or box that it owns. Raising it would leave the user
  // unable to answer, so the window in front of it is looked for and raised instead.
  if (IsWindowEnabled(window)) {
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return;
  }
  EnumWindows(front_visitor, reinterpret_cast<LPARAM>(window));
}
