#include <base/io/FileSearch.h>

#include <base/io/Log.h>
#include <base/io/Paths.h>

#include <set>
#include <utility>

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

// One walk: the folders it entered, by the identity of what they are (a link's target), and
// what it has read so far.
class Walk {
 public:
  Walk(FileVisitor& visitor, const std::u16string& file_mask, const std::u16string& folder_mask, bool recurse,
       const WalkLimits& limits)
      : visitor_(visitor), file_mask_(file_mask), folder_mask_(folder_mask), recurse_(recurse), limits_(limits) {}

  void run(const std::u16string& folder) {
    if (limits_.folders == 0) {
      report_.cut = true;
      return;
    }
    if (recurse_) note_entered(identity_of(folder));
    walk(folder);
  }
  const WalkReport& report() const { return report_; }

 private:
  struct Subfolder {
    std::u16string name;
    DWORD identity;
  };

  // False when the visitor stopped this folder or a limit cut the walk.
  bool walk(const std::u16string& folder) {
    ++report_.folders;
    WIN32_FIND_DATAW data;
    const bool one_search = file_mask_ == folder_mask_;
    std::vector<Subfolder> subfolders;
    {
      SearchHandle files(FindFirstFileW(expand_path_macros(joined(folder, file_mask_)).c_str(), &data));
      for (bool more = files.valid(); more; more = FindNextFileW(files.get(), &data) != FALSE) {
        if (!take_entry()) return false;
        if (!is_directory(data)) {
          if (!visitor_.on_file(joined(folder, entry_name(data)))) return false;
        } else if (one_search && !is_dot(entry_name(data))) {
          subfolders.push_back({entry_name(data), data.dwOID});
        }
      }
    }
    if (one_search) {
      for (const Subfolder& subfolder : subfolders)
        if (!folder_found(folder, subfolder.name, subfolder.identity)) return false;
      return true;
    }
    SearchHandle folders(FindFirstFileW(expand_path_macros(joined(folder, folder_mask_)).c_str(), &data));
    for (bool more = folders.valid(); more; more = FindNextFileW(folders.get(), &data) != FALSE) {
      if (!take_entry()) return false;
      if (!is_directory(data) || is_dot(entry_name(data))) continue;
      if (!folder_found(folder, entry_name(data), data.dwOID)) return false;
    }
    return true;
  }

  // Reports a subfolder and, when the walk recurses, enters it unless it was entered before.
  // False when the visitor stopped the folder holding it or a limit cut the walk.
  bool folder_found(const std::u16string& folder, const std::u16string& name, DWORD identity) {
    const std::u16string path = joined(folder, name);
    if (!visitor_.on_directory(path)) return false;
    if (!recurse_ || !note_entered(identity)) return true;
    if (report_.folders >= limits_.folders) {
      report_.cut = true;
      return false;
    }
    // A visitor that stops inside a subfolder ends only that subfolder's walk.
    walk(path);
    return !report_.cut;
  }

  bool take_entry() {
    if (report_.entries >= limits_.entries) {
      report_.cut = true;
      return false;
    }
    ++report_.entries;
    return true;
  }

  // False when a folder of this identity was entered before. An unknown identity (0) is
  // always new: the folder limit still bounds such a walk.
  bool note_entered(DWORD identity) { return identity == 0 || entered_.insert(identity).second; }

  // The identity of the folder a walk starts in; 0 when it cannot be had (the root).
  static DWORD identity_of(const std::u16string& folder) {
    const std::u16string path = strip_trailing_separator(expand_path_macros(folder));
    if (path.empty()) return 0;
    WIN32_FIND_DATAW data;
    SearchHandle search(FindFirstFileW(path.c_str(), &data));
    return search.valid() && is_directory(data) ? data.dwOID : 0;
  }

  static bool is_dot(const std::u16string& name) { return name == dot() || name == dot_dot(); }

  FileVisitor& visitor_;
  const std::u16string& file_mask_;
  const std::u16string& folder_mask_;
  const bool recurse_;
  const WalkLimits limits_;
  WalkReport report_;
  std::set<DWORD> entered_;
};

}  // namespace

WalkReport walk_files(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_mask,
                      const std::u16string& folder_mask, bool recurse, const WalkLimits& limits) {
  Walk walk(visitor, file_mask, folder_mask, recurse, limits);
  walk.run(folder);
  return walk.report();
}

bool find_files(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_mask,
                const std::u16string& folder_mask, bool recurse) {
  walk_files(visitor, folder, file_mask, folder_mask, recurse, kDefaultWalkLimits);
  return true;
}

namespace {

class CappedCollector : public FileVisitor {
 public:
  CappedCollector(size_t cap, CapCounts counts) : cap_(cap), counts_(counts) {}

  bool on_file(const std::u16string& path) override {
    if (!take(true)) return false;
    found.names.push_back(path);
    return true;
  }
  bool on_directory(const std::u16string&) override { return take(counts_ == CapCounts::kFilesAndFolders); }

  CollectedFiles found;

 private:
  // False from the first entry past the cap on: a stopped subfolder hands the walk back to its
  // parent, which is then stopped at its next entry.
  bool take(bool counted) {
    if (met_ >= cap_) found.cut = true;
    if (found.cut) return false;
    if (counted) ++met_;
    return true;
  }

  const size_t cap_;
  const CapCounts counts_;
  size_t met_ = 0;
};

}  // namespace

CollectedFiles collect_files(const std::u16string& folder, const std::u16string& file_mask, bool recurse,
                             const WalkLimits& limits, size_t cap, CapCounts counts) {
  CappedCollector collector(cap, counts);
  if (walk_files(collector, folder, file_mask, u"*", recurse, limits).cut) collector.found.cut = true;
  return std::move(collector.found);
}

bool find_drives(FileVisitor& visitor) {
  const std::u16string documents = expand_path_macros(u"%my_documents%");
  // The log's switch read once for the search's lines: the Storage gauge searches at every refresh.
  Writer& log = get_log();
  log.write_text(u"find_drives: mydoc={").write_string(documents).write_text(u"}\n");
  WIN32_FIND_DATAW data;
  SearchHandle search(FindFirstFileW(u"\\*", &data));
  for (bool more = search.valid(); more; more = FindNextFileW(search.get(), &data) != FALSE) {
    const DWORD card = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
    if ((data.dwFileAttributes & card) != card) continue;
    const std::u16string path = u"\\" + entry_name(data);
    if (path_has_prefix(path, documents)) {
      log.write_text(u"skipping result={").write_string(path).write_text(u"}\n");
      continue;
    }
    log.write_text(u"returning result={").write_string(path).write_text(u"}\n");
    if (!visitor.on_directory(path)) break;
  }
  return true;
}
