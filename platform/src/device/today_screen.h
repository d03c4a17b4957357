// The device's Today screen: a date line and the Today items of the registry stacked below it.
//
// Each enabled custom item under HKEY_LOCAL_MACHINE\Software\Microsoft\Today\Items names its
// library ("DLL"); the screen loads it, calls the entry point at ordinal 240 with the item's
// record and the screen's window, and stacks the returned windows at the heights they answer
// to WM_TODAYCUSTOM_QUERYREFRESHCACHE (asked at start, every two seconds and on
// WM_WININICHANGE). Up and down move the selection between items unless the selected item
// uses them; left, right and the action key go to the selected item. An item whose library
// does not load, has no entry point or returns no window is left out; the screen goes on.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace today_screen {

enum class Until { closed, first_frame };

// Runs the Today screen until its window is closed, or until its first frame is complete:
// the screen and every item have painted and nothing else is waiting. After the first frame
// come the `steps`, one after another, each with all the work it causes (painting included):
// "refresh" (what the two-second timer does; the timer itself is stopped, so that only the
// steps refresh), or a navigation key: "up", "down", "left", "right", "action". A step written
// with a leading '+' runs inside `measured_step`, the function a profiler is told to count.
// Then the windows and items are left as they are, for the caller to end the process at once.
// Progress and left-out items are reported on `messages`. Returns the process exit code.
int run(std::ostream& messages, Until until = Until::closed, const std::vector<std::string>& steps = {});

// True for the steps `run` knows, with or without the '+'.
bool is_step(const std::string& step);

}  // namespace today_screen
