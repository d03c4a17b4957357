/*
 * Loads a text file of keys and values, one pair a line, into a map. Opening by path goes through
 * a FileStream and then the stream overload, which checks the size, reads the whole text and
 * splits it. Failures are left in the status, and lookups fall back to the caller's default.
 */
#include <base/io/KeyValueFile.h>

#include <base/core/Text.h>
#include <base/io/FileStream.h>

KeyValueFile::KeyValueFile(const std::u16string& path) : path_(path) { parse(path); }

KeyValueFile::~KeyValueFile() = default;

namespace {

bool is_line_end(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

bool KeyValueFile::parse(const std::u16string& path) {
  status_ = Status();
  FileStream stream(path, 0);
  if (!stream.status().ok()) return status_.fail(u"key=value file: cannot be opened");
  return parse(stream, path);
}

bool KeyValueFile::parse(InputStream& stream, const std::u16string& path) {
  status_ = Status();
  const int32_t start = stream.position();
  const int32_t size = stream.size();
  // The limit counts what lies between the stream's current position and its end, not the whole
  // stream.
  if (start < 0 || size < start || size - start > kMaxFileSize)
    return status_.fail(u"key=value file: larger than 4 MB");
  std::u16string text = read_wide_text(stream, kMaxFileSize);
  // A file that shrank after its size was taken reads short, and a short read gives no text:
  // that is no empty file.
  if (stream.position() != size) return status_.fail(u"key=value file: could not be read whole");

  const char16_t* p = text.data();
  const char16_t* end = p + text.size();
  std::u16string key;
  while (p != end) {
    p = skip_spaces(p, end);
    if (p == end) break;
    p = read_token(key, p, end);
    const char16_t* value = p;
    // A token starting with // empties the key, so the rest of its line is passed over and not
    // stored. A key token ending in = loses that sign and its value starts right there, leading
    // spaces included; after other keys the spaces are skipped.
    if (key.compare(0, 2, u"//") == 0) {
      key.clear();
    } else if (!key.empty() && key.back() == u'=') {
      key.pop_back();
    } else {
      value = skip_spaces(p, end);
    }
    const char16_t* line_end = value;
    while (line_end != end && !is_line_end(*line_end)) ++line_end;
    // A key met again takes the later value. An empty value is stored too, so get returns it and
    // not the default.
    if (!key.empty()) entries_[key] = std::u16string(value, line_end);
    p = line_end;
  }
  path_ = path;
  return true;
}

std::u16string KeyValueFile::get(const std::u16string& key, const std::u16string& default_value) const {
  auto found = entries_.find(key);
  return found == entries_.end() ? default_value : found->second;
}
