/*
 * Returns what shell_defaults::provide reports, giving it standard error as its stream.
 */
#include <platform/testing.h>

#include <iostream>

#include "device/shell_defaults.h"

namespace halvane_testing {

bool provide_shell_defaults() { return shell_defaults::provide(std::cerr); }

}  // namespace halvane_testing
