// An input stream over bytes held in memory.
#pragma once

#include <base/io/Stream.h>

#include <string>

class MemoryInputStream : public InputStream {
 public:
  // Copies the bytes; streams above 2 GB are not supported and read as empty.
  MemoryInputStream(const void* bytes, size_t count);
  explicit MemoryInputStream(std::string bytes);

  int32_t read(void* buffer, int32_t count) override;
  int32_t skip(int32_t count) override;
  int32_t size() override;
  bool seek(int32_t position) override;
  int32_t position() override;

 private:
  std::string bytes_;
  int32_t position_ = 0;
};
