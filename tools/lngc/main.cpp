// lngc SOURCE OUTPUT.lng: converts a readable language source (UTF-8, "key = value" lines) to
// the device's language file (UTF-16LE with a byte-order mark, CRLF lines). A refused source
// leaves no output and prints `SOURCE:LINE: message`.
#include "LanguageCompiler.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lngc SOURCE OUTPUT.lng\n";
    return 2;
  }
  const std::string source = argv[1];
  const std::string output = argv[2];
  std::ifstream in(source, std::ios::binary);
  if (!in) return tools::report({0, "cannot read", {}}, source);
  std::ostringstream text;
  text << in.rdbuf();
  std::string bytes;
  try {
    bytes = lngc::write_language(lngc::parse_source(text.str()));
  } catch (const tools::SourceError& error) {
    return tools::report(error, source);
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    // A half-written file would look newer than its source and never be made again.
    std::remove(output.c_str());
    return tools::report({0, "cannot write", {}}, output);
  }
  return 0;
}
