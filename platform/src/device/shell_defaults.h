// What the device's own system brings that a fresh device root lacks: the control panel's
// library and host program and the programs that open documents and folders, in \Windows, and
// the file types a user opens.
#pragma once

#include <ostream>

namespace shell_defaults {

// Copies cplmain.cpl, ctlpnl.exe, the document programs (pword.exe, pdfview.exe, pimg.exe,
// wmplayer.exe, fexplore.exe) and the web browser (iexplore.exe) from beside the stand-in library into \Windows where
// the device has none, and registers each document type (HKEY_CLASSES_ROOT\.ext, its class with a name, "DefaultIcon"
// and "shell\open\command") whose extension key is missing. What the device already has is left alone. False when
// something could not be put in place.
bool provide(std::ostream& messages);

}  // namespace shell_defaults
