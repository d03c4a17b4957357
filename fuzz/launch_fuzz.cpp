// Arbitrary bytes as launch.ini, read through the reader that the program and the Today plug-in
// share, once with each one's item factory: both must see the same items. What the program
// reads it writes back as it does after a change, and that file must read as the same list.
#include <launcher/LaunchFile.h>
#include <today/Gauges.h>

#include <platform/testing.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct List {
  DocumentState state = DocumentState::kMissing;
  std::vector<std::unique_ptr<Item>> items;
  LaunchFile::Choices choices;
};

List read(const std::u16string& path, LaunchFile::ItemFactory factory) {
  List list;
  Status why;
  list.state = LaunchFile(path).read(factory, list.items, list.choices, why);
  return list;
}

bool same(const List& a, const List& b) {
  if (a.state != b.state || a.items.size() != b.items.size() || a.choices.background != b.choices.background ||
      a.choices.indent != b.choices.indent || a.choices.large_icons != b.choices.large_icons)
    return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    if (a.items[i]->get_type() != b.items[i]->get_type() || a.items[i]->get_key() != b.items[i]->get_key())
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static halvane_testing::TempDevice device;
  device.write_file("\\My Documents\\launch.ini", std::string(reinterpret_cast<const char*>(data), size));
  const List program = read(u"\\My Documents\\launch.ini", Item::create_from_node);
  if (!same(program, read(u"\\My Documents\\launch.ini", today::create_item_from_node))) __builtin_trap();
  if (program.state != DocumentState::kRead) return 0;
  if (!LaunchFile(u"\\My Documents\\saved.ini").write(program.items, program.choices)) __builtin_trap();
  if (!same(program, read(u"\\My Documents\\saved.ini", Item::create_from_node))) __builtin_trap();
  return 0;
}
