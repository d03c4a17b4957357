// The emulated device: where its root lives on the host and what device.conf says.
#pragma once

#include <optional>
#include <string>

namespace device {

// Host path of the device root, without a trailing '/'; created when missing.
std::string root();
// Host path of the stand-in's own state folder (".platform" under the root); created when missing.
std::string state_dir();
// A value of device.conf (or of its environment override); read lazily on first use.
std::optional<std::string> conf(const std::string& key);
int conf_int(const std::string& key, int fallback);
// The screen's density: device.conf's `dpi`, or for a device that gives none, 96 for every 240
// pixels of the screen's shorter side, so that a 480 x 640 screen draws its bars and menus at
// the scale its forms take.
int dpi();
// Whether device.conf's `platform` is "SmartPhone" (in any case); otherwise a Pocket PC.
bool smartphone();
// Whether the device has the two soft keys: a Smartphone, or a Pocket PC of a later system
// (`os_major` above 4).
bool has_soft_keys();

// Subsystems that cache device state register a reset, run when a test switches devices.
void on_reset(void (*reset)());
void reset();
// Changes with every reset: what was derived from the device under one value stays true under it.
unsigned generation();

}  // namespace device
