/*
 * Turns a readable UTF-8 source into key and value pairs and lays these out as the bytes of a
 * device language file. parse_source cuts the text into lines, decodes each one and checks its key
 * and value as UTF-16. write_language then trusts the entries as they come and watches only the
 * total size. Each refusal is thrown through fail, so a caller gets a whole result or none.
 */
#include "LanguageCompiler.h"

#include <map>

namespace lngc {

namespace {

// The white space of the device's key/value reader: a key token ends at the first of these.
bool is_blank(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// Control characters other than the tab have no business in a text shown to the user, and a
// carriage return would end the line early on the device.
bool is_control(char16_t c) { return (c < 0x20 && c != u'\t') || c == 0x7F; }

[[noreturn]] void fail(int line, const std::string& message) { throw tools::SourceError{line, message, {}}; }

// One line of UTF-8 as UTF-16; refuses overlong forms, surrogates, values above U+10FFFF and
// cut sequences.
std::u16string decode_line(const std::string& bytes, int line) {
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    int length = 0;
    uint32_t value = 0;
    // The smallest value that needs this many bytes. C0 80 decodes to 0, which is below 0x80, so
    // it is refused as overlong.
    uint32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
      least = 0x10000;
    } else {
      fail(line, "invalid UTF-8");
    }
    // Tested before the continuation bytes are read, so the loop below stays inside the line.
    if (bytes.size() - i < static_cast<size_t>(length)) fail(line, "invalid UTF-8");
    for (int k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) fail(line, "invalid UTF-8");
      value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) fail(line, "invalid UTF-8");
    if (value >= 0x10000) {
      // Splits the value into a surrogate pair of ten bits each: U+1F600 leaves 0xF600, which
      // gives D83D and DE00.
      value -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (value >> 10));
      out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      out += static_cast<char16_t>(value);
    }
    i += static_cast<size_t>(length);
  }
  return out;
}

// A text of blanks alone comes back empty, since the first loop then runs up to `last`.
std::u16string trimmed(const std::u16string& text) {
  size_t first = 0, last = text.size();
  while (first < last && is_blank(text[first])) ++first;
  while (last > first && is_blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// For error messages only: each code unit outside ASCII becomes one '?', so a surrogate pair shows
// as two.
std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> parse_source(const std::string& text) {
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  std::map<std::u16string, int> first_line;
  if (text.size() > kMaxOutputBytes) fail(0, "the source is larger than a language file can be (4 MB)");
  // Skips a byte-order mark, which would otherwise become part of the first key.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string bytes = text.substr(start, end - start);
    // After a last line without a newline this lies past the end and stops the loop; a final
    // newline adds no empty line.
    start = end + 1;
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();

    const std::u16string whole = trimmed(decode_line(bytes, line));
    if (whole.empty() || whole.compare(0, 2, u"//") == 0) continue;
    // The first '=' splits the line, so "a = b = c" gives the key "a" and the value "b = c".
    const size_t equals = whole.find(u'=');
    if (equals == std::u16string::npos) fail(line, "expected key = value");
    const std::u16string key = trimmed(whole.substr(0, equals));
    const std::u16string value = trimmed(whole.substr(equals + 1));
    if (key.empty()) fail(line, "the line has no key");
    for (char16_t c : key) {
      if (is_blank(c)) fail(line, "the key \"" + narrow(key) + "\" holds a space");
      if (is_control(c)) fail(line, "the key holds a control character");
    }
    if (value.empty()) fail(line, "the key " + narrow(key) + " has no value");
    for (char16_t c : value) {
      if (is_control(c)) fail(line, "the value of " + narrow(key) + " holds a control character");
    }
    // emplace leaves an existing entry alone, so `at` still holds the line of the first use. Keys
    // compare by code unit: "Title" and "title" are two keys.
    const auto [at, added] = first_line.emplace(key, line);
    if (!added) fail(line, "duplicate key " + narrow(key) + " (first on line " + std::to_string(at->second) + ")");
    entries.emplace_back(key, value);
  }
  return entries;
}

std::string write_language(const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
  std::string out = "\xFF\xFE";
  auto put = [&out](const std::u16string& text) {
    for (char16_t c : text) {
      // Low byte first: U+20AC is written as AC 20.
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
  };
  for (const auto& [key, value] : entries) {
    put(key);
    put(u" ");
    put(value);
    put(u"\r\n");
    // Measured again here because ASCII text doubles in size as UTF-16. Testing after each entry
    // stops the growth at most one entry past the limit.
    if (out.size() > kMaxOutputBytes) fail(0, "the language file would be larger than the device reads (4 MB)");
  }
  return out;
}

}  // namespace lngc
