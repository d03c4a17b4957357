// A top-level screen: a container built from a skin form record, on a window of its own.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/PictureHandle.h>

#include <platform/user.h>

#include <ui/core/Container.h>
#include <ui/core/FormHost.h>
#include <ui/menus/MenuHost.h>
#include <ui/menus/MenuRegistry.h>
#include <ui/skin/LiveForms.h>

#include <cstdint>
#include <memory>
#include <string>

class Control;
class EventHandler;
class FormImpl;
class Properties;

// Holds the window object so that it is made before the container and outlives it: the
// controls that the container destroys still reach the window on their way out.
class FormWindowOwner {
 protected:
  explicit FormWindowOwner(FormImpl* impl);
  ~FormWindowOwner();
  std::unique_ptr<FormImpl> impl_;
};

// Holds the menu registry in a base made before the container, so that the menu providers
// among the controls that the container destroys still find it on their way out.
class FormMenuRegistryOwner {
 protected:
  explicit FormMenuRegistryOwner(MenuHost* form) : menu_registry_(form) {}
  MenuRegistry menu_registry_;
};

// A form reads "Background", "StartPosition", "StartPositionX" and "StartPositionY" from its
// own record and places itself by them. Its window belongs to its FormImpl, which turns the
// window's messages into calls on the form. User-interface thread only.
//
// Unseen forms. Properties::check builds forms to learn whether a skin can show them, with a
// holder of its own (Properties::is_skin_check). A form built with it is unseen: its window is
// hidden and of a class of its own, so it is never shown, activated or found by another start;
// it has no menu bar, and its pop-ups and message boxes are never shown. Otherwise it is built
// by the same code as on screen, so that a skin that passes the check meets no skin fault
// there; the form's own code and its controls keep to the rule in Control.h, and the forms its
// controls build only later are built through build_later_forms. Forms on screen, the Today
// item's among them, are never built so.
class Form : public FormHost,
             public MenuHost,
             private FormWindowOwner,
             private FormMenuRegistryOwner,
             public Container,
             public SkinnedForm {
 public:
  // A form with a parent form gets an owned pop-up window, one without a top-level window.
  Form(Form* parent, Properties& properties, const std::u16string& form_kind, EventHandler* sink);
  // The same form on a window object made around an existing window; the form owns it.
  Form(Form* parent, Properties& properties, const std::u16string& form_kind, EventHandler* sink,
       FormImpl* window_object);
  ~Form() override;

  void reload_skin() override;
  const Properties* skin_properties() const override { return &get_properties(); }

  virtual void on_activate() {}
  virtual void on_deactivate() {}
  // The placement rule of StartPositionX and StartPositionY.
  virtual void position();
  virtual bool can_close() { return true; }
  // Another start of the program handed over its command line.
  virtual void on_other_instance_started(const std::u16string& command_line);
  // The outermost form shows the failure once; modal forms on the way close.
  virtual void on_picture_failed_to_load(const PictureHandle& picture);

  // Runs the form modally: returns when its loop ends, on the form's own 0x421 or on WM_QUIT.
  // While a form with a parent runs, the other form windows are disabled.
  void do_modal();
  void run_modal_loop();

  void load_properties();
  void register_menu_main(Control* control) override;
  void unregister_menu_main(Control* control) override;
  void refresh_menus() override;
  HINSTANCE menu_module() const override;
  Container& as_container() override { return *this; }
  bool is_top_level_form() const override { return parent_ == nullptr; }

  // Carried out by the window object.
  void close();
  void invalidate(Point position, Point size) override;
  void invalidate_all();
  void move_window(Point position, Point size);
  Point get_window_position() const;
  uint32_t set_timer(double seconds) override;
  void kill_timer(uint32_t id) override;
  void message_box(const std::u16string& caption, const std::u16string& text) override;
  void message_box(Form* owner, const std::u16string& caption, const std::u16string& text);

  FormImpl& window_object() const { return *impl_; }
  HWND get_window() const override;
  Form* get_parent_form() const { return parent_; }
  Control* get_menu_main() const { return menu_main_; }
  MenuRegistry& menu_registry() override { return menu_registry_; }
  bool is_modal() const { return modal_; }
  void set_modal(bool flag) { modal_ = flag; }
  const PictureHandle& get_background() const { return background_; }
  int32_t start_position_x() const { return start_position_x_; }
  int32_t start_position_y() const { return start_position_y_; }

 private:
  void construct();
  // Out of the live forms, with the background and the menu providers let go.
  void leave();

  bool modal_ = false;
  Form* parent_;
  Control* menu_main_ = nullptr;
  PictureHandle background_;
  int32_t start_position_ = 0;
  int32_t start_position_x_ = 0;
  int32_t start_position_y_ = 0;
};

// The form whose do_modal runs innermost, or null.
Form* current_modal_form();

// Translates and dispatches one message; on a Pocket PC a key press or a character also
// reaches the window as 0x402 with its character. False when the message was 0x421.
bool pump_message(const MSG& message);

// The loop of a pop-up without a modal form: disables nothing, ends on the 0x421 posted to
// `own` or on WM_QUIT. An 0x421 for another window is posted again when the loop returns, for
// the loop it belongs to; a WM_QUIT is posted again, so every enclosing loop ends too.
void run_message_loop(HWND own);
