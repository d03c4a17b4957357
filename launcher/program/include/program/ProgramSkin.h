// Whether a skin holds everything the program looks up on this screen.
#pragma once

#include <ui/skin/PropertiesImpl.h>

#include <string>

// Empty when the skin is valid and, for the device and work area it was loaded for, has a
// variant of every form and template the program builds, every control the program's code
// creates in them, and every form and kind those controls name for their parts. Otherwise the
// first thing missing, in words for the log. A skin that passes cannot end the program through
// a missing record when the program's forms are built from it.
std::u16string program_skin_fault(PropertiesImpl& skin);
