// Sinks of UTF-16 text, written a value at a time in chains of calls.
#pragma once

#include <string>

class Writer {
 public:
  virtual ~Writer();
  // Writes the characters of the range [first, last).
  virtual void write(const char16_t* first, const char16_t* last) = 0;
  // Pushes what was written to the device.
  virtual void flush() = 0;

  // Each writes one value in a single `write` and returns this writer.
  Writer& write_text(const char16_t* text);
  // From the ANSI code page.
  Writer& write_narrow(const char* text);
  Writer& write_string(const std::u16string& text);
  Writer& write_int(int value);
  Writer& write_long(long value);
  Writer& write_bool(bool value);
  Writer& write_double(double value);
};

// Swallows everything: the log while it is switched off.
class NullWriter : public Writer {
 public:
  void write(const char16_t* first, const char16_t* last) override;
  void flush() override;
};
