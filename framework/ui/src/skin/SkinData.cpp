/*
 * Reads little-endian numbers and zero-terminated UTF-16 strings at byte offsets in one block, and
 * finds names in it through linked records or a sorted node array. Both searches order names with
 * compare_name and return the offset of the match, or 0 for none. The string scans check bounds
 * themselves, because u16 and u32 return 0 outside the block, which would look like a terminator
 * or an empty link.
 */
#include <ui/skin/SkinData.h>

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
  // The check above keeps at within size_, so this subtraction cannot wrap, as at + 2 could.
  for (uint32_t at = offset; size_ - at >= 2; at += 2) {
    ++units_read_;
    if (data_[at] == 0 && data_[at + 1] == 0) return (at - offset) / 2;
  }
  return -1;
}

bool SkinData::read_string(uint32_t offset, std::u16string& target) const {
  const int64_t length = string_length(offset);
  if (length < 0) return false;
  target.resize(static_cast<size_t>(length));
  for (int64_t i = 0; i < length; ++i)
    target[static_cast<size_t>(i)] = static_cast<char16_t>(u16(offset + 2 * static_cast<uint32_t>(i)));
  return true;
}

// With max_units 3, "Menu" gives "Men" and cut true, while "Men" gives cut false. On failure
// target and cut keep their old values.
bool SkinData::read_string(uint32_t offset, uint32_t max_units, std::u16string& target, bool& cut) const {
  std::u16string text;
  for (uint32_t i = 0;; ++i) {
    const uint64_t at = offset + 2 * uint64_t{i};
    if (at + 2 > size_) return false;
    ++units_read_;
    const char16_t unit = static_cast<char16_t>(u16(static_cast<uint32_t>(at)));
    if (unit == 0 || i == max_units) {
      cut = unit != 0;
      target = std::move(text);
      return true;
    }
    text += unit;
  }
}

// False means the data ran out first; a name longer than kMaxNameUnits still passes, which bounds
// the scan.
bool SkinData::name_ends(uint32_t offset, uint32_t from) const {
  for (uint32_t i = from; i <= kMaxNameUnits; ++i) {
    const uint64_t at = offset + 2 * uint64_t{i};
    if (at + 2 > size_) return false;
    ++units_read_;
    if (u16(static_cast<uint32_t>(at)) == 0) return true;
  }
  return true;
}

// The return value tells whether the stored name could be read; only then is result usable,
// negative when name sorts first. "ab" against a stored "abc" gives -1.
bool SkinData::compare_name(std::u16string_view name, uint32_t offset, int& result) const {
  if (name.size() > kMaxNameUnits) return false;
  for (uint32_t i = 0;; ++i) {
    const uint64_t at = offset + 2 * uint64_t{i};
    if (at + 2 > size_) return false;
    ++units_read_;
    const uint16_t stored = u16(static_cast<uint32_t>(at));
    if (i == name.size()) {
      result = stored == 0 ? 0 : -1;
      // The wanted name is a prefix; the stored one must still be present.
      return stored == 0 || name_ends(offset, i + 1);
    }
    if (stored == 0) {
      result = 1;
      return true;
    }
    const uint16_t wanted = static_cast<uint16_t>(name[i]);
    if (wanted != stored) {
      result = wanted < stored ? -1 : 1;
      return name_ends(offset, i + 1);
    }
  }
}

uint32_t SkinData::find_in_tree(uint32_t root, std::u16string_view name, uint32_t record_size) const {
  if (name.size() > kMaxNameUnits) return 0;
  // A sound tree never comes back to a record. Remembering the record of every power-of-two
  // step finds a cycle within twice its length, whatever the path that leads into it.
  uint32_t steps = size_ / record_size + 1;
  uint32_t marked = 0;
  uint32_t taken = 0;
  uint32_t next_mark = 1;
  for (uint32_t record = root; record != 0 && steps-- > 0;) {
    // Tested before marking, or a fresh mark would match itself. In a loop A, B, A, B the second
    // step marks B and the fourth stops here.
    if (record == marked) return 0;
    if (++taken == next_mark) {
      marked = record;
      next_mark *= 2;
    }
    if (!holds(record, record_size)) return 0;
    int order = 0;
    if (!compare_name(name, u32(record + skin_format::kRecordName), order)) return 0;
    if (order == 0) return record;
    record = u32(record + (order < 0 ? skin_format::kRecordLeft : skin_format::kRecordRight));
  }
  return 0;
}

uint32_t SkinData::node_count(uint32_t begin, uint32_t end, uint32_t node_size) const {
  if (end <= begin || begin >= size_) return 0;
  // Clamping and whole division leave out a node cut off by the end of the data.
  if (end > size_) end = size_;
  return (end - begin) / node_size;
}

// The nodes must be sorted by unsigned code unit, as compare_name orders them; among duplicates
// any may be returned.
uint32_t SkinData::find_node(uint32_t begin, uint32_t end, std::u16string_view name, uint32_t node_size) const {
  uint32_t lo = 0;
  uint32_t hi = node_count(begin, end, node_size);
  while (lo != hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t node = begin + mid * node_size;
    int order = 0;
    if (!compare_name(name, u16(node + skin_format::kNodeName), order)) return 0;
    if (order == 0) return node;
    if (order < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return 0;
}
