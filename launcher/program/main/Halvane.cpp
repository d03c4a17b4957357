// Halvane.exe: the device starts it with its command line as the one argument (none when empty).
#include <program/ProgramEntry.h>

#include <platform/kernel.h>

#include <string>

namespace {

std::u16string widen(const char* utf8) {
  const int bytes = static_cast<int>(std::char_traits<char>::length(utf8));
  std::u16string text(static_cast<size_t>(bytes), u'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, text.data(), bytes);
  text.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  return program_main(GetModuleHandleW(nullptr), argc > 1 ? widen(argv[1]) : std::u16string());
}
