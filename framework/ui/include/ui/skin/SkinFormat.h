// The binary skin format, as the loader reads it and the skin compiler writes and prints it.
// Kept free of every other header so that the compiler, a host tool, can include it alone.
//
// All numbers are little-endian. Positions are byte offsets from the start of the file; 0 stands
// for none. Strings are zero-terminated UTF-16.
#pragma once

#include <cstdint>

namespace skin_format {

// The header.
constexpr uint32_t magic_field = 0;  // magic_units units
constexpr uint32_t magic_units = 4;
constexpr char16_t magic[magic_units] = {0x0421, 0x043A, 0x0438, 0x043D};
// The skin's name and the device kinds it is for ("S" Smartphone, "P" Pocket PC, empty any):
// fields of name_units units, each a terminated text padded with zeros.
constexpr uint32_t name_field = 8;
constexpr uint32_t name_units = 32;
constexpr uint32_t variant_root = 72;   // u32: the root record of the variant tree
constexpr uint32_t kind_root = 76;      // u32: the root record of the kind tree
constexpr uint32_t picture_count = 80;  // u32
constexpr uint32_t font_count = 84;     // u32
// u32: where the pool starts: the picture names, then the font strings, one after the other in
// index order.
constexpr uint32_t string_pool = 88;
// The design resolutions: resolution_count entries of resolution_size bytes; (0, 0) is none.
constexpr uint32_t resolutions = 92;
constexpr uint32_t resolution_count = 32;
constexpr uint32_t resolution_size = 12;
constexpr uint32_t resolution_width = 0;   // s32
constexpr uint32_t resolution_height = 4;  // s32
constexpr uint32_t devices_field = 476;
constexpr uint32_t header_size = 540;

// A picture node holds its picture's index in one byte.
constexpr uint32_t max_pictures = 256;
// Each font of the pool becomes a platform font while the skin is loaded; sound skins define
// a few dozen.
constexpr uint32_t max_fonts = 256;
// Node names, string values and control list names are 16-bit offsets: they lie in the first
// 64 KB.
constexpr uint32_t short_offset_limit = 0x10000;

// The kinds of property nodes. A record holds the nodes of each kind as one array sorted by name
// (code units as unsigned values, a prefix first); the arrays' ranges lie in the record in this
// order.
enum class NodeKind : uint8_t { integer, point, string, picture, color, font };
constexpr uint32_t node_kind_count = 6;

// A record of a tree (a variant, a control or a kind): a binary search tree by name.
constexpr uint32_t record_left = 0;   // u32: the record of the names before this one
constexpr uint32_t record_right = 4;  // u32: the record of the names after it
constexpr uint32_t record_name = 8;   // u32: where its name lies
// Per node kind, u32 begin and u32 end of its node array, range_size bytes.
constexpr uint32_t record_ranges = 12;
constexpr uint32_t range_begin = 0;
constexpr uint32_t range_end = 4;
constexpr uint32_t range_size = 8;
constexpr uint32_t record_size = 60;
// A variant record goes on with the tree of its controls and the list of the controls the
// framework creates by itself, control_count entries right behind the record.
constexpr uint32_t control_root = 60;   // u32
constexpr uint32_t control_count = 64;  // u32
constexpr uint32_t control_list = 68;
constexpr uint32_t variant_record_size = 68;
constexpr uint32_t control_entry_size = 4;
constexpr uint32_t control_entry_name = 0;  // u16: where the control's name lies
constexpr uint32_t control_entry_kind = 2;  // u16: where the name of its kind lies

// Where in a record the [begin, end) pair of a kind's nodes lies.
constexpr uint32_t range_field(NodeKind kind) { return record_ranges + range_size * static_cast<uint32_t>(kind); }

// Every node starts with the u16 offset of its name.
constexpr uint32_t node_name = 0;

struct IntegerNode {
  static constexpr uint32_t Size = 8;
  static constexpr uint32_t value = 4;  // s32
};
struct PointNode {
  static constexpr uint32_t Size = 6;
  static constexpr uint32_t x = 2;  // s16
  static constexpr uint32_t y = 4;  // s16
};
struct ColorNode {
  static constexpr uint32_t Size = 6;
  static constexpr uint32_t rgba = 2;  // red, green, blue, alpha: a byte each
};
struct StringNode {
  static constexpr uint32_t Size = 4;
  static constexpr uint32_t text = 2;  // u16: where the value lies
};
// A nine-grid: outer start, inner start, inner end and outer end, each a u16 x followed by a
// u16 y, then the picture's index in the pool and whether the middle stretches.
struct PictureNode {
  static constexpr uint32_t Size = 20;
  static constexpr uint32_t points = 2;
  static constexpr uint32_t point_count = 4;
  static constexpr uint32_t point_size = 4;
  static constexpr uint32_t index = 18;    // u8
  static constexpr uint32_t stretch = 19;  // u8, 0 or 1
};
struct FontNode {
  static constexpr uint32_t Size = 8;
  static constexpr uint32_t index = 4;  // u32: the font's index in the pool
};

constexpr uint32_t node_size(NodeKind kind) {
  switch (kind) {
    case NodeKind::integer: return IntegerNode::Size;
    case NodeKind::point: return PointNode::Size;
    case NodeKind::string: return StringNode::Size;
    case NodeKind::picture: return PictureNode::Size;
    case NodeKind::color: return ColorNode::Size;
    case NodeKind::font: return FontNode::Size;
  }
  return 0;
}

}  // namespace skin_format
