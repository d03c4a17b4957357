/*
 * Takes screenshots by running the device tool and waits until they show what a test needs. The
 * three shot functions build on each other: a single shot, one that has stopped changing, and one
 * that has settled and differs from an earlier picture. They report failure as an empty
 * ScreenShot, so callers check its width, and wait_until drives the repeated tries.
 */
#include <platform/testing.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace halvane_testing {

ScreenShot device_shot(const std::string& device_tool, const TempDevice& device) {
  const std::string path = device.root() + "/temp/shot.png";
  ScreenShot picture;
  // Without this, a tool run that wrote nothing could have the previous picture loaded as the new
  // one.
  std::filesystem::remove(path);
  if (run_program_pumping(device_tool, {"shot", path}) && load_png(path, &picture)) return picture;
  return ScreenShot{};
}

ScreenShot settled_device_shot(const std::string& device_tool, const TempDevice& device, int timeout_ms) {
  ScreenShot last = device_shot(device_tool, device), now;
  const bool calm = wait_until(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        now = device_shot(device_tool, device);
        // Two equal shots in a row count as settled. The width check is needed because two failed
        // shots are also equal.
        const bool still = now.width > 0 && now == last;
        last = now;
        return still;
      },
      timeout_ms);
  return calm ? now : ScreenShot{};
}

ScreenShot changed_device_shot(const std::string& device_tool, const TempDevice& device, const ScreenShot& before,
                               int timeout_ms) {
  ScreenShot now;
  const bool changed = wait_until(
      [&] {
        now = settled_device_shot(device_tool, device, timeout_ms);
        return now.width > 0 && now != before;
      },
      timeout_ms);
  return changed ? now : ScreenShot{};
}

// Walks down the left edge past two runs of equal colour and returns the row after them. With rows
// 0 to 19 in one colour and 20 to 21 in another, the result is 22. It stops at the picture's
// height if the runs reach that far.
int date_band(const ScreenShot& picture) {
  int y = 0;
  for (int run = 0; run < 2 && y < picture.height; ++run) {
    const uint32_t colour = picture.at(0, y);
    while (y < picture.height && picture.at(0, y) == colour) ++y;
  }
  return y;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // One last check, so a condition that came true during the final sleep still counts, and a
  // timeout of 0 tests once.
  return done();
}

std::string launch_journal(const TempDevice& device) {
  return device.exists("\\.platform\\launch.log") ? device.read_file("\\.platform\\launch.log") : "";
}

}  // namespace halvane_testing
