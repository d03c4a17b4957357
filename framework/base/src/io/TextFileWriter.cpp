/*
 * Writes UTF-16 text to a file, low byte first, and starts an empty file with the FF FE mark.
 */
#include <base/io/TextFileWriter.h>

#include <string>

TextFileWriter::TextFileWriter(const std::u16string& path, int mode)
    : stream_(std::make_unique<FileStream>(path, mode)) {
  // A file that already has content gets no second mark.
  if (stream_->status().ok() && stream_->size() == 0) {
    static const unsigned char kBom[2] = {0xFF, 0xFE};
    stream_->write(kBom, 2);
  }
}

TextFileWriter::~TextFileWriter() = default;

void TextFileWriter::write(const char16_t* first, const char16_t* last) {
  if (!stream_ || first == last) return;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(last - first) * 2);
  // 0x20AC is stored as AC 20, the order the mark declares.
  for (const char16_t* p = first; p != last; ++p) {
    bytes += static_cast<char>(*p & 0xFF);
    bytes += static_cast<char>(*p >> 8);
  }
  stream_->write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TextFileWriter::flush() {
  if (stream_) stream_->flush();
}

// Later write and flush calls find no stream and do nothing.
void TextFileWriter::close() { stream_.reset(); }
