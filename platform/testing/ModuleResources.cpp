/*
 * Copies a module's typed resource into a string, or with null data only reports whether it
 * exists.
 */
#include <platform/testing.h>

#include "kernel/resources.h"

namespace halvane_testing {

bool module_typed_resource(HMODULE module, const std::u16string& type, const std::u16string& name, std::string* data) {
  auto found = resources::find_typed(module, type, name);
  if (!found) return false;
  if (data) *data = *found;
  return true;
}

}  // namespace halvane_testing
