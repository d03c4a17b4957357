/*
 * Runs TextFileWriter's write, flush and close under one critical section, so that calls from
 * different threads don't mix within a line written at once.
 */
#include <base/io/LogFileWriter.h>

LogFileWriter::LogFileWriter(const std::u16string& path) : TextFileWriter(path, 1) {}

void LogFileWriter::write(const char16_t* first, const char16_t* last) {
  CriticalSectionLock lock(section_);
  TextFileWriter::write(first, last);
}

void LogFileWriter::flush() {
  CriticalSectionLock lock(section_);
  TextFileWriter::flush();
}

void LogFileWriter::close() {
  CriticalSectionLock lock(section_);
  TextFileWriter::close();
}
