// The stream interfaces, the whole-file text reader and the little-endian readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Collects error texts; a stream is good while the list is empty.
class StreamBase {
 public:
  virtual void add_error(const std::u16string& text);
  virtual ~StreamBase();

  // A stream that implements several interfaces answers with one list through all of them.
  virtual const std::vector<std::u16string>& errors() const { return errors_; }
  bool has_errors() const { return !errors().empty(); }

 private:
  std::vector<std::u16string> errors_;
};

// Counts, sizes and positions are bytes; 0 stands for nothing or failure.
class InputStream : public StreamBase {
 public:
  virtual int32_t read(void* buffer, int32_t count) = 0;
  virtual int32_t skip(int32_t count) = 0;
  virtual int32_t size() = 0;
  virtual bool seek(int32_t position) = 0;
  virtual int32_t position() = 0;
};

class OutputStream : public StreamBase {
 public:
  virtual int32_t write(const void* buffer, int32_t count) = 0;
  virtual int32_t size() = 0;
  virtual bool seek(int32_t position) = 0;
  virtual int32_t position() = 0;
};

// Reads up to `limit` bytes from the current position. A text that starts with the UTF-16
// byte-order mark and has an even length goes to `wide` (without the mark) and gives 1;
// anything else goes to `narrow` and gives 0. A short read stores nothing and gives 0.
int read_text(InputStream& stream, std::string& narrow, std::u16string& wide, int32_t limit);
// The same text as wide text, 8-bit text converted from the ANSI code page.
std::u16string read_wide_text(InputStream& stream, int32_t limit);

// Little-endian integers; 0 when the stream ends early.
uint32_t read_u32(InputStream& stream);
uint16_t read_u16(InputStream& stream);
