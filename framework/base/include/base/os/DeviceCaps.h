// What layout needs to know about the device: its kind, soft keys, screen and work area.
#pragma once

#include <base/core/Point.h>

#include <platform/user.h>

// The screen's width and height in pixels.
Point screen_size();
// Asks the system every time (and logs the answer).
bool static_capability_is_smartphone();
// Both are asked once per process and kept.
bool is_smartphone();
bool has_soft_keys();

// The height of the system bars and the room left for a form. `bar_size` is (0, bar height);
// `work_area` is (width, height). With `use_input_panel` on a Pocket PC whose input panel is
// shown, the work area ends where the visible desktop does.
void get_work_area(Point& bar_size, Point& work_area, bool use_input_panel);

// The rule behind get_work_area, for a given screen; `visible_desktop` is the desktop left
// visible by a shown input panel, or null when the panel is not shown or not asked about.
void compute_work_area(Point screen, bool smartphone, const RECT* visible_desktop, Point& bar_size, Point& work_area);
