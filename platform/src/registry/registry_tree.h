// The registry's keys and values in memory, and their text file (format: registry.h).
#pragma once

#include <platform/registry.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace registry {

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

struct Key {
  std::u16string name;                                                   // as created, case kept
  std::vector<Value> values;                                             // in creation order
  std::map<std::u16string, std::unique_ptr<Key>, std::less<>> children;  // by folded name

  Value* find_value(std::u16string_view value_name);
  Key* child(std::u16string_view child_name);
};

constexpr int kRootCount = 4;
// "HKEY_CLASSES_ROOT", ... in the order of their handles (0x80000000 + index).
const char* root_name(int index);

struct Tree {
  Key roots[kRootCount];
};

// The name used to compare key and value names: upper case, for the scripts the device folds.
std::u16string fold(std::u16string_view name);
bool names_equal(std::u16string_view a, std::u16string_view b);
// A key name is 1 to 255 units, no '\', no control characters, no unpaired surrogates.
bool valid_key_name(std::u16string_view name);
// Keys nest at most this many levels below their root, as on the device. Deeper keys are
// refused when created and dropped when read, which also bounds every walk of the tree.
constexpr size_t kMaxDepth = 16;

std::string serialize(const Tree& tree);

struct ParseReport {
  size_t bad_lines = 0;
  size_t first_bad_line = 0;  // 1-based
  std::string first_problem;
};
// Reads what it can; `tree` must be empty.
void parse(const std::string& text, Tree& tree, ParseReport& report);

}  // namespace registry
