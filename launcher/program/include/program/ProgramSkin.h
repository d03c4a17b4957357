// Whether a skin holds everything the program looks up on this screen.
#pragma once

#include <ui/skin/Properties.h>

#include <string>

// Empty when the program's forms can be built from `skin` for the device and work area it was
// loaded for; otherwise the report of the first skin fault that building them met (a record the
// skin lacks, two controls of one name), in words for the log. The forms are built unseen by a
// check of `properties` (Properties::check), with its language, as the code builds them on
// screen, the pop-ups their controls open later included: a skin that passes cannot end the
// program while its forms are built. The skin comes back in `skin`.
std::u16string program_skin_fault(Properties& properties, LoadedSkin& skin);
