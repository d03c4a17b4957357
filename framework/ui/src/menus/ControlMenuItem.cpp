/*
 * Implements a menu entry as a Control that the form's MenuRegistry knows about while it is
 * visible. The constructor and the visibility hook register it, and changes to its state call
 * refresh on the registry. describe copies the current state into a MenuItem, which the menu
 * builders consume.
 */
#include <ui/menus/ControlMenuItem.h>

#include <ui/core/Container.h>
#include <ui/menus/MenuHost.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuRegistry.h>
#include <ui/skin/Properties.h>

ControlMenuItem::ControlMenuItem(MenuHost& form, const std::u16string& name, const std::u16string& text, int32_t order,
                                 const std::u16string& tag)
    : Control(form.as_container(), name, kKindCode), registry_(form.menu_registry()), text_(text), tag_(tag) {
  // Order and translated text are set first, so the registry never holds a half-prepared item.
  set_z_order(order);
  set_want_focus(false);
  translate_text();
  registry_.add(this);
}

// Runs for a hidden item too, which on_visible_changed has already removed, so remove must accept
// an absent entry.
ControlMenuItem::~ControlMenuItem() { registry_.remove(this); }

void ControlMenuItem::translate_text() {
  // The current text goes in as second argument and is then overwritten, so a later
  // load_properties starts from the previous result. An empty text stays empty.
  if (!text_.empty()) text_ = get_properties().get_text(name(), text_);
}

void ControlMenuItem::on_visible_changed(bool shown) {
  if (shown) {
    registry_.add(this);
  } else {
    registry_.remove(this);
  }
}

void ControlMenuItem::on_enabled_changed(bool) { registry_.refresh(); }

void ControlMenuItem::load_properties() {
  translate_text();
  registry_.refresh();
}

void ControlMenuItem::describe(MenuItem& item) const {
  item = MenuItem(name(), text_);
  item.enabled = is_enabled();
  item.separator_after = separator_after_;
  item.checked = checked_;
  item.wince_bug_resource_id = image_index_;
  // describe is const, but commands are later delivered through this non-const pointer.
  item.owner = const_cast<ControlMenuItem*>(this);
}

// Yields the tag or, without one, the name; the caption is text_.
std::u16string ControlMenuItem::get_text() const { return tag_.empty() ? name() : tag_; }

int32_t ControlMenuItem::get_order() const { return z_order(); }

void ControlMenuItem::set_text(const std::u16string& text) {
  if (text == text_) return;
  text_ = text;
  registry_.refresh();
}

void ControlMenuItem::set_checked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  registry_.refresh();
}

void ControlMenuItem::set_separator_after(bool flag) {
  if (flag == separator_after_) return;
  separator_after_ = flag;
  registry_.refresh();
}

void ControlMenuItem::set_image_index(int32_t index) {
  if (index == image_index_) return;
  image_index_ = index;
  registry_.refresh();
}
