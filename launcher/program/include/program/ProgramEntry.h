// The body of the program's entry: one instance at a time, the long-lived objects built in a
// fixed order, the main form run until the user leaves, and the objects taken down in reverse.
#pragma once

#include <platform/kernel.h>

#include <string>

// Exit code of a start that found no skin it could show on this screen.
inline constexpr int kExitNoSkin = 2;

// A second start while an instance runs hands `command_line` to it and answers 0 at once,
// having built, read and written nothing. Otherwise the stored skin is checked for this
// screen before anything is built from it; when it fails, the installation's dialogs.skin is
// used instead (settings.ini keeps the user's choice). When that fails too, the user is told
// in a message box, nothing is written, and the answer is kExitNoSkin. 0 after a normal run.
int program_main(HINSTANCE module, const std::u16string& command_line);
