// Reading the launcher's XML files with a size limit, telling a missing file from a
// damaged one, and both from one that another process holds open.
#pragma once

#include <base/core/Status.h>
#include <base/io/Xml.h>

#include <cstddef>
#include <functional>
#include <string>

enum class DocumentState {
  kMissing,  // no such file
  kDamaged,  // the file is there but could not be read or parsed, or is too large
  kBusy,     // another process holds the file open in a way that keeps readers out
  kRead,
};

// Reads the whole file (macros allowed in `path`) into `document` when it is at most
// `max_bytes` long and one well-formed document. For a damaged one, `why` gets the rule it broke.
DocumentState read_document(const std::u16string& path, size_t max_bytes, XmlNode& document, Status& why);

// Calls `read` again while it answers `busy`, a short while apart, at most about a second in all:
// a copy or a backup that holds a file for a moment costs neither the data nor a long start.
// The last answer.
DocumentState read_waiting_while_busy(const std::function<DocumentState()>& read);

// True when something exists under the path.
bool file_exists(const std::u16string& path);
