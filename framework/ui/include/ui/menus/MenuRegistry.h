// The menu providers of one form, and the two soft-key menus built from them.
#pragma once

#include <string>
#include <vector>

class MenuHost;
class MenuItem;
class MenuProvider;

// Keeps the form's providers (not owned) in ascending order, those of equal order in the order
// they were added, and has the form rebuild its menu bar whenever the set changes. User-interface
// thread only.
class MenuRegistry {
 public:
  explicit MenuRegistry(MenuHost* owner) : owner_(owner) {}
  MenuRegistry(const MenuRegistry&) = delete;
  MenuRegistry& operator=(const MenuRegistry&) = delete;

  // A provider that is already registered stays once.
  void add(MenuProvider* provider);
  // A provider that is not registered is simply not found.
  void remove(MenuProvider* provider);
  // Marks the form's menu bar for rebuilding.
  void refresh();
  // Lets the owner of every provider whose entry has the item's id fill the item's children.
  void fill_popup(MenuItem& item);
  // The left soft key: empty, one entry, or a menu of the "#smartphone_ok#" entries. The
  // caller passes a root whose text is empty.
  void build_left_menu(MenuItem& root);
  // The right soft key: the untagged entries whole, then the merged menu and tab entries.
  void build_right_menu(MenuItem& root);

  // The form is going away: the providers that its container destroys next find an empty
  // list and no form to refresh.
  void detach();

  MenuHost* owner() const { return owner_; }
  const std::vector<MenuProvider*>& providers() const { return providers_; }

 private:
  std::vector<MenuProvider*> snapshot() const;
  bool contains(const MenuProvider* provider) const;

  MenuHost* owner_;
  std::vector<MenuProvider*> providers_;
};

// Adds the provider's entry to `parent`. A submenu entry is filled by its owner first; kept
// whole, or its children merged into the parent (which takes the entry's text when its own is
// empty). Children without an owner then send their commands to the entry's owner.
void collect_menu_item(const MenuProvider& provider, MenuItem& parent, bool keep_submenu);
