#include <base/core/Stopwatch.h>

#include <platform/kernel.h>

Stopwatch::Stopwatch() : start_(GetTickCount()) {}

void Stopwatch::restart() { start_ = GetTickCount(); }

double Stopwatch::elapsed() const { return (GetTickCount() - start_) * 0.001; }

namespace {

// Started before main by this initialiser; reached through a function so that log lines
// written by other static initialisers find it running.
Stopwatch& process_stopwatch() {
  static Stopwatch stopwatch;
  return stopwatch;
}

[[maybe_unused]] Stopwatch& start_at_startup = process_stopwatch();

}  // namespace

double seconds_since_start() { return process_stopwatch().elapsed(); }
