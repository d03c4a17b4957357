// The controls that a skin's control lists name, made for a container as it loads its form.
#pragma once

#include <ui/core/Control.h>

#include <string>

class Container;

// Makes the control that a skin's control list names by its kind name, or null for a kind it
// does not know: `create_automatic_control` unless another is installed (tests put their own
// in its place, or none).
using AutomaticControlFactory = Control* (*)(const std::u16string& kind_name, Container& container,
                                             const std::u16string& control_name, Control::Kind kind);
void set_automatic_control_factory(AutomaticControlFactory factory);
// The factory in use; null when none is installed.
AutomaticControlFactory automatic_control_factory();

// The framework's factory: "Auto.Button", "Auto.Frame", "Auto.Picture" and "Auto.Panel" (whose
// properties are the container's); null for any other kind name. It is defined beside the
// controls it makes (ControlPanel.cpp), so that this group needs none of their headers.
Control* create_automatic_control(const std::u16string& kind_name, Container& container,
                                  const std::u16string& control_name, Control::Kind kind);
