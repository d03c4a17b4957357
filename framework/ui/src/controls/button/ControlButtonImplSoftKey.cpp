/*
 * Keeps a button present as an entry in its form's menu registry. The entry is there while the
 * button is visible, and describe() reads its content from the button at the time of the call, so
 * a change of text or enabled state stores nothing here and only asks for a refresh. Without a
 * form there is no registry, and the object then leaves menus alone.
 */
#include <ui/controls/button/ControlButtonImplSoftKey.h>

#include <ui/controls/button/ControlButton.h>
#include <ui/forms/Form.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuRegistry.h>

namespace {

// Soft-key entries sort after every menu control of the form.
constexpr int32_t kOrderAfterMenuControls = 1000000;

}  // namespace

ControlButtonImplSoftKey::ControlButtonImplSoftKey(ControlButton* button, const std::u16string& tag)
    : ControlButtonImplSoftKey(button, tag, false, false) {}

ControlButtonImplSoftKey::ControlButtonImplSoftKey(ControlButton* button, const std::u16string& tag, bool draws,
                                                   bool takes_focus)
    : ButtonActionImpl(button, draws, takes_focus), MenuProvider(false), tag_(tag) {
  if (Form* owner = form()) registry_ = &owner->menu_registry();
  // A button hidden at construction is added later, by on_visible_changed().
  if (registry_ != nullptr && button->is_visible()) registry_->add(this);
}

ControlButtonImplSoftKey::~ControlButtonImplSoftKey() {
  // Removed whatever the button's state: the registry must never keep a provider that is gone.
  if (registry_ != nullptr) registry_->remove(this);
}

void ControlButtonImplSoftKey::set_text(const std::u16string&) { refresh_menu(); }

void ControlButtonImplSoftKey::on_enabled_changed(bool) { refresh_menu(); }

void ControlButtonImplSoftKey::on_visible_changed(bool shown) {
  if (registry_ == nullptr) return;
  if (shown) {
    registry_->add(this);
  } else {
    registry_->remove(this);
  }
}

void ControlButtonImplSoftKey::refresh_menu() {
  if (registry_ != nullptr) registry_->refresh();
}

void ControlButtonImplSoftKey::describe(MenuItem& item) const {
  item = MenuItem(button()->name(), button()->get_text());
  item.enabled = button()->is_enabled();
  item.owner = button();
}

// A button with z-order 3 gets 1000003.
int32_t ControlButtonImplSoftKey::get_order() const { return button()->z_order() + kOrderAfterMenuControls; }
