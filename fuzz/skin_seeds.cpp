// Writes the seeds of the skin targets: each skin source compiled, plain and packed with a
// small picture for every picture it names (so that the skin loads and its forms can be built),
// and crafted skins of the shapes that make lookups and form building expensive.
// Usage: skin_seeds OUTPUT_FOLDER SOURCE.skinsrc...
#include "SkinCompiler.h"
#include "ZipWriter.h"
#include "support/CraftedSkins.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 24-bit 4 x 4 BMP of one colour.
std::string solid_bmp(uint32_t colour) {
  constexpr uint32_t side = 4, stride = 12;
  std::string out = "BM";
  put(out, 54 + stride * side, 4);
  put(out, 0, 4);
  put(out, 54, 4);
  put(out, 40, 4);
  put(out, side, 4);
  put(out, side, 4);
  put(out, 1, 2);
  put(out, 24, 2);
  for (int i = 0; i < 6; ++i) put(out, 0, 4);
  for (uint32_t i = 0; i < side * side; ++i) put(out, colour, 3);
  return out;
}

bool write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool compile_source(const fs::path& source, const fs::path& folder) {
  std::ifstream in(source, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  skinc::Skin skin;
  std::string bytes;
  try {
    skin = skinc::parse_source(text.str());
    bytes = skinc::compile(skin);
  } catch (const skinc::SourceError& error) {
    std::cerr << source.string() << ":" << error.line << ": " << error.message << "\n";
    return false;
  }
  const std::string stem = source.stem().string();
  std::vector<std::pair<std::string, std::string>> entries{{stem + ".skin", bytes}};
  for (size_t i = 0; i < skin.pictures.size(); ++i) {
    const std::u16string& name = skin.pictures[i];
    entries.emplace_back(std::string(name.begin(), name.end()) + ".bmp",
                         solid_bmp(0x204080u + 0x1F3D5Bu * uint32_t(i)));
  }
  return write_file(folder / (stem + ".skin"), bytes) &&
         write_file(folder / (stem + "-pictures.zip"), skinc::build_stored_zip(entries));
}

// A form whose templates fan out up to the bound of a form's controls, beside `others` forms,
// so that every lookup that searches all forms in turn shows.
std::string fan_out_among_forms(int others) {
  std::string source = crafted::fan_out_source(12, 2);
  for (int i = 0; i < others; ++i) source += "form Other" + std::to_string(i) + " {\n  Size = 10 10\n}\n";
  return source;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: skin_seeds OUTPUT_FOLDER SOURCE.skinsrc...\n";
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  bool ok = true;
  for (int i = 2; i < argc; ++i) ok = compile_source(argv[i], folder) && ok;
  // Small enough to run in a moment, large enough that a lookup or a build that grows faster
  // than the skin shows as a slow input.
  const std::pair<const char*, std::string> crafted[] = {
      {"crafted-long-names.skin", crafted::long_names_skin(16384)},
      {"crafted-self-linked-variant.skin", crafted::self_linked_variant_skin(u"FormMain")},
      {"crafted-fan-out.skin", crafted::fan_out_skin(12, 2)},
      {"crafted-fan-out-among-forms.skin", skinc::compile(skinc::parse_source(fan_out_among_forms(2000)))},
  };
  for (const auto& [name, bytes] : crafted) ok = write_file(folder / name, bytes) && ok;
  return ok ? 0 : 1;
}
