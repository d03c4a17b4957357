// What a device holds when it comes to its user, beyond the system's programs: the Start menu's
// shortcuts to those programs, a few pictures in \My Documents, a storage card with some files
// and the backlight's settings.
#pragma once

#include <ostream>

namespace device_contents {

// Puts the device's own contents in place once per device (a note under .platform says they
// were), so that what its user later deletes or changes stays so; each file or registry value
// is made only where the device has none. Run after shell_defaults::provide, whose programs the
// shortcuts start. False when something could not be put in place.
bool provide(std::ostream& messages);

}  // namespace device_contents
