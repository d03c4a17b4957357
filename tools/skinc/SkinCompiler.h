// The skin source format to binary skins and back.
#pragma once

#include "SkinModel.h"

#include <string>

namespace skinc {

// Parses a source text (UTF-8); throws SourceError.
Skin parse_source(const std::string& text);
// Lays the skin out in the binary format; throws SourceError for what the format cannot hold.
std::string compile(const Skin& skin);
// Reads a binary skin back; throws SourceError (line 0) when it is no skin this tool can read.
Skin read_binary(const std::string& bytes);
// Writes the source text that compiles to the same bytes.
std::string print_source(const Skin& skin);

// Name order of the format: code units compared as unsigned values, a prefix first.
inline bool name_less(const std::u16string& a, const std::u16string& b) { return a < b; }

}  // namespace skinc
