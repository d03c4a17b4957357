// Module resources: the table that the build packs into a module's ".halvane_resources" section
// (platform/cmake/pack_resources.cmake), read from the module's file.
#pragma once

#include <platform/kernel.h>

#include <optional>
#include <string>

namespace resources {

enum Kind : WORD { bitmap = 2, icon = 3 };

// The bytes of a module's resource (GetModuleHandle(NULL) is the program); empty when the
// module, its table or the resource is missing or the file is malformed.
std::optional<std::string> find(HMODULE module, WORD kind, WORD id);
// The same, from the table in the section of an ELF file on the host.
std::optional<std::string> find_in_file(const std::string& host_path, WORD kind, WORD id);

}  // namespace resources
