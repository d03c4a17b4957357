// How every tool here refuses its input: it throws a SourceError, and its main prints it the
// way compilers do, "SOURCE:LINE: message", and ends with kRefused.
#pragma once

#include <iostream>
#include <string>

namespace tools {

// A refused input: the 1-based line it concerns (0 for the input as a whole), why, and the
// file the line is in ("" for the one the tool was given, or a text given as such).
struct SourceError {
  int line = 0;
  std::string message;
  std::string file;
};

// The exit code of a tool that refused its input or could not write its output; a wrong
// command line ends with 2.
constexpr int kRefused = 1;

// "FILE:LINE: message"; `source` stands for the file when the error names none, and the line
// is left out when it is 0.
inline std::string describe(const SourceError& error, const std::string& source) {
  const std::string& file = error.file.empty() ? source : error.file;
  return file + (error.line > 0 ? ":" + std::to_string(error.line) : std::string()) + ": " + error.message;
}

// Prints the error on the standard error stream; returns kRefused for main to end with.
inline int report(const SourceError& error, const std::string& source) {
  std::cerr << describe(error, source) << "\n";
  return kRefused;
}

}  // namespace tools
