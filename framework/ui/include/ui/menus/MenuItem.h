// Menu entries as a value tree, and their conversion into the platform's pop-up menus.
#pragma once

#include <base/core/Point.h>
#include <base/io/Log.h>

#include <platform/user.h>

#include <cstdint>
#include <string>
#include <vector>

class Control;
class MenuHost;

// An ordered list of items in insertion order. An invalid position is a broken rule of the
// caller: it ends the process.
template <typename T>
class VBCollection {
 public:
  T& operator[](int32_t pos) {
    check(pos);
    return items_[static_cast<size_t>(pos)];
  }
  const T& operator[](int32_t pos) const {
    check(pos);
    return items_[static_cast<size_t>(pos)];
  }
  // Appends a copy.
  void add(const T& item) { items_.push_back(item); }
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  T& back() { return items_.back(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void check(int32_t pos) const {
    if (pos < 0 || static_cast<size_t>(pos) >= items_.size())
      fatal_error(u"VBCollection::operator[]", u"pos is invalid");
  }
  std::vector<T> items_;
};

// One entry of a menu; an item with children is a submenu. Copying copies the whole subtree.
class MenuItem {
 public:
  MenuItem() = default;
  MenuItem(const std::u16string& id, const std::u16string& text) : id(id), text(text) {}

  // When the item has children, a separator follows its last child.
  void set_separator_after_last();
  // Gives the control to this item and every item below it whose owner is still null.
  void set_default_owner(Control* control);

  VBCollection<MenuItem> children;
  std::u16string id;                // the command a choice of this item sends
  Control* owner = nullptr;         // receives the command through on_command; not owned
  std::u16string text;              // a single "&" marks the mnemonic that follows, "&&" shows one
  std::u16string accelerator_text;  // shown after a tab behind the text
  bool enabled = true;              // false shows the item greyed
  bool separator_after = false;     // ignored on the last of its siblings
  bool checked = false;
  int32_t wince_bug_resource_id = -1;  // image in the menu bar's toolbar bitmap; negative: none
};

// A name that comes from data (an item's, a file's) as an item's text, so that a native menu
// shows it as it is: every "&" doubled.
std::u16string menu_text_of_name(const std::u16string& name);

// Appends the item's children to `menu`. A leaf's command is its position in `ids`, where its
// id is appended (and its owner to `owners`, when given); a child with children becomes a new
// pop-up holding them.
void append_menu_items(const MenuItem& item, HMENU menu, std::vector<std::u16string>& ids,
                       std::vector<Control*>* owners);
void append_menu_item(const MenuItem& item, HMENU menu, std::vector<std::u16string>& ids, std::vector<Control*>* owners,
                      bool last);

// Shows the root's children as a pop-up menu at `point` (client coordinates of the form's
// window), aligned horizontally by 0 left, 1 centre, 2 right and vertically by 0 top,
// 1 centre, 2 bottom; returns the chosen item's id, "" when the menu was dismissed. `owner`,
// when given, receives the chosen item's owner (null when dismissed).
std::u16string track_popup_menu(MenuHost& form, const MenuItem& root, Point point, int32_t horizontal, int32_t vertical,
                                Control** owner = nullptr);
