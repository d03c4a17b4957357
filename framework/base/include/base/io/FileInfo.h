// The facts of one file or folder, looked up once.
#pragma once

#include <base/core/DateTime.h>

#include <cstdint>
#include <string>

class FileInfo {
 public:
  // The path may hold path macros and may end in a separator.
  explicit FileInfo(const std::u16string& path);

  bool exists() const { return attributes != 0xFFFFFFFFu; }

  std::u16string path;  // as the caller passed it
  uint32_t attributes = 0xFFFFFFFFu;
  uint32_t last_error = 0;  // the system's code right after the lookup
  uint32_t size = 0;        // low 32 bits
  DateTime created;         // local time
  DateTime written;         // local time
};
