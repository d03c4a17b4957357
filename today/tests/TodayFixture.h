// A device with the package's folder recorded as "InstallDir", and small helpers to write
// launch.ini and pictures into it.
#pragma once

#include <base/io/Registry.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace today_test {

constexpr char kFolder[] = "\\Program Files\\Halvane";
constexpr char16_t kFolder16[] = u"\\Program Files\\Halvane";

inline std::string conf_with(const std::string& extra) {
  return "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n" + extra;
}

inline void set_install_dir(const std::u16string& folder) {
  registry_write_string(u"HKEY_LOCAL_MACHINE\\Security\\AppInstall\\OMBRIX Halvane", u"InstallDir", folder);
}

// A launch.ini document with the given "Items" children and "Properties" attributes.
inline std::string launch_ini(const std::string& items, const std::string& properties = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Launch><Items>" + items + "</Items><Properties " + properties +
         "/></Launch>\n";
}

inline std::string applet(const std::string& type, const std::string& id) {
  return "<Item type=\"" + type + "\" id=\"" + id + "\"/>";
}

inline std::string file_item(const std::string& type, const std::string& path) {
  return "<Item type=\"" + type + "\" path=\"" + path + "\"/>";
}

// A 24-bit bottom-up BMP of one colour (0xRRGGBB).
inline std::string solid_bmp(int width, int height, uint32_t colour) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t image = static_cast<uint32_t>(stride * height);
  std::string b(54, '\0');
  auto put16 = [&b](size_t at, uint32_t v) { b[at] = char(v & 0xFF), b[at + 1] = char((v >> 8) & 0xFF); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  b[0] = 'B', b[1] = 'M';
  put32(2, 54 + image);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, 24);
  put32(34, image);
  for (int y = 0; y < height; ++y) {
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
      row[x * 3] = char(colour & 0xFF);
      row[x * 3 + 1] = char((colour >> 8) & 0xFF);
      row[x * 3 + 2] = char((colour >> 16) & 0xFF);
    }
    b += row;
  }
  return b;
}

class TodayFixture : public ::testing::Test {
 protected:
  explicit TodayFixture(const std::string& extra_conf = "") : dev_(conf_with(extra_conf)) {}

  void SetUp() override { set_install_dir(kFolder16); }

  std::string launch_path() const { return dev_.host_path(std::string(kFolder) + "\\launch.ini"); }

  // Writes launch.ini and gives it a last-write time `step` ticks of 100 ns after the previous
  // one, so that tests decide what counts as a change.
  void write_launch(const std::string& bytes, int64_t step_100ns = 10'000'000) {
    dev_.write_file(std::string(kFolder) + "\\launch.ini", bytes);
    stamp_ += std::chrono::nanoseconds(step_100ns * 100);
    std::filesystem::last_write_time(launch_path(), stamp_);
  }

  halvane_testing::TempDevice dev_;
  std::filesystem::file_time_type stamp_ = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
};

}  // namespace today_test
