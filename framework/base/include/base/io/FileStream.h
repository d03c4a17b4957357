// A stream over one system file, readable and writable through one file pointer.
#pragma once

#include <base/io/Stream.h>

#include <platform/kernel.h>

class FileStream : public InputStream, public OutputStream {
 public:
  // Modes: 0 reads an existing file, 1 creates or truncates for writing, 2 appends
  // (creating when missing), any other opens or creates for reading and writing.
  FileStream(const std::u16string& path, int mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void* buffer, int32_t count) override;
  int32_t skip(int32_t count) override;
  int32_t size() override;
  bool seek(int32_t position) override;
  int32_t position() override;
  bool flush();

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};
