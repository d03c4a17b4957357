// Loaded modules: what the resource readers and the process starter need to know of them.
#pragma once

#include <platform/kernel.h>

#include <optional>
#include <string>

namespace modules {

struct Info {
  std::u16string device_path;  // as GetModuleFileName reports it
  std::string host_path;       // the file behind it ("" for the process when it is not known)
  void* library = nullptr;     // dlopen handle; null for a data file
  bool data_file = false;      // loaded for its resources only: no code ran
};

// The module behind a handle (GetModuleHandle(NULL) included); empty for an unknown handle.
std::optional<Info> info(HMODULE module);
// The device path of the running program.
std::u16string process_path();
// Host folder of the stand-in library itself, where the stand-in's own modules sit too.
std::string platform_dir();
// Overrides process_path for tests ("" restores the default).
void set_test_module_path(const std::u16string& device_path);

}  // namespace modules
