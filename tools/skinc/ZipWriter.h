// A ZIP archive of stored (uncompressed) entries, as the skin loader reads them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace skinc {

// Entries are (name, bytes) in archive order; names use '/' between folders.
std::string build_stored_zip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace skinc
