/*
 * Forwards the public reset hook to the device module's own reset.
 */
#include <platform/testing.h>

#include "kernel/device.h"

void HalvaneResetDevice() { device::reset(); }
