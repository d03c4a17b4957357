// The diagnostic log and the fatal-error report.
#pragma once

#include <base/core/Writer.h>

#include <string>

// The current log sink. The DWORD "Log" under HKEY_CURRENT_USER\Software\OMBRIX is read on
// every call: while it is not 0 the sink writes "%app_full_name%.txt", created afresh at each
// switch from off to on; otherwise it writes nothing. A sink that a switch replaced stays
// valid, writing nothing, so a line begun on another thread never touches a freed sink.
Writer& get_log();

// Names the file the log writes while it is on, in place of "%app_full_name%.txt"; a library
// loaded into another program's process (the Today plug-in) sets its own. The next `get_log`
// opens a new sink on that file.
void set_log_file(const std::u16string& path);

// Writes "Gluck: " message " @ " place and a line feed to the log, flushes it and ends the
// process at once with exit code 3: no destructor or exit handler runs.
[[noreturn]] void fatal_error(const std::u16string& place, const std::u16string& message);
