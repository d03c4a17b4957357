// Bounds-checked reads of a binary skin held in memory.
#pragma once

#include <ui/skin/SkinFormat.h>

#include <cstdint>
#include <string>
#include <string_view>

// A view of skin bytes that never reads outside them: every read says whether it fitted.
// Record and node positions are byte offsets from the start; 0 stands for none.
class SkinData {
 public:
  // Names are short. A lookup reads at most this many units of a stored name and one unit
  // more, and a longer name matches nothing, so that no lookup's cost grows with the length of
  // what a crafted skin stores.
  static constexpr uint32_t kMaxNameUnits = 255;

  SkinData() = default;
  SkinData(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  uint32_t size() const { return size_; }
  bool holds(uint32_t offset, uint32_t count) const { return offset <= size_ && count <= size_ - offset; }

  // 0 when the bytes lie outside the data.
  uint8_t u8(uint32_t offset) const { return holds(offset, 1) ? data_[offset] : 0; }
  uint16_t u16(uint32_t offset) const;
  uint32_t u32(uint32_t offset) const;
  int16_t s16(uint32_t offset) const { return static_cast<int16_t>(u16(offset)); }
  int32_t s32(uint32_t offset) const { return static_cast<int32_t>(u32(offset)); }

  // The number of units of the zero-terminated string at `offset`, or -1 when its terminator does
  // not lie inside the data (the string is then absent).
  int64_t string_length(uint32_t offset) const;
  bool read_string(uint32_t offset, std::u16string& target) const;
  // Reads at most `max_units` units of the string at `offset`; `cut` tells whether it goes on
  // beyond them. False, with the target untouched, when the data ends before the string and
  // before the unit after the last one read (the string is then absent).
  bool read_string(uint32_t offset, uint32_t max_units, std::u16string& target, bool& cut) const;
  // Compares `name` with the stored string in name order: code units as unsigned values, a
  // prefix first. False when the stored string is absent, and for a name longer than
  // max_name_units; a stored name longer than that compares by its first units and never
  // equals.
  bool compare_name(std::u16string_view name, uint32_t offset, int& result) const;

  // The record of `name` in the tree below `root`, or 0. The walk ends as "not found" when it
  // comes back to a record it has passed, and after at most as many steps as records could fit
  // in the data.
  uint32_t find_in_tree(uint32_t root, std::u16string_view name, uint32_t record_size) const;
  // The node of `name` in the sorted array [begin, end) of nodes of `node_size` bytes, or 0.
  // An end before its begin is an empty range; nodes beyond the data are not part of it.
  uint32_t find_node(uint32_t begin, uint32_t end, std::u16string_view name, uint32_t node_size) const;
  // How many whole nodes of [begin, end) lie inside the data.
  uint32_t node_count(uint32_t begin, uint32_t end, uint32_t node_size) const;

  // The string units read so far by the reads and comparisons above: what lookups cost.
  uint64_t units_read() const { return units_read_; }

 private:
  // Whether the stored name, read up to unit `from`, ends inside the data within the units a
  // comparison may read, or is too long to match (then it is present, though never equal).
  bool name_ends(uint32_t offset, uint32_t from) const;

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  mutable uint64_t units_read_ = 0;
};
