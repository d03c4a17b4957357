// Skins whose content makes building their forms meet a skin fault, made from a sound skin's
// source or compiled bytes.
#pragma once

#include <ui/skin/SkinFormat.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace skin_faults {

// The source with `line` added after the first line that is `anchor` (blanks around it aside).
inline std::string with_line_after(const std::string& source, const std::string& anchor, const std::string& line) {
  for (size_t at = 0; at < source.size();) {
    const size_t end = std::min(source.find('\n', at), source.size());
    const std::string text = source.substr(at, end - at);
    const size_t first = text.find_first_not_of(" \t");
    if (first != std::string::npos && text.substr(first, text.find_last_not_of(" \t\r") + 1 - first) == anchor)
      return source.substr(0, end + 1) + line + "\n" + source.substr(end + 1);
    at = end + 1;
  }
  throw std::invalid_argument("the source has no line " + anchor);
}

inline uint32_t u32_at(const std::string& bytes, uint32_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + static_cast<uint32_t>(i)));
  return value;
}

inline void put_u32(std::string& bytes, uint32_t at, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The offset of the variant record named `name` in a compiled skin.
inline uint32_t variant_record(const std::string& bytes, const std::u16string& name) {
  namespace format = skin_format;
  std::vector<uint32_t> pending{u32_at(bytes, format::kVariantRoot)};
  while (!pending.empty()) {
    const uint32_t record = pending.back();
    pending.pop_back();
    if (record == 0) continue;
    std::u16string found;
    for (uint32_t at = u32_at(bytes, record + format::kRecordName);; at += 2) {
      const char16_t unit =
          static_cast<char16_t>(static_cast<uint8_t>(bytes.at(at)) | static_cast<uint8_t>(bytes.at(at + 1)) << 8);
      if (unit == 0) break;
      found += unit;
    }
    if (found == name) return record;
    pending.push_back(u32_at(bytes, record + format::kRecordLeft));
    pending.push_back(u32_at(bytes, record + format::kRecordRight));
  }
  throw std::invalid_argument("the skin has no such variant");
}

// Lengthens the control list of the variant `name` until it takes in the whole list of the
// variant `reaching`, which lies after it: what lies between is read as entries too. Two
// variants of one form list the same automatic controls, so the form then lists them twice.
inline void lengthen_control_list(std::string& bytes, const std::u16string& name, const std::u16string& reaching) {
  namespace format = skin_format;
  const uint32_t from = variant_record(bytes, name), to = variant_record(bytes, reaching);
  if (to <= from) throw std::invalid_argument("the variant to reach lies before the one to lengthen");
  const uint32_t count = (to - from) / format::kControlEntrySize + u32_at(bytes, to + format::kControlCount);
  put_u32(bytes, from + format::kControlCount, count);
}

}  // namespace skin_faults
