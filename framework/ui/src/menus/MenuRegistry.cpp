/*
 * Keeps the menu providers of one host in order and turns them into the contents of two soft keys.
 * Adding or removing a provider asks the owner to refresh its menus. The build methods pick
 * providers by their text tag, let the providers' owners fill in submenus, and gather the result
 * under a root item. A root left with children is a menu to open, and a root without them is a
 * plain command. The registry holds plain pointers and deletes none of them.
 */
#include <ui/menus/MenuRegistry.h>

#include <ui/core/Container.h>
#include <ui/core/Control.h>
#include <ui/menus/MenuHost.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuProvider.h>
#include <ui/skin/Properties.h>

#include <algorithm>

namespace {

bool is_soft_key_tag(const std::u16string& tag) {
  return tag == kTagSmartphoneOk || tag == kTagSmartphoneMenu || tag == kTagSmartphoneTab;
}

}  // namespace

// The owners' handlers run while the registry is walked and may add or remove providers: the
// walks go over a copy and pass over the providers that have left meanwhile.
std::vector<MenuProvider*> MenuRegistry::snapshot() const { return providers_; }

bool MenuRegistry::contains(const MenuProvider* provider) const {
  return std::find(providers_.begin(), providers_.end(), provider) != providers_.end();
}

// A provider already listed is not added twice, yet the owner is still asked to refresh.
void MenuRegistry::add(MenuProvider* provider) {
  if (std::find(providers_.begin(), providers_.end(), provider) == providers_.end()) {
    providers_.push_back(provider);
    // Providers of equal order keep the order in which they came.
    std::stable_sort(providers_.begin(), providers_.end(),
                     [](const MenuProvider* a, const MenuProvider* b) { return a->get_order() < b->get_order(); });
  }
  refresh();
}

void MenuRegistry::remove(MenuProvider* provider) {
  providers_.erase(std::remove(providers_.begin(), providers_.end(), provider), providers_.end());
  refresh();
}

void MenuRegistry::refresh() {
  if (owner_ != nullptr) owner_->refresh_menus();
}

// With owner_ cleared, a later add or remove changes the list but reaches no host.
void MenuRegistry::detach() {
  providers_.clear();
  owner_ = nullptr;
}

void MenuRegistry::fill_popup(MenuItem& item) {
  for (const MenuProvider* provider : snapshot()) {
    if (!contains(provider)) continue;
    MenuItem entry;
    provider->describe(entry);
    if (entry.id != item.id) continue;
    // The handler gets the caller's item, not the local entry, so what it adds lands in the menu
    // being opened.
    if (entry.owner != nullptr) entry.owner->on_menu_popup(item);
    item.set_default_owner(entry.owner);
  }
}

void collect_menu_item(const MenuProvider& provider, MenuItem& parent, bool keep_submenu) {
  MenuItem entry;
  provider.describe(entry);
  if (!provider.has_children()) {
    parent.children.add(entry);
    return;
  }
  // Must run before the copies below: the handler may still be adding children to entry.
  if (entry.owner != nullptr) entry.owner->on_menu_popup(entry);
  if (keep_submenu) {
    parent.children.add(entry);
  } else {
    for (const MenuItem& child : entry.children) parent.children.add(child);
    if (parent.text.empty()) parent.text = entry.text;
  }
  parent.set_default_owner(entry.owner);
}

void MenuRegistry::build_left_menu(MenuItem& root) {
  for (const MenuProvider* provider : snapshot()) {
    if (contains(provider) && provider->get_text() == kTagSmartphoneOk) collect_menu_item(*provider, root, false);
  }
  if (root.children.empty()) return;
  if (root.children.count() == 1) {
    // The copy comes first: assigning a child straight to root would overwrite the list that holds
    // it.
    const MenuItem only = root.children[0];
    root = only;
    return;
  }
  if (root.text.empty() && owner_ != nullptr) {
    root.text = owner_->as_container().get_properties().get_text(u"menuSoftButtonOk", u"Action");
  }
}

// Three passes over one snapshot fix the order: untagged providers, then kTagSmartphoneMenu, then
// kTagSmartphoneTab between separators.
void MenuRegistry::build_right_menu(MenuItem& root) {
  const std::vector<MenuProvider*> providers = snapshot();
  bool all_leaves = true;
  for (const MenuProvider* provider : providers) {
    if (!contains(provider) || is_soft_key_tag(provider->get_text())) continue;
    all_leaves = all_leaves && !provider->popup;
    collect_menu_item(*provider, root, true);
  }
  for (const MenuProvider* provider : providers) {
    if (!contains(provider) || provider->get_text() != kTagSmartphoneMenu) continue;
    all_leaves = all_leaves && !provider->popup;
    collect_menu_item(*provider, root, false);
  }
  for (const MenuProvider* provider : providers) {
    if (!contains(provider) || provider->get_text() != kTagSmartphoneTab) continue;
    all_leaves = all_leaves && !provider->popup;
    root.set_separator_after_last();
    collect_menu_item(*provider, root, false);
    root.set_separator_after_last();
  }
  if (root.children.empty()) return;
  // A lone entry replaces root only if no provider was a popup. One popup with a single child thus
  // still opens as a menu instead of acting at once.
  if (root.children.count() == 1 && all_leaves) {
    const MenuItem only = root.children[0];
    root = only;
    return;
  }
  if (root.text.empty() && owner_ != nullptr) {
    root.text = owner_->as_container().get_properties().get_text(u"menuSoftButtonMenu", u"Menu");
  }
}
