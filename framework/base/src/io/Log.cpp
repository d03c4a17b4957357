#include <base/io/Log.h>

#include <base/io/LogFileWriter.h>
#include <base/io/Paths.h>
#include <base/io/Registry.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct LogState {
  std::mutex lock;
  Writer* sink = nullptr;
  LogFileWriter* file_sink = nullptr;  // the sink when it is the log file
  bool switched_on = false;
  std::u16string file = u"%app_full_name%.txt";
  // Replaced sinks: kept so that references handed out earlier stay valid.
  std::vector<std::unique_ptr<Writer>> retired;
};

// Never destroyed: the log serves static destructors and the fatal report to the end.
LogState& state() {
  static LogState* s = new LogState;
  return *s;
}

bool log_switch() {
  // Made once: the switch is read at every log line.
  static const std::u16string* const kKey = new std::u16string(u"HKEY_CURRENT_USER\\Software\\OMBRIX");
  static const std::u16string* const kValue = new std::u16string(u"Log");
  DWORD value = 0;
  registry_read_dword(*kKey, *kValue, value);
  return value != 0;
}

}  // namespace

Writer& get_log() {
  bool on = log_switch();
  LogState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.sink && on == s.switched_on) return *s.sink;
  if (s.file_sink) s.file_sink->close();
  if (s.sink) s.retired.emplace_back(s.sink);
  s.file_sink = nullptr;
  if (on) {
    s.file_sink = new LogFileWriter(expand_path_macros(s.file));
    s.sink = s.file_sink;
  } else {
    s.sink = new NullWriter;
  }
  s.switched_on = on;
  return *s.sink;
}

void set_log_file(const std::u16string& path) {
  LogState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (path == s.file) return;
  s.file = path;
  // The sink on the old file is retired at the next get_log, as at a switch.
  if (s.file_sink) s.file_sink->close();
  if (s.sink) s.retired.emplace_back(s.sink);
  s.sink = nullptr;
  s.file_sink = nullptr;
}

void fatal_error(const std::u16string& place, const std::u16string& message) {
  get_log().write_text(u"Gluck: ");
  get_log().write_string(message);
  get_log().write_text(u" @ ");
  get_log().write_string(place);
  get_log().write_text(u"\n");
  get_log().flush();
  // A broken internal rule is a failure: the exit code must not say otherwise.
  TerminateProcess(GetCurrentProcess(), 3);
  std::_Exit(3);
}
