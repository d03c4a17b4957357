// Copying host files into the device.
#pragma once

#include <string>

namespace device_files {

// Copies the regular file `from` to a new file at `to`, with `from`'s mode. `to` is never
// written through: whatever was there (a stale copy, a link, a second name of another file) is
// removed first. False when any step fails.
bool copy_file_new(const std::string& from, const std::string& to);

}  // namespace device_files
