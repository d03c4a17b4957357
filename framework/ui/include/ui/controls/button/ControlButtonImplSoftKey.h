// A button that shows as an entry of its form's soft-key menus.
#pragma once

#include <ui/controls/button/ButtonActionImpl.h>
#include <ui/menus/MenuProvider.h>

#include <string>

class MenuRegistry;

// In the form's menu registry while the button is visible; its entry is the button's name,
// text and enabled state, placed by the tag and ordered after the form's menu controls.
// Choosing the entry sends the button's name to the button, which clicks itself.
class ControlButtonImplSoftKey : public ButtonActionImpl, public MenuProvider {
 public:
  // Neither draws nor takes the focus.
  ControlButtonImplSoftKey(ControlButton* button, const std::u16string& tag);
  ControlButtonImplSoftKey(ControlButton* button, const std::u16string& tag, bool draws, bool takes_focus);
  ~ControlButtonImplSoftKey() override;

  void set_text(const std::u16string& text) override;
  void on_visible_changed(bool shown) override;
  void on_enabled_changed(bool enabled) override;

  void describe(MenuItem& item) const override;
  std::u16string get_text() const override { return tag_; }
  int32_t get_order() const override;

  const std::u16string& tag() const { return tag_; }

 protected:
  void refresh_menu();

 private:
  // Kept from construction: the registry outlives the controls of its form.
  MenuRegistry* registry_ = nullptr;
  std::u16string tag_;
};
