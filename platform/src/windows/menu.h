// Inside the menus: the pop-up loop for other parts of the stand-in (the command bar opens a
// button's pop-up through it).
#pragma once

#include <platform/user.h>

namespace user {

// TrackPopupMenuEx with the low word of the root's WM_INITMENUPOPUP lParam given: the command
// bar passes the button's command there, as the device does. `params` may be null.
BOOL track_popup_menu(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params,
                      WORD root_init_position);

// The screen rectangle of an item of a menu that this thread shows now; false when the menu is
// not shown or has no such item.
bool shown_menu_item_rect(HMENU menu, int position, RECT* rect);

}  // namespace user
