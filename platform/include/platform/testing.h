// Test support for the device stand-in. Never included by the system's own code.
#pragma once

#include <string>

namespace halvane_testing {

// A fresh device in a temporary folder for the life of the object: its root is
// HALVANE_DEVICE, with the standard folders and a device.conf of the given lines.
class TempDevice {
 public:
  explicit TempDevice(const std::string& conf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n");
  ~TempDevice();
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  // Host path of the device root, and of a device path under it ('\' separated).
  const std::string& root() const { return root_; }
  std::string host_path(const std::string& device_path) const;
  // Writes or reads a whole host file under the root.
  void write_file(const std::string& device_path, const std::string& bytes) const;
  std::string read_file(const std::string& device_path) const;
  bool exists(const std::string& device_path) const;

 private:
  std::string root_;
  std::string previous_;
  bool had_previous_ = false;
};

}  // namespace halvane_testing

// Drops every cached piece of device state so the next call sees the current HALVANE_DEVICE.
void HalvaneResetDevice();
