// skinc: compiles skin sources into binary skins, packs them with their pictures, prints them back.
#include "SkinCompiler.h"
#include "ZipWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

int usage() {
  std::cerr << "usage: skinc compile SOURCE OUTPUT.skin [--zip ARCHIVE] [--pictures FOLDER] [--depfile FILE]\n"
               "       skinc print SKIN [OUTPUT]\n";
  return 2;
}

bool read_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The build rule's dependencies in the make syntax that build tools read: the skin depends on
// its source and every file the source includes, so that a change to a shared file rebuilds it.
std::string dependencies(const std::string& output, const std::vector<std::string>& sources) {
  const auto escaped = [](const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == ' ' || c == '#') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string text = escaped(output) + ":";
  for (const std::string& source : sources) text += " " + escaped(source);
  return text + "\n";
}

// The files of `folder` that belong to a picture: its own name with any extension, or its
// name followed by '_' (its masks and its scaled versions).
std::vector<fs::path> picture_files(const fs::path& folder, const std::u16string& name) {
  std::vector<fs::path> files;
  const std::string wanted(name.begin(), name.end());
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    const std::string stem = entry.path().stem().string();
    if (stem == wanted ||
        (stem.size() > wanted.size() && stem.compare(0, wanted.size(), wanted) == 0 && stem[wanted.size()] == '_'))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

int compile_command(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string source = argv[2];
  const std::string output = argv[3];
  std::string archive;
  std::string pictures;
  std::string depfile;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--zip" && i + 1 < argc) {
      archive = argv[++i];
    } else if (arg == "--pictures" && i + 1 < argc) {
      pictures = argv[++i];
    } else if (arg == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else {
      return usage();
    }
  }
  std::string bytes;
  skinc::Skin skin;
  try {
    skin = skinc::parse_file(source);
    bytes = skinc::compile(skin);
  } catch (const tools::SourceError& error) {
    return tools::report(error, source);
  }
  // The archive is made before anything is written, so that a refused one leaves no output.
  std::string zip;
  if (!archive.empty()) {
    std::vector<std::pair<std::string, std::string>> entries;
    entries.emplace_back(fs::path(output).filename().string(), bytes);
    if (!pictures.empty()) {
      for (const std::u16string& name : skin.pictures) {
        for (const fs::path& file : picture_files(pictures, name)) {
          std::string data;
          if (!read_file(file.string(), data)) return tools::report({0, "cannot read", {}}, file.string());
          entries.emplace_back(file.filename().string(), std::move(data));
        }
      }
    }
    try {
      zip = skinc::build_stored_zip(entries);
    } catch (const tools::SourceError& error) {
      return tools::report(error, archive);
    }
  }
  if (!write_file(output, bytes)) return tools::report({0, "cannot write", {}}, output);
  if (!depfile.empty() && !write_file(depfile, dependencies(output, skin.files)))
    return tools::report({0, "cannot write", {}}, depfile);
  if (!archive.empty() && !write_file(archive, zip)) return tools::report({0, "cannot write", {}}, archive);
  return 0;
}

int print_command(int argc, char** argv) {
  if (argc < 3 || argc > 4) return usage();
  std::string bytes;
  if (!read_file(argv[2], bytes)) return tools::report({0, "cannot read", {}}, argv[2]);
  std::string text;
  try {
    text = skinc::print_source(skinc::read_binary(bytes));
  } catch (const tools::SourceError& error) {
    return tools::report(error, argv[2]);
  }
  if (argc == 4) {
    if (!write_file(argv[3], text)) return tools::report({0, "cannot write", {}}, argv[3]);
    return 0;
  }
  std::cout << text;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "compile") return compile_command(argc, argv);
  if (command == "print") return print_command(argc, argv);
  return usage();
}
