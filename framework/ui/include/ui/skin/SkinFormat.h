// The binary skin format, as the loader reads it and the skin compiler writes and prints it.
// Kept free of every other header so that the compiler, a host tool, can include it alone.
//
// All numbers are little-endian. Positions are byte offsets from the start of the file; 0 stands
// for none. Strings are zero-terminated UTF-16.
#pragma once

#include <cstdint>

namespace skin_format {

// The header.
constexpr uint32_t kMagicField = 0;  // magic_units units
constexpr uint32_t kMagicUnits = 4;
constexpr char16_t kMagic[kMagicUnits] = {0x0421, 0x043A, 0x0438, 0x043D};
// The skin's name and the device kinds it is for ("S" Smartphone, "P" Pocket PC, empty any):
// fields of name_units units, each a terminated text padded with zeros.
constexpr uint32_t kNameField = 8;
constexpr uint32_t kNameUnits = 32;
constexpr uint32_t kVariantRoot = 72;   // u32: the root record of the variant tree
constexpr uint32_t kKindRoot = 76;      // u32: the root record of the kind tree
constexpr uint32_t kPictureCount = 80;  // u32
constexpr uint32_t kFontCount = 84;     // u32
// u32: where the pool starts: the picture names, then the font strings, one after the other in
// index order.
constexpr uint32_t kStringPool = 88;
// The design resolutions: resolution_count entries of resolution_size bytes; (0, 0) is none.
constexpr uint32_t kResolutions = 92;
constexpr uint32_t kResolutionCount = 32;
constexpr uint32_t kResolutionSize = 12;
constexpr uint32_t kResolutionWidth = 0;   // s32
constexpr uint32_t kResolutionHeight = 4;  // s32
constexpr uint32_t kDevicesField = 476;
constexpr uint32_t kHeaderSize = 540;

// A picture node holds its picture's index in one byte.
constexpr uint32_t kMaxPictures = 256;
// Each font of the pool becomes a platform font while the skin is loaded; sound skins define
// a few dozen.
constexpr uint32_t kMaxFonts = 256;
// Node names, string values and control list names are 16-bit offsets: they lie in the first
// 64 KB.
constexpr uint32_t kShortOffsetLimit = 0x10000;

// The kinds of property nodes. A record holds the nodes of each kind as one array sorted by name
// (code units as unsigned values, a prefix first); the arrays' ranges lie in the record in this
// order.
enum class NodeKind : uint8_t { kInteger, kPoint, kString, kPicture, kColor, kFont };
constexpr uint32_t kNodeKindCount = 6;

// A record of a tree (a variant, a control or a kind): a binary search tree by name.
constexpr uint32_t kRecordLeft = 0;   // u32: the record of the names before this one
constexpr uint32_t kRecordRight = 4;  // u32: the record of the names after it
constexpr uint32_t kRecordName = 8;   // u32: where its name lies
// Per node kind, u32 begin and u32 end of its node array, range_size bytes.
constexpr uint32_t kRecordRanges = 12;
constexpr uint32_t kRangeBegin = 0;
constexpr uint32_t kRangeEnd = 4;
constexpr uint32_t kRangeSize = 8;
constexpr uint32_t kRecordSize = 60;
// A variant record goes on with the tree of its controls and the list of the controls the
// framework creates by itself, control_count entries right behind the record.
constexpr uint32_t kControlRoot = 60;   // u32
constexpr uint32_t kControlCount = 64;  // u32
constexpr uint32_t kControlList = 68;
constexpr uint32_t kVariantRecordSize = 68;
constexpr uint32_t kControlEntrySize = 4;
constexpr uint32_t kControlEntryName = 0;  // u16: where the control's name lies
constexpr uint32_t kControlEntryKind = 2;  // u16: where the name of its kind lies

// Where in a record the [begin, end) pair of a kind's nodes lies.
constexpr uint32_t range_field(NodeKind kind) { return kRecordRanges + kRangeSize * static_cast<uint32_t>(kind); }

// Every node starts with the u16 offset of its name.
constexpr uint32_t kNodeName = 0;

struct IntegerNode {
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kValue = 4;  // s32
};
struct PointNode {
  static constexpr uint32_t kSize = 6;
  static constexpr uint32_t kX = 2;  // s16
  static constexpr uint32_t kY = 4;  // s16
};
struct ColorNode {
  static constexpr uint32_t kSize = 6;
  static constexpr uint32_t kRgba = 2;  // red, green, blue, alpha: a byte each
};
struct StringNode {
  static constexpr uint32_t kSize = 4;
  static constexpr uint32_t kText = 2;  // u16: where the value lies
};
// A nine-grid: outer start, inner start, inner end and outer end, each a u16 x followed by a
// u16 y, then the picture's index in the pool and whether the middle stretches.
struct PictureNode {
  static constexpr uint32_t kSize = 20;
  static constexpr uint32_t kPoints = 2;
  static constexpr uint32_t kPointCount = 4;
  static constexpr uint32_t kPointSize = 4;
  static constexpr uint32_t kIndex = 18;    // u8
  static constexpr uint32_t kStretch = 19;  // u8, 0 or 1
};
struct FontNode {
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kIndex = 4;  // u32: the font's index in the pool
};

constexpr uint32_t node_size(NodeKind kind) {
  switch (kind) {
    case NodeKind::kInteger:
      return IntegerNode::kSize;
    case NodeKind::kPoint:
      return PointNode::kSize;
    case NodeKind::kString:
      return StringNode::kSize;
    case NodeKind::kPicture:
      return PictureNode::kSize;
    case NodeKind::kColor:
      return ColorNode::kSize;
    case NodeKind::kFont:
      return FontNode::kSize;
  }
  return 0;
}

}  // namespace skin_format
