// The tick clock behind GetTickCount, for parts of the stand-in that run on it (timers).
#pragma once

#include <platform/kernel.h>

namespace kernel_clock {

// The current tick in milliseconds (what GetTickCount returns).
DWORD now();
// True while the testing API drives the clock by hand.
bool is_manual();
// Called after every change of the manual clock (advance, switch to or from it), on the thread
// that made the change. Listeners are never removed; register once.
void on_advance(void (*listener)());

}  // namespace kernel_clock

// FILETIME (100 ns units since 1601-01-01 UTC) of a host time.
namespace kernel_time {
ULONGLONG file_time_from_unix(int64_t seconds, int64_t nanoseconds);
FILETIME to_filetime(ULONGLONG value);
ULONGLONG from_filetime(const FILETIME& time);
}  // namespace kernel_time
