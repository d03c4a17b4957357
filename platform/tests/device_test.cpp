/*
 * Checks that settings are read from device.conf, that an environment variable overrides them
 * after a reset, and that the kernel calls refuse invalid handles.
 */
#include <platform/kernel.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include "kernel/device.h"

TEST(Device, ConfAndEnvironmentOverride) {
  // The blanks around the last = are deliberate: dpi must read back as "131", with no leading
  // space.
  halvane_testing::TempDevice dev("platform=PocketPC\nscreen=240x320\n# comment\ndpi = 131\n");
  EXPECT_EQ(device::root(), dev.root());
  EXPECT_EQ(device::conf("dpi").value_or(""), "131");
  EXPECT_FALSE(device::conf("missing"));
  ::setenv("HALVANE_SCREEN", "480x640", 1);
  // After this reset HALVANE_SCREEN must win over the file, so screen changes from 240x320 to
  // 480x640.
  HalvaneResetDevice();
  EXPECT_EQ(device::conf("screen").value_or(""), "480x640");
  ::unsetenv("HALVANE_SCREEN");
}

// The platform is kept between questions; a reset with another device.conf is seen.
TEST(Device, PlatformFollowsAReset) {
  halvane_testing::TempDevice dev("platform=PocketPC\n");
  EXPECT_FALSE(device::smartphone());
  EXPECT_FALSE(device::smartphone());
  dev.write_file("\\device.conf", "platform=smartPhone\n");
  HalvaneResetDevice();
  EXPECT_TRUE(device::smartphone());
  dev.write_file("\\device.conf", "platform=PocketPC\n");
  HalvaneResetDevice();
  EXPECT_FALSE(device::smartphone());
}

TEST(Kernel, HandlesRejectStaleAndForeign) {
  // Cleared first, so an ERROR_INVALID_HANDLE read below can't be left over from an earlier call.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}
