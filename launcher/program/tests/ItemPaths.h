// The path of each item of a launch.ini's text, in order: what end-to-end tests read back from
// the file the programs left.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> item_paths(const std::string& launch_ini) {
  std::vector<std::string> paths;
  for (size_t at = launch_ini.find("path=\""); at != std::string::npos; at = launch_ini.find("path=\"", at)) {
    at += 6;
    const size_t end = launch_ini.find('"', at);
    if (end == std::string::npos) break;
    paths.push_back(launch_ini.substr(at, end - at));
  }
  return paths;
}
