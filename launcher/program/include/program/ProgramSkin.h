// Whether a skin holds everything the program looks up on this screen.
#pragma once

#include <ui/skin/Properties.h>
#include <ui/skin/PropertiesImpl.h>

#include <memory>
#include <string>

// Empty when the program's forms can be built from `skin` for the device and work area it was
// loaded for; otherwise the first record they look up and it lacks, in words for the log. Each
// form is built under a probe with the language of `properties`, whose own skin and live forms
// stay as they are: what the forms' code creates is what is checked, so a skin that passes
// cannot end the program through a missing record. The skin comes back in `skin`.
std::u16string program_skin_fault(Properties& properties, std::unique_ptr<PropertiesImpl>& skin);
