// Walking folders with a visitor, and finding the device's storage cards.
#pragma once

#include <platform/files.h>

#include <cstddef>
#include <string>
#include <vector>

// The callback of a walk; answering false stops it.
class FileVisitor {
 public:
  virtual bool on_file(const std::u16string& path);
  virtual bool on_directory(const std::u16string& path);
  virtual ~FileVisitor();
};

// Keeps the path of every file, in the order of the walk.
class FileNameCollector : public FileVisitor {
 public:
  bool on_file(const std::u16string& path) override;
  const std::vector<std::u16string>& names() const { return names_; }

 private:
  std::vector<std::u16string> names_;
};

// Keeps the path of every folder (or storage card), in the order of the walk.
class DirectoryNameCollector : public FileVisitor {
 public:
  bool on_directory(const std::u16string& path) override;
  const std::vector<std::u16string>& names() const { return names_; }

 private:
  std::vector<std::u16string> names_;
};

// Closes a search handle when it goes out of scope.
class SearchHandle {
 public:
  explicit SearchHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~SearchHandle() { close(); }
  SearchHandle(const SearchHandle&) = delete;
  SearchHandle& operator=(const SearchHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void close() {
    if (valid()) FindClose(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// How far one walk may go. Folders and what they hold are outside input: a link back to a
// folder above, a tree of many folders or a folder of many files must not hold the caller.
struct WalkLimits {
  size_t folders;  // folders entered, the one the walk starts in included
  size_t entries;  // entries the walk's searches hand it, files and folders alike
};
// The bounds of find_files.
inline constexpr WalkLimits kDefaultWalkLimits{1024, 65536};

// What a walk did.
struct WalkReport {
  size_t folders = 0;  // folders entered
  size_t entries = 0;  // entries read
  bool cut = false;    // a limit ended the walk: the folder may hold more than the visitor saw
};

// Hands the visitor the files of `folder` matching `file_mask`, then its subfolders matching
// `folder_mask`, entering each before the next when `recurse` is set. Paths are the folder as
// given (macros unexpanded) joined with the entry's name. A false answer ends the walk of the
// folder it was given for; the enclosing folders go on.
// A folder is entered once: one met again (a link to a folder entered before, or to one above)
// is reported to on_directory but not entered. The walk ends, cut, where it would enter more
// folders or read more entries than `limits` allow. With equal masks each folder is searched
// once, its subfolders kept until its files are through.
WalkReport walk_files(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_mask,
                      const std::u16string& folder_mask, bool recurse, const WalkLimits& limits);
// walk_files within kDefaultWalkLimits; always true.
bool find_files(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_mask,
                const std::u16string& folder_mask, bool recurse);

// What counts against the cap of collect_files.
enum class CapCounts { kFiles, kFilesAndFolders };

// The files a bounded walk met, in the order of the walk.
struct CollectedFiles {
  std::vector<std::u16string> names;
  bool cut = false;  // the cap or a walk limit ended the walk: the folder may hold more files
};

// walk_files of `folder` (subfolders matched by "*") within `limits`, keeping the path of every
// file until `cap` entries, files or files and folders as `counts` says, have been met: the
// next entry, file or folder, ends the walk and marks it cut.
CollectedFiles collect_files(const std::u16string& folder, const std::u16string& file_mask, bool recurse,
                             const WalkLimits& limits, size_t cap, CapCounts counts = CapCounts::kFiles);

// Hands the visitor's on_directory each storage card ("\" + name) except the one that
// holds the documents folder.
bool find_drives(FileVisitor& visitor);
