/*
 * Sets up a throwaway device in a temporary folder and supplies the command lines and environments
 * for running programs on it. make() writes the configuration, runs the install through the device
 * tool, then prunes the skins, which has to come last to cover what the install put there. The
 * path in root_ ties the parts together: environment() passes it on as HALVANE_DEVICE and the
 * destructor deletes it.
 */
#include "BenchDevice.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::string BenchScreen::name() const {
  return std::string(platform) + "_" + std::to_string(width) + "x" + std::to_string(height) + "_" +
         std::to_string(dpi) + "dpi";
}

std::unique_ptr<BenchDevice> BenchDevice::make(const BenchTools& tools, const BenchScreen& screen,
                                               const std::string& skin, std::string& error) {
  const char* temp = std::getenv("TMPDIR");
  std::string root = std::string(temp && *temp ? temp : "/tmp") + "/costs-device-XXXXXX";
  if (!mkdtemp(root.data())) {
    error = "cannot make a device folder in " + fs::path(root).parent_path().string();
    return nullptr;
  }
  // Takes ownership as soon as the folder exists, so each early return below also removes the
  // folder through the destructor.
  std::unique_ptr<BenchDevice> device(new BenchDevice(tools, root));
  std::ofstream conf(root + "/device.conf");
  conf << "platform=" << screen.platform << "\nscreen=" << screen.width << "x" << screen.height
       << "\ndpi=" << screen.dpi << "\nbpp=16\nos_major=4\n";
  // The stream stays open during the install, so the text must be flushed for the tool to find it
  // in the file; the flush also brings out a write error.
  if (!conf.flush()) {
    error = "cannot write " + root + "/device.conf";
    return nullptr;
  }
  const CommandResult install = device->device_tool({"install", tools.package});
  // exit_code stays -1 when the tool could not be started, so that counts as a failed install too.
  if (install.exit_code != 0) {
    error = "device install " + tools.package + " failed: " + install.output;
    return nullptr;
  }
  const fs::path skins = root + "/Program Files/Halvane/skin";
  std::error_code ignored;
  if (skin == "dialogs") {
    fs::remove_all(skins, ignored);
  } else {
    // Files with another extension stay. A folder that cannot be opened gives the end iterator, so
    // the loop does nothing.
    for (fs::directory_iterator it(skins, ignored), end; !ignored && it != end; it.increment(ignored))
      if (it->path().extension() == ".skin" && it->path().stem() != skin) fs::remove(it->path(), ignored);
  }
  return device;
}

BenchDevice::~BenchDevice() {
  // The overload with an error code does not throw on a file system error, which would end the
  // process from a destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::vector<std::string> BenchDevice::environment() const {
  return {"HALVANE_DEVICE=" + root_, "HALVANE_DISPLAY=headless"};
}

CommandResult BenchDevice::device_tool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {tools_.device_tool};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_command(argv, environment());
}

std::vector<std::string> BenchDevice::program() const { return {root_ + "/Program Files/Halvane/Halvane.exe"}; }

std::vector<std::string> BenchDevice::program_environment(const std::string& end) const {
  std::vector<std::string> env = environment();
  env.push_back("HALVANE_EXIT_AT_FIRST_FRAME=" + end);
  // The program's path as seen on the device, with backslashes and without root_; program() gives
  // the host's path to the same file.
  env.push_back("HALVANE_MODULE_PATH=\\Program Files\\Halvane\\Halvane.exe");
  return env;
}

// Only builds the command line, which does not name the device: run it with environment().
std::vector<std::string> BenchDevice::today(const std::vector<std::string>& steps) const {
  std::vector<std::string> argv = {tools_.device_tool, "today", "--first-frame"};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return argv;
}
