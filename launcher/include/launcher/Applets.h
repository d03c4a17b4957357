// The control panel's applets: the launcher's applet ids, the command lines that open them,
// and the operations that list, name and start them.
#pragma once

#include <platform/kernel.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct AppletRow {
  std::u16string_view id;
  // For the control-panel host: library, applet number and optionally the tab, comma separated.
  std::u16string_view argument;
};

// The settings applets, in the order the add-items form lists them.
inline constexpr std::array<AppletRow, 12> kAppletCatalogue{{
    {u"Owner Info", u"cplmain.cpl,2"},
    {u"Running Programs", u"cplmain.cpl,4,2"},
    {u"About", u"cplmain.cpl,5"},
    {u"Input", u"cplmain.cpl,8"},
    {u"Sound", u"cplmain.cpl,9"},
    {u"Remove Programs", u"cplmain.cpl,10"},
    {u"Menus", u"cplmain.cpl,11"},
    {u"Buttons", u"cplmain.cpl,12"},
    {u"Today", u"cplmain.cpl,13"},
    {u"Clock", u"cplmain.cpl,16"},
    {u"Connection", u"cplmain.cpl,19"},
    {u"Bluetooth", u"cplmain.cpl,23"},
}};

// The indicators; "RAM" and "ROM" share one page of the memory applet.
inline constexpr std::array<AppletRow, 5> kIndicatorAppletTable{{
    {u"RAM", u"cplmain.cpl,4,0"},
    {u"ROM", u"cplmain.cpl,4,0"},
    {u"Storage", u"cplmain.cpl,4,1"},
    {u"Battery", u"cplmain.cpl,3"},
    {u"Backlight", u"cplmain.cpl,0"},
}};

// The row of an id (exact comparison), settings first; null when neither table has it.
const AppletRow* find_applet(std::u16string_view id);

// LoadLibrary of the path with its macros expanded; null on failure.
HMODULE load_library(const std::u16string& path);
// The applet numbers 0 .. count - 1 that the control-panel library offers; empty when the
// library, its entry point or its initialisation fails.
std::vector<int> get_applet_indices();
// The same numbers into `out`; false, with `out` empty, when the library could not be asked
// (missing, no entry point, CPL_INIT refused). A library that offers no applet answers true.
bool get_applet_indices(std::vector<int>& out);
// The applet's display name from the library; the id when the library gives none; empty for
// an id in neither table.
std::u16string get_applet_name(const std::u16string& id);
// Opens the applet: 1 when it was started, 0 when the id is in neither table or the start
// failed.
int launch_applet(const std::u16string& id);
