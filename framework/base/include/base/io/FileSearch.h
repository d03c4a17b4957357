// Walking folders with a visitor, and finding the device's storage cards.
#pragma once

#include <platform/files.h>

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

// Hands the visitor the files of `folder` matching `file_mask`, then its subfolders
// matching `folder_mask`, entering each before the next when `recurse` is set. Paths
// are the folder as given (macros unexpanded) joined with the entry's name.
bool find_files(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_mask,
                const std::u16string& folder_mask, bool recurse);
// Hands the visitor's on_directory each storage card ("\" + name) except the one that
// holds the documents folder.
bool find_drives(FileVisitor& visitor);
