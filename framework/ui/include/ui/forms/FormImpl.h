// The window object of a form: owns the form's window and turns its messages into calls on the form.
#pragma once

#include <base/core/Point.h>
#include <base/os/WindowHook.h>

#include <ui/menus/MenuManager.h>

#include <platform/gdi.h>
#include <platform/user.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class Form;

// Private messages of form windows.
constexpr UINT WM_FORM_KEY = 0x402;           // wParam virtual key, lParam its character (0: none)
constexpr UINT WM_FORM_END_MODAL = 0x421;     // ends the modal loop that dispatches it
constexpr UINT WM_FORM_COMMAND_LINE = 0x422;  // a handed-over command line waits

// One per form. Keys become framework key codes, the stylus becomes presses with capture,
// painting goes through a back buffer unless the registry value "Flicker" asks for direct
// painting. User-interface thread only.
class FormImpl : public WindowHook {
 public:
  // Bounds of the command lines that other starts handed over and that wait to be handled.
  static constexpr size_t kMaxQueuedCommandLines = 16;
  static constexpr size_t kMaxQueuedCommandLineBytes = 64 * 1024;

  // A rectangle of the window as its two corners, the end excluded; empty when either extent
  // is not positive.
  struct Box {
    Point start, end;
    bool empty() const { return start.x >= end.x || start.y >= end.y; }
    Point size() const { return end - start; }
  };

  // Registers the window class and creates the form's own window. An unseen form's window
  // (Form.h) is hidden and of a class of its own, so that no search for the program's windows
  // (a second start's, another program's) finds it.
  FormImpl(Form* parent, bool drop_down, bool unseen);
  // Around a window made elsewhere: no class, no new window.
  FormImpl(HWND window, bool drop_down);
  ~FormImpl() override;

  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override;

  // Shows the window and brings it to the foreground, or, when a modal form above it keeps it
  // disabled, the enabled window that it owns.
  void bring_to_front();
  static void bring_to_front(HWND window);

  // The class of every form window; the application names it before its first form.
  static const std::u16string& window_class_name();
  static void set_window_class_name(const std::u16string& name);
  // The module that form windows, their class and their icon belong to: the application's
  // (a plug-in library's own), or the program's when no application exists.
  static HINSTANCE module_handle();

  void set_form(Form* form) { form_ = form; }
  Form* get_form() const { return form_; }
  // The form's device menu: the soft keys on a Smartphone, the menu bar on a Pocket PC.
  MenuManager* get_menu_manager() const { return menu_manager_.get(); }
  bool is_drop_down() const { return drop_down_; }
  bool paints_directly() const { return direct_painting_; }
  bool has_back_buffer() const { return back_buffer_ != nullptr; }
  // The part of the form that waits to be painted; a size of (0, 0) when none does.
  Point dirty_position() const { return dirty_.start; }
  Point dirty_size() const { return dirty_.size(); }

  // The form operations that work on the window (see Form).
  void close();
  void invalidate(Point position, Point size);
  void invalidate_all();
  void move_window(Point position, Point size);
  Point get_window_position() const;
  uint32_t set_timer(double seconds);
  void kill_timer(uint32_t id);
  static void message_box(HWND owner, const std::u16string& caption, const std::u16string& text);

 private:
  void init();
  // The steps of on_message that take more than a line.
  void on_activate_message(Form& form, bool active, bool& pass_on);
  void on_close_message(Form& form);
  void on_setting_change(Form& form, WPARAM what);
  void on_copy_data(const COPYDATASTRUCT* data);
  void on_stylus_down(Form& form, Point point);
  void on_capture_changed(HWND new_capture);
  void deliver_command_line(Form& form);
  void paint();
  void press(Point point, int kind, bool double_click);
  void release(Point point, int kind);
  void send_press(int kind, Point point, bool double_click);
  void send_release(int kind, Point point, bool double_click);
  // False, with a log line, when the queue has no room left for it.
  bool queue_command_line(const char16_t* text, size_t units);
  void on_char_message(WPARAM virtual_key, LPARAM character);
  void on_input_method_result();
  void release_back_buffer();

  std::unique_ptr<MenuManager> menu_manager_;
  std::deque<std::u16string> command_lines_;
  size_t command_line_bytes_ = 0;
  bool pressed_[3] = {false, false, false};
  bool double_click_[3] = {false, false, false};
  Point last_pointer_;
  bool direct_painting_ = false;
  bool drop_down_ = false;
  // Cleared by the destructor: a handler may delete the form, and with it this object, while a
  // message is being handled.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Painted, it keeps its start: an empty box there.
  Box dirty_;
  HBITMAP back_buffer_ = nullptr;
  // The part of a fresh back buffer not yet filled, and the part of the form not yet drawn on
  // it: they were out of sight when they were due.
  Box unfilled_;
  Box owed_;
  Form* form_ = nullptr;
};
