// Writes the seeds of module_resources_fuzz: small ELF files of the shape the build gives our
// modules (a section ".halvane_resources" holding the resource table, see
// platform/cmake/pack_resources.cmake), made from the platform tests' resource pictures, and
// one without the section.
// Usage: module_seeds OUTPUT_FOLDER ICON.png BITMAP.png
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void align(std::string& out, size_t to) { out.resize((out.size() + to - 1) / to * to, '\0'); }

// A record of the table: kind, number, size, the bytes and zeros to a multiple of four.
void record(std::string& table, uint16_t kind, uint16_t number, const std::string& bytes) {
  put(table, kind, 2);
  put(table, number, 2);
  put(table, static_cast<uint32_t>(bytes.size()), 4);
  table += bytes;
  align(table, 4);
}

template <typename T>
void append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A 64-bit little-endian shared object with no code: its section names and, when `table` is
// given, the resource section.
std::string elf(const std::string* table) {
  const std::string names = std::string("\0.shstrtab\0.halvane_resources\0", 31);
  std::string out(sizeof(Elf64_Ehdr), '\0');
  const size_t names_at = out.size();
  out += names;
  align(out, 8);
  const size_t table_at = out.size();
  if (table) out += *table;
  align(out, 8);

  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_shoff = out.size();
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = table ? 3 : 2;
  header.e_shstrndx = 1;
  std::memcpy(out.data(), &header, sizeof header);

  append(out, Elf64_Shdr{});
  Elf64_Shdr section{};
  section.sh_name = 1;
  section.sh_type = SHT_STRTAB;
  section.sh_offset = names_at;
  section.sh_size = names.size();
  section.sh_addralign = 1;
  append(out, section);
  if (table) {
    section.sh_name = 11;
    section.sh_type = SHT_PROGBITS;
    section.sh_flags = SHF_ALLOC;
    section.sh_offset = table_at;
    section.sh_size = table->size();
    section.sh_addralign = 4;
    append(out, section);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: module_seeds OUTPUT_FOLDER ICON.png BITMAP.png\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string icon = read(argv[2]), bitmap = read(argv[3]);
  if (icon.empty() || bitmap.empty()) {
    std::cerr << "module_seeds: cannot read the pictures\n";
    return 1;
  }
  std::filesystem::create_directories(folder);

  // Icons 1 and 7 (the first is the program's), bitmap 1, a marker of a named type, the end.
  std::string table = "HRES";
  put(table, 1, 4);
  record(table, 3, 7, icon);
  record(table, 3, 1, icon);
  record(table, 2, 1, bitmap);
  record(table, 0xFFFF, 0, std::string("CEUX\0HI_RES_AWARE\0\x01\x00", 20));
  put(table, 0, 8);
  const std::string empty = std::string("HRES\x01\0\0\0", 8) + std::string(8, '\0');

  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"pictures.exe", elf(&table)},
      {"empty-table.dll", elf(&empty)},
      {"no-table.dll", elf(nullptr)},
  };
  for (const auto& seed : seeds) {
    std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
    out << seed.bytes;
    if (!out) {
      std::cerr << "module_seeds: cannot write " << (folder / seed.name).string() << "\n";
      return 1;
    }
  }
  return 0;
}
