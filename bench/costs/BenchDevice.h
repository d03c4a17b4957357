// A fresh device in a temporary folder for one set of measurements: its screen, the package
// installed as the device's installer does it, one program skin; gone with the object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Command.h"

// Where the measuring finds the device tool and the staged package.
struct BenchTools {
  std::string device_tool;
  std::string package;
};

struct BenchScreen {
  const char* platform;  // "PocketPC" or "SmartPhone"
  int width, height, dpi;

  // "PocketPC_240x320_96dpi": one word, for the figures.
  std::string name() const;
};

class BenchDevice {
 public:
  // The device with the package installed and, of the program's skins under skin\, only `skin`
  // ("dialogs": none, so that the program shows the installation's own); null, with `error`
  // saying why, when it cannot be made.
  static std::unique_ptr<BenchDevice> make(const BenchTools& tools, const BenchScreen& screen, const std::string& skin,
                                           std::string& error);
  ~BenchDevice();
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  const std::string& root() const { return root_; }
  // Runs the device tool with the arguments on this device.
  CommandResult device_tool(const std::vector<std::string>& arguments) const;
  // The command line that starts Halvane.exe on this device, and the environment it needs
  // (`end`: HALVANE_EXIT_AT_FIRST_FRAME's value, "1" or "close").
  std::vector<std::string> program() const;
  std::vector<std::string> program_environment(const std::string& end) const;
  // The Today screen to its first frame, then the steps.
  std::vector<std::string> today(const std::vector<std::string>& steps = {}) const;
  std::vector<std::string> environment() const;

 private:
  BenchDevice(const BenchTools& tools, std::string root) : tools_(tools), root_(std::move(root)) {}

  BenchTools tools_;
  std::string root_;
};
