// What a tool's reader refused, as the tests compare it.
#pragma once

#include "SourceError.h"

#include <string>

namespace tools {

// "FILE: line N: why" for the error `read` throws (the file and line left out when the error
// names none), or "" when it threw none.
template <typename Read>
std::string refusal(const Read& read) {
  try {
    read();
  } catch (const SourceError& error) {
    return (error.file.empty() ? "" : error.file + ": ") +
           (error.line > 0 ? "line " + std::to_string(error.line) + ": " : "") + error.message;
  }
  return {};
}

}  // namespace tools
