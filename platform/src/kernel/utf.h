// UTF-16 <-> UTF-8 for host file names and host text; invalid sequences become U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace utf {

std::string to_utf8(std::u16string_view text);
// The same into `out`, replacing what it held and keeping its room for the next text.
void to_utf8(std::u16string_view text, std::string& out);
std::u16string from_utf8(std::string_view text);
// Decodes one UTF-8 sequence at text[i] and advances i past it; an invalid sequence gives
// U+FFFD, sets `invalid` and skips its lead byte with the continuation bytes that followed.
uint32_t decode_utf8(const unsigned char* text, size_t count, size_t& i, bool& invalid);
// Appends a code point as one or two UTF-16 units.
void append_code_point(std::u16string& out, uint32_t code_point);
// Length of a zero-terminated wide string.
size_t length(const char16_t* text);

}  // namespace utf
