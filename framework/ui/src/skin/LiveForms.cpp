/*
 * Keeps the one list of form pointers, built at first call.
 */
#include <ui/skin/LiveForms.h>

std::vector<SkinnedForm*>& live_forms() {
  static std::vector<SkinnedForm*> forms;
  return forms;
}
