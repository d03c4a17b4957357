/*
 * Keeps a Pocket PC menu bar in step with a form's menu registry, either as two soft keys or as a
 * toolbar with one button per provider. invalidate marks the bar as stale, and update creates it
 * if needed and refills its buttons. Pop-ups are filled in on_init_menu_popup as they open, and
 * on_command passes a choice to its owner control. ids_ and owners_ tie these steps together: they
 * grow in step, and a command is an index into both, with buttons first and the opened pop-up's
 * entries after them.
 */
#include <ui/menus/MenuManagerImplPocket.h>

#include <base/gfx/ScreenDC.h>
#include <base/io/Log.h>

#include <ui/core/Control.h>
#include <ui/menus/MenuHost.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuProvider.h>
#include <ui/menus/MenuRegistry.h>

#include <platform/commctrl.h>
#include <platform/gdi.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kSmallImageBitmap = 115;  // 16-pixel images
constexpr int kLargeImageBitmap = 125;  // 32-pixel images, for 192-dpi screens
constexpr BYTE kPopupStyle = TBSTYLE_DROPDOWN | TBSTYLE_NO_DROPDOWN_ARROW;

// Toolbar buttons show no mnemonic marks.
std::u16string without_ampersands(std::u16string text) {
  text.erase(std::remove(text.begin(), text.end(), u'&'), text.end());
  return text;
}

}  // namespace

// The pools are static and so shared by the managers of a mode. Five ids per mode means at most
// five managers can hold one at a time; a returned id goes to the back and is handed out next.
std::vector<UINT>& MenuManagerImplPocket::id_pool(bool soft_key_mode) {
  // Each id names a menu-bar resource of the module (framework/ui/res).
  static std::vector<UINT> soft_keys{1117, 1118, 1119, 1120, 1121};
  static std::vector<UINT> toolbar{117, 118, 119, 120, 121};
  return soft_key_mode ? soft_keys : toolbar;
}

MenuManagerImplPocket::MenuManagerImplPocket(bool soft_key_mode) : soft_key_mode_(soft_key_mode) {}

MenuManagerImplPocket::~MenuManagerImplPocket() {
  // The bar goes before its id returns to the pool, so a new manager cannot take an id whose bar
  // still exists.
  if (bar_info_.hwndMB) DestroyWindow(bar_info_.hwndMB);
  if (bar_info_.nToolBarId != 0) {
    id_pool(soft_key_mode_).push_back(bar_info_.nToolBarId);
    get_log().write_text(u"~MenuManagerImplPocket() returning id").write_long(bar_info_.nToolBarId).write_text(u"\n");
  }
}

void MenuManagerImplPocket::build(MenuHost& form) {
  const HWND window = form.get_window();
  // An existing bar is kept, and a form that is not visible yet gets none. Callers must check
  // hwndMB afterwards.
  if (bar_info_.hwndMB || !IsWindowVisible(window)) return;
  // The id stays with this manager until it is destroyed, also when the bar cannot be made:
  // a retry uses it again, so failures never drain the pool.
  UINT id = bar_info_.nToolBarId;
  // The id was read before bar_info_ is reset below, which would otherwise lose it. Zero means
  // that none has been taken yet.
  if (id == 0) {
    std::vector<UINT>& pool = id_pool(soft_key_mode_);
    if (pool.empty()) fatal_error(u"ControlMenuMainImpl", u"Add more tolbar ids to the resource file! :)");
    id = pool.back();
    pool.pop_back();
  }
  bar_info_ = SHMENUBARINFO{};
  bar_info_.cbSize = 36;
  bar_info_.hwndParent = window;
  bar_info_.nToolBarId = id;
  bar_info_.hInstRes = form.menu_module();
  get_log().write_text(u"MenuManagerImplPocket::build() creating ").write_long(id).write_text(u"\n");
  if (!SHCreateMenuBar(&bar_info_)) {
    bar_info_.hwndMB = nullptr;
    get_log().write_narrow("ERROR: SHCreateMenuBar failed\n");
    return;  // tried again at the next marked update
  }
  if (soft_key_mode_) {
    get_log().write_text(u"MenuManagerImplPocket::build() creating softbuttons\n");
  } else {
    load_images(bar_info_.hInstRes);
  }
}

