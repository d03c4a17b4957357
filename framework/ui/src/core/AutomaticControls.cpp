/*
 * Holds one process-wide factory pointer, initially create_automatic_control; Container reads it
 * for each entry.
 */
#include <ui/core/AutomaticControls.h>

namespace {

AutomaticControlFactory g_factory = create_automatic_control;

}  // namespace

void set_automatic_control_factory(AutomaticControlFactory factory) { g_factory = factory; }

AutomaticControlFactory automatic_control_factory() { return g_factory; }
