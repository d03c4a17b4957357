// The processes of a device, as the device tool's stop and the tests' temporary devices find
// and end them.
//
// A process belongs to the device at a root when the stand-in lists it there (the processes
// that have windows, under ".platform/processes") or when its environment names the root in
// HALVANE_DEVICE: every program the stand-in starts gets that, with its device path in
// HALVANE_MODULE_PATH, before it has made anything of its own. The environment is the one the
// process was started with, so a program still starting up is found too. Neither the caller nor
// any process it descends from ever counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device_processes {

struct Process {
  int32_t pid = 0;
  uint64_t start = 0;        // identifies it against a reused id (see process_identity.h)
  bool has_windows = false;  // listed under ".platform/processes"
};

enum class Which {
  // The device's programs: those with windows and those the stand-in started. A shell or a tool
  // that was merely given HALVANE_DEVICE is left alone.
  programs,
  // Everything that names the device (a temporary device of a test owns its folder).
  all,
};

// The live processes of the device at the host path `root`, in increasing id order.
std::vector<Process> find(const std::string& root, Which which);

bool alive(const Process& process);

// What a person knows the process by: its device path ("\Windows\ctlpnl.exe") when the stand-in
// started it, otherwise its host command line.
std::string name_of(int32_t pid);

// Waits until none of `processes` is alive or `timeout_ms` have passed; those still alive.
std::vector<Process> wait_for_end(const std::vector<Process>& processes, int timeout_ms);

// Ends every process of the device at once (SIGKILL), again for any started meanwhile, until
// none is left or `timeout_ms` have passed. Returns the ones it ended, named (name_of), in order.
std::vector<std::string> end_all(const std::string& root, Which which, int timeout_ms);

}  // namespace device_processes
