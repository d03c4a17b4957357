// A ZIP archive of stored (uncompressed) entries, as the skin loader reads them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace skinc {

// Entries are (name, bytes) in archive order; names use '/' between folders. Each name is
// written once: the loader takes the first entry of a name (letters compared without regard
// to case, as the device compares file names), so a later entry of the same name and bytes is
// left out, and one of the same name with other bytes is refused (tools::SourceError).
std::string build_stored_zip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace skinc
