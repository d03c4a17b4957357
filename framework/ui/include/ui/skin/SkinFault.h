// Faults of a skin's content met while forms and controls are built from it.
#pragma once

#include <functional>
#include <string>

// A skin fault is what a skin lacks or holds wrongly for the forms built from it: a form without
// a variant for the screen, a record that a form or control looks up, two controls of one name
// in one container. Every one is raised here, with the place and the words of its report.
// While catch_skin_fault runs on this thread, the fault ends what it runs and becomes its
// answer; otherwise it ends the process with the fatal report: a skin in use on screen has
// passed its check, so a fault there is a broken rule.
[[noreturn]] void raise_skin_fault(const std::u16string& place, const std::u16string& report);

// Runs `build`: empty when it ends normally, otherwise the report of the skin fault that ended
// it, once everything built meanwhile has gone again (destructors run on the way out). The one
// place a skin fault is decided on: the caller says what it means (another skin, a refusal, no
// Today item).
std::u16string catch_skin_fault(const std::function<void()>& build);
