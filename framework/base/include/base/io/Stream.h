// The stream interfaces, the whole-file text reader and the little-endian readers.
#pragma once

#include <base/core/Status.h>

#include <cstdint>
#include <string>

// A stream is good while its status is ok. The interfaces share this base, so that a stream
// implementing both has one status, whichever interface it is reached through.
class StreamBase {
 public:
  virtual ~StreamBase();

  const Status& status() const { return status_; }

 protected:
  // Records why the stream failed; the first reason stays.
  void add_error(const Status& why) { status_.fail(why); }

 private:
  Status status_;
};

// Counts, sizes and positions are bytes; 0 stands for nothing or failure.
class InputStream : public virtual StreamBase {
 public:
  virtual int32_t read(void* buffer, int32_t count) = 0;
  virtual int32_t skip(int32_t count) = 0;
  virtual int32_t size() = 0;
  virtual bool seek(int32_t position) = 0;
  virtual int32_t position() = 0;
};

class OutputStream : public virtual StreamBase {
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
