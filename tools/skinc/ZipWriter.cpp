/*
 * Builds a complete ZIP archive in memory from pairs of name and bytes. A single pass adds each
 * entry's local header, name and data to one string and its central directory record to another;
 * the directory and the end record follow last. Each directory record holds the offset at which
 * its local header began, so nothing may be inserted before an entry afterwards. Numbers are
 * appended low byte first.
 */
#include "ZipWriter.h"

#include "SourceError.h"

#include <cstdint>
#include <map>
#include <stdexcept>

namespace skinc {
namespace {

// The CRC-32 that ZIP uses, worked out bit by bit without a table; empty data gives 0.
uint32_t crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Folds ASCII letters only; other bytes must match exactly.
std::string folded(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

}  // namespace

std::string build_stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  if (entries.size() > 0xFFFF) throw std::length_error("too many ZIP entries");
  std::string out;
  std::string directory;
  std::map<std::string, const std::string*> written;  // folded name: the bytes written under it
  // Counts entries really written, as repeats are skipped; the end record needs this number, not
  // entries.size().
  uint32_t count = 0;
  for (const auto& [name, data] : entries) {
    const auto [at, added] = written.emplace(folded(name), &data);
    if (!added) {
      if (*at->second == data) continue;
      throw tools::SourceError{0, "two different files would be the archive's entry \"" + name + "\"", {}};
    }
    ++count;
    // Checked before the sizes are narrowed to the 16-bit and 32-bit fields below.
    if (name.size() > 0xFFFF || data.size() > 0x7FFFFFFF || out.size() > 0x7FFFFFFF)
      throw std::length_error("ZIP entry too large");
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = crc32(data);
    const uint32_t size = static_cast<uint32_t>(data.size());
    put32(out, 0x04034B50);
    put16(out, 10);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put32(out, 0);   // time and date
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<uint32_t>(name.size()));
    put16(out, 0);
    out += name;
    out += data;

    put32(directory, 0x02014B50);
    put16(directory, 20);  // made by
    put16(directory, 10);  // version needed
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<uint32_t>(name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += name;
  }
  const uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace skinc
