// Reading stored entries of a ZIP archive as input streams.
#pragma once

#include <base/io/Stream.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Opens an archive, checks its central directory once, and then reads one entry at
// a time: after `next_entry` or `find_entry` the stream operations work inside that
// entry. Only stored (uncompressed, unencrypted) entries are offered, up to the first
// that is not. Where the directory is missing or damaged (an archive cut short, or one of
// local headers alone), the local headers are walked from the start instead, each entry's
// data taken to end where the next header begins: the walk offers every entry up to the
// first whose header is cut or that cannot be read as stored data, and the last entry of a
// cut archive reads short.
class ZipReader : public InputStream, public OutputStream {
 public:
  explicit ZipReader(const std::u16string& path);
  explicit ZipReader(std::unique_ptr<InputStream> archive);
  ~ZipReader() override;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // status(): the archive file's own when it cannot be read, else the rule the archive broke
  // when it offers no entries for that reason (the directory's, when the walk of the local
  // headers found none either); ok otherwise.

  // Makes the next stored entry current and returns its name; empty after the last.
  std::u16string next_entry();
  // Makes the first entry whose name is `paths_equal` to `name` current.
  bool find_entry(const std::u16string& name);

  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void* buffer, int32_t count) override;
  int32_t skip(int32_t count) override;
  int32_t size() override;
  // Positions outside the entry are refused.
  bool seek(int32_t position) override;
  int32_t position() override;
  // Where the current entry's data begins within the archive.
  virtual int32_t entry_offset();

  // How many central directories readers of this process have read: every reader reads its
  // archive's once, when it opens. Tests and benchmarks count with it.
  static uint64_t directory_reads();

 private:
  struct Entry {
    std::u16string name;
    int32_t data_start;
    int32_t size;
  };

  void open();
  // Lists the entries from the central directory; the rule it broke, or null.
  const char16_t* read_directory();
  // Lists the entries from the local headers, from the archive's start.
  void walk_local_headers();
  void select(const Entry& entry);

  std::unique_ptr<InputStream> archive_;
  std::vector<Entry> entries_;
  // Each entry by normalize_path of its name (the first of a name), made at the first find_entry:
  // a skin looks up each of its pictures in turn.
  std::unordered_map<std::u16string, size_t> entry_index_;
  bool indexed_ = false;
  size_t next_ = 0;  // the entry `next_entry` gives next
  int32_t data_start_ = 0;
  int32_t size_ = 0;
  int32_t position_ = 0;
};