void MenuManagerImplPocket::load_images(HINSTANCE module) {
  get_log().write_text(u"MenuManagerImplPocket::build() loading bitmaps\n");
  const ScreenDC screen;
  const int dpi = GetDeviceCaps(screen.dc(), LOGPIXELSX);
  HBITMAP bitmap = nullptr;
  int bitmap_id = 0;
  int image_size = 0;
  if (dpi == 192) {
    bitmap_id = kLargeImageBitmap;
    image_size = 32;
    bitmap = LoadBitmapW(module, MAKEINTRESOURCE(bitmap_id));
  }
  // Covers 96 dpi, other densities such as 128, and a 192-dpi screen whose large bitmap did not
  // load.
  if (dpi == 96 || bitmap == nullptr) {
    bitmap_id = kSmallImageBitmap;
    image_size = 16;
    bitmap = LoadBitmapW(module, MAKEINTRESOURCE(bitmap_id));
    if (bitmap == nullptr) get_log().write_narrow("ERROR: LoadBitmap failed\n");
  }
  BITMAP shape{};
  if (bitmap != nullptr && GetObjectW(bitmap, sizeof shape, &shape) != 0) {
    // The image count comes from the strip's width: 160 pixels at size 16 give 10 images. The
    // bitmap is loaded only to measure it, since the bar is given the resource id, so the handle
    // can be deleted below.
    image_count_ = shape.bmWidth / image_size;
    image_base_ = CommandBar_AddBitmap(bar_info_.hwndMB, module, bitmap_id, image_count_, image_size, image_size);
  } else {
    get_log().write_narrow("ERROR: Toolbar image failed to load\n");
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  clear_bar();
}

void MenuManagerImplPocket::clear_bar() {
  // Deleting position 0 moves the rest down, so the index stays 0. A refused deletion ends the
  // loop.
  const LRESULT count = SendMessageW(bar_info_.hwndMB, TB_BUTTONCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (!SendMessageW(bar_info_.hwndMB, TB_DELETEBUTTON, 0, 0)) break;
  }
  // Blank slots below kFirstCommand let a command index the lists directly: the first button added
  // gets command 100, the next 101.
  ids_.assign(kFirstCommand, std::u16string());
  owners_.assign(kFirstCommand, nullptr);
  button_id_count_ = kFirstCommand;
}

void MenuManagerImplPocket::add_button(const MenuItem& item, bool popup, bool last) {
  const int32_t image_index = item.wince_bug_resource_id;
  get_log()
      .write_text(u"wince_bug_resource_id=")
      .write_long(image_index)
      .write_text(u" text=")
      .write_string(item.text)
      .write_text(u" id=")
      .write_string(item.id)
      .write_text(u"\n");
  int image = I_IMAGENONE;
  // A negative index, a base of -1 or an index past the strip leaves the button without an image.
  // With base 15 and 10 images, index 2 selects image 17 and index 10 is refused.
  if (image_index >= 0 && image_base_ != -1) {
    const std::string index = std::to_string(image_index);
    if (image_index < image_count_) {
      image = image_base_ + image_index;
      get_log().write_narrow(("Using bitmap with wince_bug_resource_id=" + index + "\n").c_str());
    } else {
      get_log().write_narrow(("ERROR: invalid toolbar image requested. wince_bug_resource_id=" + index + "\n").c_str());
    }
  }
  // button.iString points into this string, so it must live until the insert message has been
  // sent.
  const std::u16string text = without_ampersands(item.text);
  // Taken before the push, so the command equals the index of the slot added next.
  const int command = static_cast<int>(ids_.size());
  ids_.push_back(item.id);
  owners_.push_back(item.owner);

  TBBUTTON button{};
  button.iBitmap = image;
  button.idCommand = command;
  button.fsState = item.enabled ? TBSTATE_ENABLED : 0;
  button.fsStyle = text.empty() ? 0 : TBSTYLE_AUTOSIZE;
  button.iString = text.empty() ? 0 : reinterpret_cast<INT_PTR>(text.c_str());
  HMENU menu = nullptr;
  if (popup) {
    button.fsStyle |= kPopupStyle;
    // The pop-up starts empty; on_init_menu_popup fills it when it opens.
    menu = CreatePopupMenu();
    button.dwData = reinterpret_cast<DWORD_PTR>(menu);
  }
  // The bar owns the pop-up of a button it took and destroys it with the button.
  if (!SendMessageW(bar_info_.hwndMB, TB_INSERTBUTTON, insert_index_++, reinterpret_cast<LPARAM>(&button)) && menu) {
    DestroyMenu(menu);
  }
  // A separator uses up an insert position but no command. If the first of two buttons has one,
  // the buttons sit at positions 0 and 2 yet have commands 100 and 101.
  if (item.separator_after && !last) {
    TBBUTTON separator{};
    separator.iBitmap = I_IMAGENONE;
    separator.fsStyle = TBSTYLE_SEP;
    SendMessageW(bar_info_.hwndMB, TB_INSERTBUTTON, insert_index_++, reinterpret_cast<LPARAM>(&separator));
  }
}

void MenuManagerImplPocket::invalidate(MenuHost&) { marked_ = true; }

void MenuManagerImplPocket::update(MenuHost& form) {
  if (!marked_) return;
  // The mark is used up even if no bar results, so another attempt needs invalidate or
  // set_visible(true) first.
  marked_ = false;
  build(form);
  if (!bar_info_.hwndMB) return;
  clear_bar();
  insert_index_ = 0;
  MenuRegistry& registry = form.menu_registry();
  if (soft_key_mode_) {
    MenuItem left(u"#FakeId#", u""), right(u"#FakeId#", u"");
    registry.build_left_menu(left);
    registry.build_right_menu(right);
    // Left is command 100, right 101; neither counts as the last button.
    add_button(left, !left.children.empty(), false);
    add_button(right, !right.children.empty(), false);
  } else {
    // Buttons follow provider order, which lets on_init_menu_popup turn a command back into a
    // provider index.
    const std::vector<MenuProvider*> providers = registry.providers();
    for (size_t i = 0; i < providers.size(); ++i) {
      MenuItem entry;
      providers[i]->describe(entry);
      add_button(entry, providers[i]->has_children(), i + 1 == providers.size());
    }
  }
  // Marks where button entries end. Slots from here on belong to the pop-up opened last.
  button_id_count_ = static_cast<int32_t>(ids_.size());
}

void MenuManagerImplPocket::on_init_menu_popup(MenuHost& form, HMENU menu, LPARAM lparam) {
  // The low word is taken as the command of the button whose pop-up opens. Values outside the
  // button range, as for nested submenus, leave the menu untouched.
  const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(lparam) & 0xFFFF);
  if (n < kFirstCommand || n >= button_id_count_) return;
  // The entries of the previous opening go, with their submenus.
  ids_.resize(static_cast<size_t>(button_id_count_));
  // Cutting both lists back to the buttons means commands are reused: with two soft keys the size
  // is 102, so the first leaf of any opened pop-up is command 102.
  owners_.resize(static_cast<size_t>(button_id_count_));
  // A failed count returns -1, which skips the loop.
  for (int count = GetMenuItemCount(menu); count > 0; --count) {
    if (!DeleteMenu(menu, 0, MF_BYPOSITION)) break;
  }
  MenuRegistry& registry = form.menu_registry();
  MenuItem item(u"#FakeId#", u"");
  if (soft_key_mode_) {
    if (n == kFirstCommand) {
      registry.build_left_menu(item);
    } else {
      registry.build_right_menu(item);
    }
  } else {
    // The registry may have changed since the buttons were made: a provider that is gone has
    // no pop-up to fill.
    const size_t provider = static_cast<size_t>(n - kFirstCommand);
    if (provider >= registry.providers().size()) return;
    item = MenuItem();
    registry.providers()[provider]->describe(item);
    registry.fill_popup(item);
  }
  append_menu_items(item, menu, ids_, &owners_);
}

