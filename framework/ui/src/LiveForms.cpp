/*
 * Keeps one list of form pointers for the whole process, created on the first call.
 */
#include <ui/LiveForms.h>

std::vector<SkinnedForm*>& live_forms() {
  static std::vector<SkinnedForm*> forms;
  return forms;
}
