/*
 * Gives a test a device of its own: a fresh host folder with its directories and a device.conf,
 * named by HALVANE_DEVICE while the object lives. The destructor ends the device's programs, puts
 * the variable back and removes the folder. The variable belongs to the whole process, so nested
 * devices must go in reverse order.
 */
#include <platform/testing.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kernel/device_processes.h"

namespace halvane_testing {
namespace fs = std::filesystem;

TempDevice::TempDevice(const std::string& conf) {
  if (const char* old = std::getenv("HALVANE_DEVICE")) {
    // Copied, because a later setenv may invalidate what getenv returned.
    previous_ = old;
    had_previous_ = true;
  }
  std::string tmpl = (fs::temp_directory_path() / "halvane-device-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  for (const char* dir :
       {"Windows", "Windows/Start Menu/Programs", "Windows/StartUp", "Program Files", "My Documents", "temp"})
    fs::create_directories(fs::path(root_) / dir);
  std::ofstream(fs::path(root_) / "device.conf") << conf;
  ::setenv("HALVANE_DEVICE", root_.c_str(), 1);
  HalvaneResetDevice();
}

TempDevice::~TempDevice() {
  // Whatever still runs on the device (a program an item started, say) ends before its folder
  // goes: nothing a test caused outlives it.
  for (const std::string& ended : device_processes::end_all(root_, device_processes::Which::all, 10000))
    std::fprintf(stderr, "TempDevice: ended %s, still running on the device %s\n", ended.c_str(), root_.c_str());
  if (had_previous_)
    ::setenv("HALVANE_DEVICE", previous_.c_str(), 1);
  else
    ::unsetenv("HALVANE_DEVICE");
  HalvaneResetDevice();
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Both \Windows\a.txt and Windows/a.txt become root_ + "/Windows/a.txt".
std::string TempDevice::host_path(const std::string& device_path) const {
  std::string p = device_path;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/') p = "/" + p;
  return root_ + p;
}

void TempDevice::write_file(const std::string& device_path, const std::string& bytes) const {
  fs::path p = host_path(device_path);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, just like an empty one; exists() tells them apart.
std::string TempDevice::read_file(const std::string& device_path) const {
  std::ifstream in(host_path(device_path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool TempDevice::exists(const std::string& device_path) const { return fs::exists(host_path(device_path)); }

}  // namespace halvane_testing
