/*
 * Reads numbers and strings from skin bytes and searches trees and sorted arrays by name. Both
 * searches take their direction from the sign that compare_name gives. A position outside the data
 * yields 0, -1 or false, and a search that meets one ends as not found.
 */
#include <ui/SkinData.h>

uint16_t SkinData::u16(uint32_t offset) const {
  if (!holds(offset, 2)) return 0;
  return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
}

uint32_t SkinData::u32(uint32_t offset) const {
  if (!holds(offset, 4)) return 0;
  return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
         (static_cast<uint32_t>(data_[offset + 2]) << 16) | (static_cast<uint32_t>(data_[offset + 3]) << 24);
}

int64_t SkinData::string_length(uint32_t offset) const {
  if (offset > size_) return -1;
  // Subtracting from size_ cannot wrap, as `at` never passes it. With 7 bytes and offset 4, one
  // non-zero unit is read, then a single byte is left and the string is absent.
  for (uint32_t at = offset; size_ - at >= 2; at += 2) {
    if (data_[at] == 0 && data_[at + 1] == 0) return (at - offset) / 2;
  }
  return -1;
}

bool SkinData::read_string(uint32_t offset, std::u16string& target) const {
  const int64_t length = string_length(offset);
  if (length < 0) return false;
  target.resize(static_cast<size_t>(length));
  for (int64_t i = 0; i < length; ++i) target[static_cast<size_t>(i)] = static_cast<char16_t>(u16(offset + 2 * static_cast<uint32_t>(i)));
  return true;
}

bool SkinData::compare_name(std::u16string_view name, uint32_t offset, int& result) const {
  for (size_t i = 0;; ++i) {
    // In 64 bits, a high offset plus twice the index cannot wrap round to a low position that
    // seems valid.
    const uint64_t at = offset + 2 * static_cast<uint64_t>(i);
    if (at + 2 > size_) return false;
    const uint16_t stored = u16(static_cast<uint32_t>(at));
    if (i == name.size()) {
      result = stored == 0 ? 0 : -1;
      if (stored == 0) return true;
      // The wanted name is a prefix; the stored one must still end inside the data.
      return string_length(static_cast<uint32_t>(at)) >= 0;
    }
    if (stored == 0) {
      result = 1;
      return true;
    }
    const uint16_t wanted = static_cast<uint16_t>(name[i]);
    if (wanted != stored) {
      if (string_length(static_cast<uint32_t>(at)) < 0) return false;
      result = wanted < stored ? -1 : 1;
      return true;
    }
  }
}

uint32_t SkinData::find_in_tree(uint32_t root, std::u16string_view name, uint32_t record_size) const {
  // One step more than the records that could fit, so links that form a loop still end: 600 bytes
  // with 60-byte records allow 11 steps.
  uint32_t steps = size_ / record_size + 1;
  for (uint32_t record = root; record != 0 && steps-- > 0;) {
    if (!holds(record, record_size)) return 0;
    int order = 0;
    if (!compare_name(name, u32(record + 8), order)) return 0;
    if (order == 0) return record;
    record = u32(record + (order < 0 ? 0 : 4));
  }
  return 0;
}

uint32_t SkinData::node_count(uint32_t begin, uint32_t end, uint32_t node_size) const {
  if (end <= begin || begin >= size_) return 0;
  if (end > size_) end = size_;
  // A node cut off by the end is not counted: 20 bytes of 8-byte nodes give 2.
  return (end - begin) / node_size;
}

uint32_t SkinData::find_node(uint32_t begin, uint32_t end, std::u16string_view name, uint32_t node_size) const {
  uint32_t lo = 0;
  uint32_t hi = node_count(begin, end, node_size);
  while (lo != hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t node = begin + mid * node_size;
    int order = 0;
    // Without an order there is no half to go on with, so the search ends.
    if (!compare_name(name, u16(node), order)) return 0;
    if (order == 0) return node;
    if (order < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return 0;
}
