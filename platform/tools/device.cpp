// The emulated device's command line: installs packages and drives the device.
#include <cstring>
#include <iostream>
#include <string>

#include "installer.h"

namespace {

int usage() {
  std::cerr << "usage: device install DIR    copy a staged package into the device and register it\n"
               "       device uninstall      remove the installed package\n"
               "The device is the folder named by HALVANE_DEVICE.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "install" && argc == 3) return installer::install(argv[2], std::cerr);
  if (command == "uninstall" && argc == 2) return installer::uninstall(std::cerr);
  return usage();
}
