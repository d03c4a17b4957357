// The device's measurements: memory, the object store and the battery, as device.conf sets
// them, and those of a device of its kind where it does not.
#include <platform/kernel.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

namespace {

const std::string kBase = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n";

TEST(Measurements, FromDeviceConf) {
  halvane_testing::TempDevice dev(kBase +
                                  "memory_total=104857600\nmemory_free=66060288\n"
                                  "store_size=33554432\nstore_free=8388608\n"
                                  "battery_percent=42\nac_line=0\n");
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof(memory);
  GlobalMemoryStatus(&memory);
  EXPECT_EQ(memory.dwLength, sizeof(memory));
  EXPECT_EQ(memory.dwMemoryLoad, 37u);
  EXPECT_EQ(memory.dwTotalPhys, 104857600u);
  EXPECT_EQ(memory.dwAvailPhys, 66060288u);

  STORE_INFORMATION store{};
  ASSERT_TRUE(GetStoreInformation(&store));
  EXPECT_EQ(store.dwStoreSize, 33554432u);
  EXPECT_EQ(store.dwFreeSize, 8388608u);

  SYSTEM_POWER_STATUS_EX power{};
  ASSERT_TRUE(GetSystemPowerStatusEx(&power, FALSE));
  EXPECT_EQ(power.BatteryLifePercent, 42);
  EXPECT_EQ(power.ACLineStatus, AC_LINE_OFFLINE);
}

TEST(Measurements, OddValuesAreBounded) {
  const struct {
    const char* name;
    std::string conf;
    DWORD load;
    DWORD avail;
    DWORD store_free;
    int battery;
  } cases[] = {
      // More free than there is: all of it free.
      {"free above total", "memory_total=1000\nmemory_free=5000\nstore_size=10\nstore_free=99\n", 0, 1000, 10, 255},
      // Counts beyond a DWORD read as its largest value.
      {"beyond 32 bits", "memory_total=8589934592\nmemory_free=8589934592\nstore_size=8589934592\nstore_free=1\n", 0,
       0xFFFFFFFFu, 1, 255},
      {"unknown battery", "battery_percent=255\n", 0, 0, 0, 255},
      // A percentage the device cannot have is not believed.
      {"battery above 100", "battery_percent=180\n", 0, 0, 0, 255},
      {"malformed", "memory_total=12x\nmemory_free=-1\nbattery_percent=abc\n", 0, 0, 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    halvane_testing::TempDevice dev(kBase + c.conf + "ac_line=1\n");
    MEMORYSTATUS memory{};
    GlobalMemoryStatus(&memory);
    // Only the first two cases set the memory; the others get the device's typical memory.
    if (&c - cases < 2) {
      EXPECT_EQ(memory.dwMemoryLoad, c.load);
      EXPECT_EQ(memory.dwAvailPhys, c.avail);
    }
    EXPECT_LE(memory.dwMemoryLoad, 100u);
    EXPECT_LE(memory.dwAvailPhys, memory.dwTotalPhys);
    STORE_INFORMATION store{};
    ASSERT_TRUE(GetStoreInformation(&store));
    if (c.conf.find("store_size") != std::string::npos) {
      EXPECT_EQ(store.dwFreeSize, c.store_free);
    }
    EXPECT_LE(store.dwFreeSize, store.dwStoreSize);
    SYSTEM_POWER_STATUS_EX power{};
    ASSERT_TRUE(GetSystemPowerStatusEx(&power, TRUE));
    EXPECT_EQ(power.BatteryLifePercent, c.battery);
    EXPECT_EQ(power.ACLineStatus, AC_LINE_ONLINE);
  }
}

// Without measurements in device.conf the device reads as one of its kind, whatever the host
// has; a device.conf that sets one measurement leaves the others typical.
TEST(Measurements, LikeADeviceOfItsKindWithoutDeviceConf) {
  constexpr DWORD MB = 1024 * 1024;
  const struct {
    const char* name;
    std::string conf;
    DWORD memory_total, memory_free, memory_load, store_size, store_free;
    int battery;
    BYTE ac_line;
  } cases[] = {
      {"Pocket PC", kBase, 64 * MB, 23 * MB, 64, 32 * MB, 19 * MB, 82, AC_LINE_OFFLINE},
      {"no platform named", "screen=240x320\n", 64 * MB, 23 * MB, 64, 32 * MB, 19 * MB, 82, AC_LINE_OFFLINE},
      {"Smartphone", "platform=SmartPhone\nscreen=176x220\n", 32 * MB, 11 * MB, 65, 12 * MB, 7 * MB, 64,
       AC_LINE_OFFLINE},
      {"memory set", kBase + "memory_total=1000\nmemory_free=250\n", 1000, 250, 75, 32 * MB, 19 * MB, 82,
       AC_LINE_OFFLINE},
      // One of a pair is not a measurement.
      {"half a pair", kBase + "memory_total=1000\nstore_free=5\n", 64 * MB, 23 * MB, 64, 32 * MB, 19 * MB, 82,
       AC_LINE_OFFLINE},
      {"on the mains", kBase + "ac_line=1\n", 64 * MB, 23 * MB, 64, 32 * MB, 19 * MB, 255, AC_LINE_ONLINE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    halvane_testing::TempDevice dev(c.conf);
    MEMORYSTATUS memory{};
    GlobalMemoryStatus(&memory);
    EXPECT_EQ(memory.dwTotalPhys, c.memory_total);
    EXPECT_EQ(memory.dwAvailPhys, c.memory_free);
    EXPECT_EQ(memory.dwMemoryLoad, c.memory_load);
    EXPECT_LE(memory.dwMemoryLoad, 100u);
    EXPECT_GT(memory.dwTotalPhys, 0u);
    EXPECT_LE(memory.dwAvailPhys, memory.dwTotalPhys);
    STORE_INFORMATION store{};
    ASSERT_TRUE(GetStoreInformation(&store));
    EXPECT_EQ(store.dwStoreSize, c.store_size);
    EXPECT_EQ(store.dwFreeSize, c.store_free);
    EXPECT_GT(store.dwStoreSize, 0u);
    EXPECT_LE(store.dwFreeSize, store.dwStoreSize);
    SYSTEM_POWER_STATUS_EX power{};
    ASSERT_TRUE(GetSystemPowerStatusEx(&power, FALSE));
    EXPECT_EQ(power.BatteryLifePercent, c.battery);
    EXPECT_EQ(power.ACLineStatus, c.ac_line);
    EXPECT_TRUE(power.BatteryLifePercent <= 100 || power.BatteryLifePercent == BATTERY_PERCENTAGE_UNKNOWN);
  }
  EXPECT_FALSE(GetStoreInformation(nullptr));
  EXPECT_FALSE(GetSystemPowerStatusEx(nullptr, FALSE));
}

}  // namespace
