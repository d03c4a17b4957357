#include <platform/testing.h>

#include <fstream>
#include <string>

namespace halvane_testing {

namespace {

// A "Vm...:  N kB" line of /proc/self/status in bytes; -1 when there is none.
int64_t status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':') continue;
    return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return -1;
}

}  // namespace

MemoryPeak::MemoryPeak() {
  // Writing 5 makes the peak the resident memory of now.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  if (!clear) return;
  const int64_t resident = status_bytes("VmRSS");
  if (resident >= 0 && status_bytes("VmHWM") <= resident + (int64_t{1} << 20)) start_ = resident;
}

int64_t MemoryPeak::rise() const {
  if (start_ < 0) return -1;
  const int64_t peak = status_bytes("VmHWM");
  return peak < 0 ? -1 : peak > start_ ? peak - start_ : 0;
}

}  // namespace halvane_testing
