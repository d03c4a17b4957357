#include <platform/testing.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "device/installer.h"

namespace {

namespace fs = std::filesystem;

std::string read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The installer writes each file beside its target first: that temporary name is a device
// path like any other, and a link left there does not carry the write out of the device.
TEST(Installer, TemporaryFileIsCheckedLikeAnyOtherPath) {
  halvane_testing::TempDevice dev;
  const std::string package = dev.root() + "-package";
  const std::string outside = "/tmp/halvane-installer-outside-" + std::to_string(::getpid());
  fs::create_directories(package + "/Windows");
  std::ofstream(package + "/Windows/Thing.dll") << "new";
  std::ofstream(package + "/Windows/Other.dll") << "other";
  std::ofstream(outside) << "precious";
  fs::create_symlink(outside, dev.root() + "/Windows/Thing.dll.installing");
  // A stale temporary file inside the device is simply replaced.
  std::ofstream(dev.root() + "/Windows/Other.dll.installing") << "stale";

  std::ostringstream messages;
  installer::install(package, messages);
  EXPECT_EQ(read_host(outside), "precious");
  EXPECT_FALSE(fs::is_symlink(dev.root() + "/Windows/Thing.dll"));
  EXPECT_EQ(read_host(dev.root() + "/Windows/Other.dll"), "other");
  EXPECT_FALSE(fs::exists(dev.root() + "/Windows/Other.dll.installing"));
  // Programs stay programs.
  std::ofstream(package + "/Windows/Tool.exe") << "#!";
  fs::permissions(package + "/Windows/Tool.exe", fs::perms::owner_exec, fs::perm_options::add);
  installer::install(package, messages);
  EXPECT_NE(fs::status(dev.root() + "/Windows/Tool.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
  std::error_code ec;
  fs::remove_all(package, ec);
  fs::remove(outside, ec);
}
