// A text file of UTF-16 little-endian characters, written straight through, unbuffered.
#pragma once

#include <base/core/Writer.h>
#include <base/io/FileStream.h>

#include <memory>
#include <string>

class TextFileWriter : public Writer {
 public:
  // Opens the file in a FileStream mode; an empty file first gets the byte-order mark FF FE.
  // When the file cannot be opened, every write and flush does nothing.
  TextFileWriter(const std::u16string& path, int mode);
  ~TextFileWriter() override;

  void write(const char16_t* first, const char16_t* last) override;
  void flush() override;
  // Closes the file; later writes and flushes do nothing.
  virtual void close();

 private:
  std::unique_ptr<FileStream> stream_;
};
