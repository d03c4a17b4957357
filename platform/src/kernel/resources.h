// Module resources: the table that the build packs into a module's ".halvane_resources" section
// (platform/cmake/pack_resources.cmake), read from the module's file.
#pragma once

#include <platform/kernel.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resources {

// `typed`: a resource of a named type, found by its type and name (typed.txt).
enum Kind : WORD { bitmap = 2, icon = 3, menubar = 4, strings = 6, typed = 0xFFFF };
// The string table is the one resource of its kind.
constexpr WORD kStringTableId = 1;

// The bytes of a module's resource (GetModuleHandle(NULL) is the program); empty when the
// module, its table or the resource is missing or the file is malformed.
std::optional<std::string> find(HMODULE module, WORD kind, WORD id);
// The same, from the table in the section of an ELF file on the host.
std::optional<std::string> find_in_file(const std::string& host_path, WORD kind, WORD id);
// The lowest number among the resources of `kind` in the table of an ELF file on the host: the
// file's first icon, say. Empty when it has none.
std::optional<WORD> first_in_file(const std::string& host_path, WORD kind);
// The data of a module's resource of a named type ("CEUX", "HI_RES_AWARE"), names compared
// without regard to case; empty as `find`.
std::optional<std::string> find_typed(HMODULE module, const std::u16string& type, const std::u16string& name);
std::optional<std::string> find_typed_in_file(const std::string& host_path, const std::u16string& type,
                                              const std::u16string& name);

// A menu-bar template (menubar_N.txt; the format is told in HalvaneResources.cmake).
struct MenuEntry {
  enum class Type { item, popup, separator } type = Type::item;
  UINT command = 0;
  UINT flags = 0;  // MF_GRAYED, MF_CHECKED
  std::u16string text;
  std::vector<MenuEntry> children;  // of a popup
};
struct BarButton {
  int image = -2;  // I_IMAGENONE
  int command = 0;
  BYTE state = 0;
  BYTE style = 0;
  WORD string_id = 0;  // 0: none, or the text below
  std::u16string text;
  int submenu = -1;  // position of a popup of the menu, or -1
};
struct MenuBarTemplate {
  std::vector<MenuEntry> menu;  // the top level of the bar's menu
  std::vector<BarButton> buttons;
};

// Limits of what a template or string table may hold: they come from a module's file.
constexpr size_t kMaxTemplateBytes = 64 * 1024;
constexpr size_t kMaxButtons = 64;
constexpr size_t kMaxMenuEntries = 512;
constexpr int kMaxMenuDepth = 8;
constexpr size_t kMaxText = 256;
constexpr size_t kMaxStringTableBytes = 1024 * 1024;
constexpr size_t kMaxStringText = 1024;

// Empty, with the line and the rule it broke in `error`, for a damaged template.
std::optional<MenuBarTemplate> parse_menubar(std::string_view text, std::string* error = nullptr);
std::optional<MenuBarTemplate> load_menubar(HMODULE module, WORD id);

struct StringEntry {
  WORD id;
  std::u16string text;
};
// "ID text" lines in UTF-8; empty for a damaged table.
std::optional<std::vector<StringEntry>> parse_strings(std::string_view text, std::string* error = nullptr);
// A string of the module's table; empty when the module has no table or no such string.
std::optional<std::u16string> load_string(HMODULE module, WORD id);

}  // namespace resources
