// Screenshots as PNG files (tests and the device tool).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdi {

// Writes 0x00RRGGBB words, row by row, as an 8-bit RGB PNG; false when it cannot.
bool write_png(const std::string& host_path, int width, int height, const std::vector<uint32_t>& pixels);

}  // namespace gdi
