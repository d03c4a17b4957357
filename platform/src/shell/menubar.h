// Inside the shell: menu bars (menubar.cpp) and the task bar with the title-bar OK button
// (tray.cpp), as the window system and the cross-process layer need to know them.
#pragma once

#include <platform/user.h>

#include <string>
#include <string_view>

namespace shell {

// The class of menu-bar windows.
inline constexpr char16_t kMenuBarClass[] = u"menu_bar";

// Whether a message to a window of this class carries a pointer to a structure (the toolbar
// messages that take a TBBUTTON, a TBBUTTONINFO or a RECT): such a message never crosses to
// another process.
bool carries_structure(std::u16string_view class_name, UINT message);

// Installs the key router of the window system (see user::set_key_router): soft keys and the
// back key of a top-level window that has a Smartphone menu bar go to the bar.
void install_key_router();

// The task bar of this process, made (or moved to the current screen) on demand; it lives on
// the thread that first asked for it.
HWND ensure_tray();
// For tests: the tray goes (with its record of title-bar OK buttons).
void destroy_tray();
// The title the tray shows, and its OK button's rectangle on the screen (empty when none).
std::u16string tray_title();
RECT tray_ok_rect();

}  // namespace shell
