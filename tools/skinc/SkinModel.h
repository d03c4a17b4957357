// A skin as its source describes it, before layout.
#pragma once

#include <ui/skin/SkinFormat.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace skinc {

using skin_format::NodeKind;

struct Property {
  std::u16string name;
  NodeKind kind = NodeKind::kInteger;
  int32_t integer = 0;               // Integer value; Font index
  int16_t x = 0, y = 0;              // Point
  std::u16string text;               // String
  std::array<uint8_t, 4> color{};    // Color: red, green, blue, alpha
  std::array<uint16_t, 8> points{};  // Picture: outer start, inner start, inner end, outer end
  uint8_t picture = 0;
  bool stretch = false;
  int file = 0;  // where it was written: an index into Skin::files, and the line there
  int line = 0;
};

struct Record {
  std::u16string name;
  int file = 0;
  int line = 0;
  std::vector<Property> properties;
};

struct ControlEntry {
  std::u16string name;
  std::u16string kind;
  int file = 0;
  int line = 0;
};

struct Variant : Record {
  std::vector<Record> controls;
  std::vector<ControlEntry> control_list;
};

struct Skin {
  std::u16string name;
  std::u16string devices;
  std::vector<std::pair<int32_t, int32_t>> resolutions;
  std::vector<std::u16string> pictures;
  std::vector<std::u16string> fonts;
  std::vector<Variant> variants;
  std::vector<Record> kinds;
  // The sources it was read from, the one given first and then its includes in reading order;
  // the one given is "" when it came as a text.
  std::vector<std::string> files;
};

}  // namespace skinc
