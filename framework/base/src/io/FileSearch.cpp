#include <base/io/FileSearch.h>

#include <base/io/Log.h>
#include <base/io/Paths.h>

bool FileVisitor::on_file(const std::u16string&) { return true; }
bool FileVisitor::on_directory(const std::u16string&) { return true; }
FileVisitor::~FileVisitor() = default;

bool FileNameCollector::on_file(const std::u16string& path) {
  names_.push_back(path);
  return true;
}

bool DirectoryNameCollector::on_directory(const std::u16string& path) {
  names_.push_back(path);
  return true;
}

namespace {

const std::u16string& dot() {
  static const std::u16string kName = u".";
  return kName;
}

const std::u16string& dot_dot() {
  static const std::u16string kName = u"..";
  return kName;
}

std::u16string joined(const std::u16string& folder, const std::u16string& name) {
  return folder.empty() ? name : join_path(folder, name);
}

std::u16string entry_name(const WIN32_FIND_DATAW& data) {
  size_t length = 0;
  while (length < MAX_PATH && data.cFileName[length] != 0) ++length;
  return std::u16string(data.cFileName, length);
}

bool is_directory(const WIN32_FIND_DATAW& data) { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// False when the visitor stopped the walk.
bool walk(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_mask,
          const std::u16string& folder_mask, bool recurse) {
  WIN32_FIND_DATAW data;
  {
    SearchHandle files(FindFirstFileW(expand_path_macros(joined(folder, file_mask)).c_str(), &data));
    for (bool more = files.valid(); more; more = FindNextFileW(files.get(), &data) != FALSE) {
      if (!is_directory(data) && !visitor.on_file(joined(folder, entry_name(data)))) return false;
    }
  }
  SearchHandle folders(FindFirstFileW(expand_path_macros(joined(folder, folder_mask)).c_str(), &data));
  for (bool more = folders.valid(); more; more = FindNextFileW(folders.get(), &data) != FALSE) {
    if (!is_directory(data)) continue;
    const std::u16string name = entry_name(data);
    if (name == dot() || name == dot_dot()) continue;
    const std::u16string path = joined(folder, name);
    if (!visitor.on_directory(path)) return false;
    // A visitor that stops inside a subfolder ends only that subfolder's walk.
    if (recurse) walk(visitor, path, file_mask, folder_mask, recurse);
  }
  return true;
}

}  // namespace

bool find_files(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_mask,
                const std::u16string& folder_mask, bool recurse) {
  walk(visitor, folder, file_mask, folder_mask, recurse);
  return true;
}

bool find_drives(FileVisitor& visitor) {
  const std::u16string documents = expand_path_macros(u"%my_documents%");
  get_log().write_text(u"find_drives: mydoc={").write_string(documents).write_text(u"}\n");
  WIN32_FIND_DATAW data;
  SearchHandle search(FindFirstFileW(u"\\*", &data));
  for (bool more = search.valid(); more; more = FindNextFileW(search.get(), &data) != FALSE) {
    const DWORD card = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
    if ((data.dwFileAttributes & card) != card) continue;
    const std::u16string path = u"\\" + entry_name(data);
    if (path_has_prefix(path, documents)) {
      get_log().write_text(u"skipping result={").write_string(path).write_text(u"}\n");
      continue;
    }
    get_log().write_text(u"returning result={").write_string(path).write_text(u"}\n");
    if (!visitor.on_directory(path)) break;
  }
  return true;
}
