/*
 * Brings narrow text, wide text, numbers and truth values to one form, a UTF-16 range, and passes
 * it to write(first, last). The helpers return the writer, so calls can be chained, and NullWriter
 * discards whatever it is given.
 */
#include <base/core/Writer.h>

#include <base/core/Text.h>

namespace {

// Widens char by char without decoding, so the text must be pure ASCII, as formatted numbers are.
// Other narrow text goes through ansi_to_wide in write_narrow.
Writer& write_ascii(Writer& writer, const std::string& text) {
  std::u16string wide(text.begin(), text.end());
  writer.write(wide.data(), wide.data() + wide.size());
  return writer;
}

}  // namespace

Writer::~Writer() = default;

Writer& Writer::write_text(const char16_t* text) {
  std::u16string_view view = wide_range(text);
  write(view.data(), view.data() + view.size());
  return *this;
}

Writer& Writer::write_narrow(const char* text) {
  std::string_view view = narrow_range(text);
  std::u16string wide;
  ansi_to_wide(view.data(), static_cast<int>(view.size()), wide);
  write(wide.data(), wide.data() + wide.size());
  return *this;
}

Writer& Writer::write_string(const std::u16string& text) {
  write(text.data(), text.data() + text.size());
  return *this;
}

Writer& Writer::write_int(int value) { return write_ascii(*this, format_int(value)); }
Writer& Writer::write_long(long value) { return write_ascii(*this, format_long(value)); }
Writer& Writer::write_double(double value) { return write_ascii(*this, format_double(value)); }

Writer& Writer::write_bool(bool value) {
  std::u16string text;
  bool_to_text(value, text);
  return write_string(text);
}

void NullWriter::write(const char16_t*, const char16_t*) {}
void NullWriter::flush() {}
