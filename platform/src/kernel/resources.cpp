// Module resources, read from the module's file so that a library loaded as a data file runs
// none of its code. The file is checked as it is read: it may be anybody's.
#include "kernel/resources.h"

#include <cstring>
#include <vector>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/regular_file.h"
#include "kernel/modules.h"

namespace resources {
namespace {

constexpr char kSection[] = ".halvane_resources";
constexpr uint64_t kMaxSectionNames = 1 << 20;
constexpr uint64_t kMaxTable = 64ull << 20;
constexpr uint16_t kMaxSections = 4096;

class File {
 public:
  explicit File(const std::string& path) {
    struct stat st;
    fd_ = files::open_regular(path, &st);
    if (fd_ >= 0) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Whether the file has `count` bytes at `offset`: asked before room is made for them, so that
  // what a header claims costs no more than the file holds.
  bool holds(uint64_t offset, uint64_t count) const { return fd_ >= 0 && offset <= size_ && count <= size_ - offset; }

  // Reads exactly `count` bytes at `offset`, inside the file.
  bool read(uint64_t offset, void* into, uint64_t count) const {
    if (!holds(offset, count)) return false;
    auto* p = static_cast<char*>(into);
    while (count > 0) {
      ssize_t n = ::pread(fd_, p, count, static_cast<off_t>(offset));
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

std::optional<std::string> read_section(const File& file) {
  Elf64_Ehdr eh;
  if (!file.read(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
      eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shnum > kMaxSections ||
      eh.e_shstrndx >= eh.e_shnum)
    return std::nullopt;
  if (!file.holds(eh.e_shoff, sizeof(Elf64_Shdr) * eh.e_shnum)) return std::nullopt;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (!file.read(eh.e_shoff, sections.data(), sizeof(Elf64_Shdr) * sections.size())) return std::nullopt;
  const Elf64_Shdr& names_header = sections[eh.e_shstrndx];
  if (names_header.sh_type != SHT_STRTAB || names_header.sh_size > kMaxSectionNames ||
      !file.holds(names_header.sh_offset, names_header.sh_size))
    return std::nullopt;
  std::string names(names_header.sh_size, '\0');
  if (!file.read(names_header.sh_offset, names.data(), names.size())) return std::nullopt;
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_name >= names.size() || s.sh_type == SHT_NOBITS) continue;
    if (names.compare(s.sh_name, sizeof kSection, kSection, sizeof kSection) != 0) continue;  // with its zero
    if (s.sh_size > kMaxTable || !file.holds(s.sh_offset, s.sh_size)) return std::nullopt;
    std::string table(s.sh_size, '\0');
    if (!file.read(s.sh_offset, table.data(), table.size())) return std::nullopt;
    return table;
  }
  return std::nullopt;
}

uint32_t little(const std::string& t, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(t[at + static_cast<size_t>(i)]);
  return v;
}

// Calls `visit` (kind, number, bytes) for each resource of the table of the file until it answers
// true; false when the file has no intact table or nothing was accepted.
template <typename Visit>
bool walk_table(const std::string& host_path, Visit visit) {
  if (host_path.empty()) return false;
  File file(host_path);
  auto table = read_section(file);
  if (!table || table->size() < 8 || table->compare(0, 4, "HRES") != 0 || little(*table, 4, 4) != 1) return false;
  const std::string& t = *table;
  size_t at = 8;
  while (t.size() - at >= 8) {
    uint32_t k = little(t, at, 2), n = little(t, at + 2, 2), size = little(t, at + 4, 4);
    if (k == 0) break;  // the end (zeros a sanitizer may add after the table included)
    at += 8;
    if (size > t.size() - at) break;
    if (visit(k, n, std::string_view(t).substr(at, size))) return true;
    at += size + (4 - size % 4) % 4;
    if (at > t.size()) break;
  }
  return false;
}

// Types and names of typed resources compare without regard to the case of ASCII letters.
bool same_word(std::string_view stored, const std::u16string& wanted) {
  if (stored.size() != wanted.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    char16_t a = static_cast<unsigned char>(stored[i]), b = wanted[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> find_in_file(const std::string& host_path, WORD kind, WORD id) {
  if (kind == 0 || kind == typed) return std::nullopt;
  std::optional<std::string> found;
  walk_table(host_path, [&](uint32_t k, uint32_t n, std::string_view bytes) {
    if (k != kind || n != id) return false;
    found = std::string(bytes);
    return true;
  });
  return found;
}

std::optional<WORD> first_in_file(const std::string& host_path, WORD kind) {
  if (kind == 0 || kind == typed) return std::nullopt;
  std::optional<WORD> first;
  walk_table(host_path, [&](uint32_t k, uint32_t n, std::string_view) {
    if (k == kind && n != 0 && (!first || n < *first)) first = static_cast<WORD>(n);
    return false;
  });
  return first;
}

std::optional<std::string> find_typed_in_file(const std::string& host_path, const std::u16string& type,
                                              const std::u16string& name) {
  if (type.empty() || name.empty()) return std::nullopt;
  std::optional<std::string> found;
  walk_table(host_path, [&](uint32_t k, uint32_t, std::string_view bytes) {
    if (k != typed) return false;
    // type, a zero byte, name, a zero byte, the data: a record without both zeros is damaged.
    const size_t type_end = bytes.find('\0');
    if (type_end == std::string_view::npos) return false;
    const size_t name_end = bytes.find('\0', type_end + 1);
    if (name_end == std::string_view::npos) return false;
    if (!same_word(bytes.substr(0, type_end), type) ||
        !same_word(bytes.substr(type_end + 1, name_end - type_end - 1), name))
      return false;
    found = std::string(bytes.substr(name_end + 1));
    return true;
  });
  return found;
}

std::optional<std::string> find(HMODULE module, WORD kind, WORD id) {
  auto info = modules::info(module);
  if (!info) return std::nullopt;
  return find_in_file(info->host_path, kind, id);
}

std::optional<std::string> find_typed(HMODULE module, const std::u16string& type, const std::u16string& name) {
  auto info = modules::info(module);
  if (!info) return std::nullopt;
  return find_typed_in_file(info->host_path, type, name);
}

}  // namespace resources
