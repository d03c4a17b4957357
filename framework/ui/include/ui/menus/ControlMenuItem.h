// An invisible control that contributes one entry to its form's menu.
#pragma once

#include <ui/core/Control.h>
#include <ui/menus/MenuProvider.h>

#include <cstdint>
#include <string>

class MenuHost;
class MenuRegistry;

// Made in code, never focused. Its name is the command id, its z-order the menu order; its
// text is translated by the name from the language table. It is in the form's menu while it
// is visible; a change of its enabled or check state rebuilds the menu. The command travels up
// from the control to the form like any event of it.
class ControlMenuItem : public Control, public MenuProvider {
 public:
  ControlMenuItem(MenuHost& form, const std::u16string& name, const std::u16string& text, int32_t order,
                  const std::u16string& tag);
  ~ControlMenuItem() override;

  void on_visible_changed(bool shown) override;
  void on_enabled_changed(bool enabled) override;
  // A skin or language reload translates the text again.
  void load_properties() override;

  void describe(MenuItem& item) const override;
  // The tag, or the name when the tag is empty.
  std::u16string get_text() const override;
  int32_t get_order() const override;

  const std::u16string& text() const { return text_; }
  void set_text(const std::u16string& text);
  bool is_checked() const { return checked_; }
  void set_checked(bool checked);
  bool separator_after() const { return separator_after_; }
  void set_separator_after(bool flag);
  int32_t image_index() const { return image_index_; }
  void set_image_index(int32_t index);
  const std::u16string& tag() const { return tag_; }

 protected:
  MenuRegistry& registry() const { return registry_; }

 private:
  void translate_text();

  MenuRegistry& registry_;
  std::u16string text_;
  bool separator_after_ = false;
  bool checked_ = false;
  int32_t image_index_ = -1;
  std::u16string tag_;
};
