// Reading the launcher's XML files with a size limit, telling a missing file from a
// damaged one.
#pragma once

#include <base/core/Status.h>
#include <base/io/Xml.h>

#include <cstddef>
#include <string>

enum class DocumentState {
  missing,  // no such file
  damaged,  // the file is there but could not be read or parsed, or is too large
  read,
};

// Reads the whole file (macros allowed in `path`) into `document` when it is at most
// `max_bytes` long and one well-formed document. For a damaged one, `why` gets the rule it broke.
DocumentState read_document(const std::u16string& path, size_t max_bytes, XmlNode& document, Status* why = nullptr);

// True when something exists under the path.
bool file_exists(const std::u16string& path);
