// The log file: a text file created afresh, each write and flush whole under its own lock.
#pragma once

#include <base/core/Locks.h>
#include <base/io/TextFileWriter.h>

class LogFileWriter : public TextFileWriter {
 public:
  explicit LogFileWriter(const std::u16string& path);

  void write(const char16_t* first, const char16_t* last) override;
  void flush() override;
  void close() override;

 private:
  CriticalSection section_;
};
