// The counts of the two starts on a fresh device, each against its limit: the Today screen's to
// its first frame, and the program's to its first paint with where its instructions go, phase
// by phase.
#pragma once

#include <string>

#include "CallgrindProfile.h"

// "today first frame: 21.3 M instructions (limit 50 M)", with ", OVER THE LIMIT" when it is.
std::string today_start_report(const CallgrindProfile& today);
// The program's count as the Today screen's, then a line per phase of its start: before main,
// program_main's callees put under their phase, and the rest of program_main.
std::string program_start_report(const CallgrindProfile& program);
