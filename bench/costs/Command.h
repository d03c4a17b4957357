// Runs a program of the host to its end, as the measuring needs it: with extra environment
// entries, its standard output and error kept, and its peak RSS.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
  bool started = false;
  int exit_code = -1;  // -1 when it did not end by exiting
  long peak_rss_kib = 0;
  std::string output;  // standard output and error together
};

// Runs `argv` (the program found on PATH when it names no folder) with the environment of this
// process and `environment` ("NAME=VALUE", replacing this process's) on top, and waits for it.
CommandResult run_command(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