void MenuManagerImplPocket::on_command(MenuHost&, WPARAM wparam, LPARAM) {
  // The upper bound is the current list size, so both buttons and entries of the last opened
  // pop-up pass. Blank slots and entries without an owner are ignored.
  if (wparam < static_cast<WPARAM>(kFirstCommand) || wparam >= ids_.size()) return;
  Control* owner = owners_[wparam];
  if (owner == nullptr) return;
  // The handler may rebuild the lists.
  const std::u16string id = ids_[wparam];
  owner->on_command(id);
}

void MenuManagerImplPocket::on_hotkey(MenuHost&, WPARAM, LPARAM) {}

void MenuManagerImplPocket::set_visible(MenuHost&, bool shown) {
  get_log().write_text(u"@@@4_1 ").write_text(shown ? u"true" : u"false").write_text(u"\n");
  // Showing also marks the bar, so the next update refills it, or creates it if there is none yet.
  // Hiding keeps the window and its buttons.
  if (shown) {
    marked_ = true;
    get_log().write_text(u"@@@4_2\n");
  }
  if (bar_info_.hwndMB) {
    get_log().write_text(u"@@@4_3\n");
    get_log()
        .write_text(u"MenuManagerImplPocket::set_visible=")
        .write_text(shown ? u"true" : u"false")
        .write_text(u"\n");
    ShowWindow(bar_info_.hwndMB, shown ? SW_SHOW : SW_HIDE);
  }
}
