// A text file of key and value pairs, one pair per line, read whole into a map.
#pragma once

#include <base/core/Status.h>
#include <base/io/Stream.h>

#include <map>
#include <string>

// Format: a key token runs to the next white space. "//" starts a comment line. A token
// ending in "=" names the key without it and its value starts right behind the "=" (leading
// blanks kept); after any other token the value starts at the next non-white character, even
// on a later line. A value runs to the end of its line.
class KeyValueFile {
 public:
  KeyValueFile() = default;
  explicit KeyValueFile(const std::u16string& path);
  virtual ~KeyValueFile();

  // Files are read whole, and sound ones are far smaller: a larger one counts as unreadable.
  static constexpr int32_t kMaxFileSize = 4 * 1024 * 1024;

  // Reads the file and adds its entries (later keys replace earlier ones); false when the
  // file cannot be opened, is larger than max_file_size or cannot be read whole (it shrank
  // while it was read), and then nothing changes.
  bool parse(const std::u16string& path);
  // The same over an open stream, from its position to the end its size gives; `path` is
  // stored as the one read.
  bool parse(InputStream& stream, const std::u16string& path);
  // Why the last parse answered false.
  const Status& status() const { return status_; }
  std::u16string get(const std::u16string& key, const std::u16string& default_value) const;

  const std::map<std::u16string, std::u16string>& entries() const { return entries_; }
  const std::u16string& path() const { return path_; }

 private:
  std::map<std::u16string, std::u16string> entries_;
  std::u16string path_;
  Status status_;
};
