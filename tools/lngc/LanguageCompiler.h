// Language sources (readable UTF-8) to the device's language files (UTF-16LE with a byte-order
// mark, one "key value" pair per CRLF line, as the framework's key/value reader takes them).
#pragma once

#include "SourceError.h"

#include <string>
#include <utility>
#include <vector>

namespace lngc {

// Files are read whole by the device: a larger one would be refused there.
constexpr size_t kMaxOutputBytes = 4 * 1024 * 1024;

// The entries of a source, in source order, as UTF-16. Source lines are blank, comments (the
// first non-blank characters "//") or "key = value": the key runs to the '=' and holds no white
// space; the value is what follows, without the blanks around it, and is not empty (the device
// would read the next line as its value). Throws tools::SourceError.
std::vector<std::pair<std::u16string, std::u16string>> parse_source(const std::string& text);

// The language file of a source's entries. Throws tools::SourceError (line 0) when it would be larger
// than the device reads.
std::string write_language(const std::vector<std::pair<std::u16string, std::u16string>>& entries);

}  // namespace lngc
