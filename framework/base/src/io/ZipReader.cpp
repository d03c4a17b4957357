#include <base/io/ZipReader.h>

#include <base/core/Text.h>
#include <base/io/FileStream.h>
#include <base/io/Paths.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

// Record layouts, little-endian; offsets from each record's signature.
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr int64_t kLocalHeaderSize = 30;
constexpr int64_t kCentralHeaderSize = 46;
constexpr int64_t kEndRecordSize = 22;
constexpr int64_t kMaxCommentSize = 0xFFFF;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagSizesAfterData = 0x0008;
// As many entries as a central directory can list.
constexpr size_t kMaxEntries = 0xFFFF;
constexpr uint16_t kMethodStored = 0;

std::atomic<uint64_t> directories_read{0};

uint16_t u16_at(const std::string& bytes, int64_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32_at(const std::string& bytes, int64_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool read_at(InputStream& stream, int64_t offset, int64_t count, std::string& bytes) {
  bytes.assign(static_cast<size_t>(count), '\0');
  if (!stream.seek(static_cast<int32_t>(offset))) return false;
  int64_t done = 0;
  while (done < count) {
    const int32_t got = stream.read(bytes.data() + done, static_cast<int32_t>(count - done));
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// An entry's name, up to its first zero byte, from the ANSI code page; false for none.
bool entry_name(const std::string& raw, std::u16string& name) {
  const std::string narrow = raw.substr(0, raw.find('\0'));
  return !narrow.empty() && narrow_string_to_wide(narrow, name);
}

}  // namespace

ZipReader::ZipReader(const std::u16string& path) : archive_(std::make_unique<FileStream>(path, 0)) { open(); }

ZipReader::ZipReader(std::unique_ptr<InputStream> archive) : archive_(std::move(archive)) { open(); }

ZipReader::~ZipReader() = default;

void ZipReader::open() {
  if (!archive_) return add_error(Status(u"ZIP: no archive"));
  if (!archive_->status().ok()) return add_error(archive_->status());
  const char16_t* broken = read_directory();
  if (broken == nullptr) return;
  // An archive cut short (a copy interrupted) has lost its directory, and a stream of local
  // headers never had one: the entries are found from the start instead, so that every whole
  // one stays readable.
  walk_local_headers();
  if (entries_.empty()) add_error(Status(broken));
}

const char16_t* ZipReader::read_directory() {
  const int64_t archive_size = archive_->size();
  if (archive_size < kEndRecordSize) return u"ZIP: too short for an archive";

  // The end record sits in the last bytes, before a comment of at most 64 KB.
  const int64_t tail_start = std::max<int64_t>(0, archive_size - kEndRecordSize - kMaxCommentSize);
  std::string tail;
  if (!read_at(*archive_, tail_start, archive_size - tail_start, tail)) return u"ZIP: archive unreadable";
  int64_t end_at = -1;
  for (int64_t p = static_cast<int64_t>(tail.size()) - kEndRecordSize; p >= 0; --p) {
    if (u32_at(tail, p) == kEndRecordSignature &&
        p + kEndRecordSize + u16_at(tail, p + 20) <= static_cast<int64_t>(tail.size())) {
      end_at = p;
      break;
    }
  }
  if (end_at < 0) return u"ZIP: end of central directory not found";
  const int64_t end_offset = tail_start + end_at;
  const uint16_t disk = u16_at(tail, end_at + 4);
  const uint16_t directory_disk = u16_at(tail, end_at + 6);
  const uint16_t entries_here = u16_at(tail, end_at + 8);
  const int64_t entry_count = u16_at(tail, end_at + 10);
  const int64_t directory_size = u32_at(tail, end_at + 12);
  const int64_t directory_offset = u32_at(tail, end_at + 16);
  if (disk != 0 || directory_disk != 0 || entries_here != entry_count) return u"ZIP: archive spans several disks";
  if (directory_offset + directory_size > end_offset) return u"ZIP: central directory runs past the archive";
  if (entry_count * kCentralHeaderSize > directory_size) return u"ZIP: central directory too small for its entries";

  std::string directory;
  if (!read_at(*archive_, directory_offset, directory_size, directory)) return u"ZIP: archive unreadable";
  ++directories_read;

  std::vector<Entry> entries;
  bool ended = false;
  int64_t at = 0;
  for (int64_t i = 0; i < entry_count; ++i) {
    if (at + kCentralHeaderSize > directory_size) return u"ZIP: central directory entry truncated";
    if (u32_at(directory, at) != kCentralHeaderSignature) return u"ZIP: bad central directory signature";
    const uint16_t flags = u16_at(directory, at + 8);
    const uint16_t method = u16_at(directory, at + 10);
    const int64_t compressed_size = u32_at(directory, at + 20);
    const int64_t size = u32_at(directory, at + 24);
    const int64_t name_size = u16_at(directory, at + 28);
    const int64_t extra_size = u16_at(directory, at + 30);
    const int64_t comment_size = u16_at(directory, at + 32);
    const int64_t local_offset = u32_at(directory, at + 42);
    const int64_t record_size = kCentralHeaderSize + name_size + extra_size + comment_size;
    if (at + record_size > directory_size) return u"ZIP: central directory entry truncated";
    const std::string raw_name =
        directory.substr(static_cast<size_t>(at + kCentralHeaderSize), static_cast<size_t>(name_size));
    at += record_size;

    // Entry data lies between its local header and the central directory.
    if (local_offset + kLocalHeaderSize > directory_offset) return u"ZIP: local header runs past the archive";
    std::string local;
    if (!read_at(*archive_, local_offset, kLocalHeaderSize, local)) return u"ZIP: archive unreadable";
    if (u32_at(local, 0) != kLocalHeaderSignature) return u"ZIP: bad local header signature";
    const int64_t data_start = local_offset + kLocalHeaderSize + u16_at(local, 26) + u16_at(local, 28);
    if (data_start + compressed_size > directory_offset) return u"ZIP: entry runs past the archive";

    // Like a walk of the local headers, the list ends at the first entry that cannot be read as
    // stored data: the entries behind it stay out of reach, but are still checked above.
    if (ended) continue;
    std::u16string name;
    if (method != kMethodStored || (flags & kFlagEncrypted) || compressed_size != size || !entry_name(raw_name, name)) {
      ended = true;
      continue;
    }
    entries.push_back({std::move(name), static_cast<int32_t>(data_start), static_cast<int32_t>(size)});
  }
  entries_ = std::move(entries);
  entry_index_.clear();
  indexed_ = false;
  return nullptr;
}

void ZipReader::walk_local_headers() {
  const int64_t archive_size = archive_->size();
  std::vector<Entry> entries;
  std::string header;
  std::string raw_name;
  // Every header takes 30 bytes and more: the walk ends with the archive, or at the count a
  // directory could hold.
  int64_t offset = 0;
  while (entries.size() < kMaxEntries) {
    if (offset + kLocalHeaderSize > archive_size || !read_at(*archive_, offset, kLocalHeaderSize, header)) break;
    if (u32_at(header, 0) != kLocalHeaderSignature) break;
    const uint16_t flags = u16_at(header, 6);
    const uint16_t method = u16_at(header, 8);
    const int64_t compressed_size = u32_at(header, 18);
    const int64_t size = u32_at(header, 22);
    const int64_t name_size = u16_at(header, 26);
    const int64_t extra_size = u16_at(header, 28);
    if (!read_at(*archive_, offset + kLocalHeaderSize, name_size, raw_name)) break;
    const int64_t data_start = offset + kLocalHeaderSize + name_size + extra_size;
    if (data_start > archive_size) break;
    // A compressed entry ends the walk, and so does one whose sizes follow its data: where its
    // data ends, and so where the next header begins, is not known.
    if (method != kMethodStored || (flags & (kFlagEncrypted | kFlagSizesAfterData)) || compressed_size != size) break;
    // Positions within the archive are 32-bit; the data itself may be cut short.
    if (data_start + size > INT32_MAX) break;
    std::u16string name;
    if (!entry_name(raw_name, name)) break;
    entries.push_back({std::move(name), static_cast<int32_t>(data_start), static_cast<int32_t>(size)});
    offset = data_start + size;
  }
  entries_ = std::move(entries);
  entry_index_.clear();
  indexed_ = false;
}

void ZipReader::select(const Entry& entry) {
  data_start_ = entry.data_start;
  size_ = entry.size;
  position_ = 0;
}

std::u16string ZipReader::next_entry() {
  if (next_ >= entries_.size()) return {};
  const Entry& entry = entries_[next_++];
  select(entry);
  return entry.name;
}

bool ZipReader::find_entry(const std::u16string& name) {
  if (!indexed_) {
    entry_index_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) entry_index_.try_emplace(normalize_path(entries_[i].name), i);
    indexed_ = true;
  }
  const auto found = entry_index_.find(normalize_path(name));
  if (found == entry_index_.end()) {
    next_ = entries_.size();
    return false;
  }
  next_ = found->second + 1;
  select(entries_[found->second]);
  return true;
}

int32_t ZipReader::read(void* buffer, int32_t count) {
  const int32_t n = std::min(std::max(count, 0), size_ - position_);
  if (n <= 0 || !archive_->seek(data_start_ + position_)) return 0;
  const int32_t got = std::max(archive_->read(buffer, n), 0);
  position_ += got;
  return got;
}

int32_t ZipReader::write(const void*, int32_t) { return 0; }

int32_t ZipReader::skip(int32_t count) {
  const int32_t n = std::max(std::min(count, size_ - position_), 0);
  position_ += n;
  return n;
}

int32_t ZipReader::size() { return size_; }

bool ZipReader::seek(int32_t position) {
  if (position < 0 || position > size_) return false;
  position_ = position;
  return true;
}

int32_t ZipReader::position() { return position_; }

int32_t ZipReader::entry_offset() { return data_start_; }

uint64_t ZipReader::directory_reads() { return directories_read; }
