/*
 * Forwards the public test entry point straight to device::reset.
 */
#include <platform/testing.h>

#include "device.h"

void HalvaneResetDevice() { device::reset(); }
