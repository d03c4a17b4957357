// The skin source format to binary skins and back.
#pragma once

#include "SkinModel.h"
#include "SourceError.h"

#include <functional>
#include <string>

namespace skinc {

// The tools' one error type, by the name the skin compiler's users (fuzzers, skin tests) know.
using tools::SourceError;

// Finds a file that a source includes: `name` as the file `from` wrote it ("" when `from` is a
// text given as such). Sets the included file's `path`, by which errors and its own includes
// name it, and its `text`; false when there is no such file.
using IncludeReader =
    std::function<bool(const std::string& from, const std::string& name, std::string& path, std::string& text)>;

// Parses a source text (UTF-8); throws tools::SourceError. Its includes are read through `include`;
// without one an include is refused.
Skin parse_source(const std::string& text, const IncludeReader& include = {});
// Parses the source file at `path`; an include names a file relative to the folder of the file
// that includes it. Throws tools::SourceError.
Skin parse_file(const std::string& path);
// Lays the skin out in the binary format; throws tools::SourceError for what the format cannot hold.
std::string compile(const Skin& skin);
// Reads a binary skin back; throws tools::SourceError (line 0) when it is no skin this tool can read.
Skin read_binary(const std::string& bytes);
// Writes the source text that compiles to the same bytes.
std::string print_source(const Skin& skin);

// Name order of the format: code units compared as unsigned values, a prefix first.
inline bool name_less(const std::u16string& a, const std::u16string& b) { return a < b; }

}  // namespace skinc
