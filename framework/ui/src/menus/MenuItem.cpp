/*
 * Turns a MenuItem tree into Win32 menus and maps a chosen command back to an id and owner.
 * append_menu_items and append_menu_item call each other to descend the tree, adding to ids and,
 * when given, owners in step. An entry's command is therefore its index in those lists, provided
 * the caller passes them with equal lengths.
 */
#include <ui/menus/MenuItem.h>

#include <ui/menus/MenuHost.h>

void MenuItem::set_separator_after_last() {
  if (!children.empty()) children.back().separator_after = true;
}

void MenuItem::set_default_owner(Control* control) {
  // An owner already set is kept, and the children still receive the control passed in, not that
  // owner.
  if (owner == nullptr) owner = control;
  for (MenuItem& child : children) child.set_default_owner(control);
}

std::u16string menu_text_of_name(const std::u16string& name) {
  std::u16string text;
  text.reserve(name.size());
  for (char16_t c : name) {
    text += c;
    // Doubling makes a menu show a literal ampersand instead of a mnemonic: "A&B" becomes "A&&B".
    if (c == u'&') text += u'&';
  }
  return text;
}

void append_menu_items(const MenuItem& item, HMENU menu, std::vector<std::u16string>& ids,
                       std::vector<Control*>* owners) {
  const int32_t count = item.children.count();
  for (int32_t i = 0; i < count; ++i) append_menu_item(item.children[i], menu, ids, owners, i + 1 == count);
}

void append_menu_item(const MenuItem& item, HMENU menu, std::vector<std::u16string>& ids, std::vector<Control*>* owners,
                      bool last) {
  UINT flags = 0;
  if (!item.enabled) flags |= MF_GRAYED;
  if (item.checked) flags |= MF_CHECKED;
  std::u16string label = item.text;
  // Win32 menus align the part after the tab in a column of its own.
  if (!item.accelerator_text.empty()) label += u"\t" + item.accelerator_text;
  if (item.children.empty()) {
    // The command of an entry is its position in the id list.
    AppendMenuW(menu, flags, ids.size(), label.c_str());
    ids.push_back(item.id);
    if (owners != nullptr) owners->push_back(item.owner);
  } else {
    // A submenu entry takes no command itself. Its leaves are numbered depth first, before the
    // siblings that follow it.
    HMENU popup = CreatePopupMenu();
    append_menu_items(item, popup, ids, owners);
    AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), label.c_str());
  }
  // The separator is dropped after the last entry so that a menu does not end in a line.
  if (item.separator_after && !last) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

std::u16string track_popup_menu(MenuHost& form, const MenuItem& root, Point point, int32_t horizontal, int32_t vertical,
                                Control** owner) {
  static constexpr UINT kHorizontal[] = {TPM_LEFTALIGN, TPM_CENTERALIGN, TPM_RIGHTALIGN};
  static constexpr UINT kVertical[] = {TPM_TOPALIGN, TPM_VCENTERALIGN, TPM_BOTTOMALIGN};
  // Command 0, which a dismissed menu returns, maps to no id and no owner.
  std::vector<std::u16string> ids(1);
  // Slot 0 is filled in advance, so the first leaf gets command 1.
  std::vector<Control*> owners(1, nullptr);
  HMENU menu = CreatePopupMenu();
  append_menu_items(root, menu, ids, &owners);
  POINT screen{point.x, point.y};
  ClientToScreen(form.get_window(), &screen);
  // TPM_RETURNCMD makes the call return the chosen command, which is then looked up below.
  // Alignment values outside 0 to 2 add no flag, which means left and top.
  UINT flags = TPM_RETURNCMD;
  if (horizontal >= 0 && horizontal <= 2) flags |= kHorizontal[horizontal];
  if (vertical >= 0 && vertical <= 2) flags |= kVertical[vertical];
  const BOOL result = TrackPopupMenuEx(menu, flags, screen.x, screen.y, form.get_window(), nullptr);
  // This also destroys the submenus attached with MF_POPUP.
  DestroyMenu(menu);
  size_t command = result > 0 ? static_cast<size_t>(result) : 0;
  if (command >= ids.size()) command = 0;
  if (owner != nullptr) *owner = owners[command];
  return ids[command];
}
