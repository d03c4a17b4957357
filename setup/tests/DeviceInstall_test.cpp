// Installing and removing the staged package with the `device` tool, in its own process,
// while this process has a window that hears the settings-change broadcasts.
#include <gtest/gtest.h>
#include <platform/testing.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TodayItemValues.h"

namespace {

using halvane_testing::MessageRecorder;
using halvane_testing::TempDevice;

// Runs the tool with the arguments; its exit code, or -1 when it did not end within the time-out.
int run_device_tool(const std::vector<std::string>& args, int timeout_ms = 30000) {
  std::vector<char*> argv;
  std::string tool = HALVANE_DEVICE_TOOL;
  argv.push_back(tool.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST(DeviceInstall, RegistersTheTodayItemAndRemovesItAgain) {
  TempDevice device;
  WNDCLASSW wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = u"TodayScreenStandIn";
  RegisterClassW(&wc);
  HWND today = CreateWindowExW(0, u"TodayScreenStandIn", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  MessageRecorder recorder(today);
  // The broadcasts come from the tool's process and arrive in this one's queue.
  auto broadcasts = [&] {
    halvane_testing::run_until_idle();
    size_t n = 0;
    for (auto& m : recorder.messages())
      if (m.message == WM_WININICHANGE && m.wparam == 0xF2 && m.lparam == 0) ++n;
    return n;
  };

  ASSERT_EQ(run_device_tool({"install", HALVANE_PACKAGE_DIR}), 0);
  EXPECT_EQ(machine_values(kTodayItem), kTodayItemValues);
  EXPECT_EQ(machine_values(u"Security\\AppInstall\\OMBRIX Halvane"),
            (std::vector<RegistryValue>{sz(u"InstallDir", u"\\Program Files\\Halvane")}));
  EXPECT_TRUE(device.exists("\\Windows\\setup.dll"));
  EXPECT_EQ(broadcasts(), 1u);

  ASSERT_EQ(run_device_tool({"uninstall"}), 0);
  EXPECT_EQ(machine_values(kTodayItem), std::nullopt);
  EXPECT_EQ(machine_values(u"Security\\AppInstall\\OMBRIX Halvane"), std::nullopt);
  EXPECT_FALSE(device.exists("\\Windows\\setup.dll"));
  EXPECT_TRUE(device.exists("\\Windows"));  // it was there before the package
  EXPECT_EQ(broadcasts(), 2u);

  // Someone removed the item by hand: uninstalling still succeeds and still tells the Today screen.
  ASSERT_EQ(run_device_tool({"install", HALVANE_PACKAGE_DIR}), 0);
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTodayItem.c_str()), ERROR_SUCCESS);
  ASSERT_EQ(run_device_tool({"uninstall"}), 0);
  EXPECT_EQ(machine_values(kTodayItem), std::nullopt);
  EXPECT_EQ(broadcasts(), 4u);

  EXPECT_EQ(run_device_tool({"uninstall"}), 1);  // nothing left to remove
  EXPECT_EQ(broadcasts(), 4u);
  DestroyWindow(today);
}

// A package's folders meet the device's without regard to case; uninstalling takes out what
// the installation made and leaves what was there before.
TEST(DeviceInstall, CopiesThePackageTreeAndTakesOutOnlyWhatItMade) {
  TempDevice device;
  namespace fs = std::filesystem;
  fs::path package = fs::path(device.root()).parent_path() / (fs::path(device.root()).filename().string() + "-pkg");
  fs::create_directories(package / "WINDOWS");
  fs::create_directories(package / "Program Files" / "Halvane" / "Skins");
  fs::copy_file(HALVANE_SETUP_DLL, package / "WINDOWS" / "setup.dll");
  std::ofstream(package / "Program Files" / "Halvane" / "Halvane.exe") << "program";
  fs::permissions(package / "Program Files" / "Halvane" / "Halvane.exe", fs::perms::owner_all);
  std::ofstream(package / "Program Files" / "Halvane" / "Skins" / "default.skin") << "skin";
  device.write_file("\\My Documents\\keep.txt", "mine");

  ASSERT_EQ(run_device_tool({"install", package.string()}), 0);
  EXPECT_FALSE(fs::exists(fs::path(device.root()) / "WINDOWS"));
  EXPECT_TRUE(device.exists("\\Windows\\setup.dll"));
  EXPECT_EQ(device.read_file("\\Program Files\\Halvane\\Skins\\default.skin"), "skin");
  struct stat st {};
  ASSERT_EQ(::stat(device.host_path("\\Program Files\\Halvane\\Halvane.exe").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(machine_values(kTodayItem), kTodayItemValues);

  // Installing again puts new files in place rather than writing into the old ones, which a
  // running program may have mapped.
  ASSERT_EQ(::stat(device.host_path("\\Windows\\setup.dll").c_str(), &st), 0);
  ino_t before = st.st_ino;
  ASSERT_EQ(run_device_tool({"install", package.string()}), 0);
  ASSERT_EQ(::stat(device.host_path("\\Windows\\setup.dll").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before);

  ASSERT_EQ(run_device_tool({"uninstall"}), 0);
  EXPECT_FALSE(device.exists("\\Program Files\\Halvane"));
  EXPECT_TRUE(device.exists("\\Program Files"));
  EXPECT_TRUE(device.exists("\\Windows"));
  EXPECT_FALSE(device.exists("\\Windows\\setup.dll"));
  EXPECT_EQ(device.read_file("\\My Documents\\keep.txt"), "mine");
  fs::remove_all(package);
}

}  // namespace
