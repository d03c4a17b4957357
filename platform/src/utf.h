// UTF-16 <-> UTF-8 for host file names and host text; invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace utf {

std::string to_utf8(std::u16string_view text);
std::u16string from_utf8(std::string_view text);
// Length of a zero-terminated wide string.
size_t length(const char16_t* text);

}  // namespace utf
