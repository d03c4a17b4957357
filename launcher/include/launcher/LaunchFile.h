// launch.ini: the user's items and the three display choices. The program reads and writes it,
// the Today plug-in reads it; both go through this class, so they share its format and limits,
// and both hold the named mutex kMutexName around their reads and writes.
#pragma once

#include <base/io/Xml.h>
#include <launcher/DocumentFile.h>
#include <launcher/Item.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class LaunchFile {
 public:
  // Far beyond any list a user builds (an item takes about a hundred bytes), and small enough
  // to read at once. The program keeps every item of a file it reads: this is its only bound.
  static constexpr size_t kMaxBytes = 8 * 1024 * 1024;
  // The most items the Today plug-in builds from the file, so that a crafted file cannot make it
  // build, and fetch icons for, items without end. It only shows the list and never writes it
  // back, so what it leaves out is not lost.
  static constexpr size_t kMaxItems = 4096;
  static constexpr size_t kEveryItem = static_cast<size_t>(-1);
  static constexpr const char16_t* kMutexName = u"Halvane";
  // Damaged files kept aside: launch.ini.bad, launch.ini.bad2, ... up to this many.
  static constexpr int kMaxCopiesAside = 99;

  // Builds the item for one child of "Items"; null skips the child. The program and the
  // plug-in each pass their own, so each gets its own item classes.
  using ItemFactory = Item* (*)(const XmlNode& node);

  // The display choices that travel in the file's "Properties".
  struct Choices {
    std::u16string background;
    int indent = 1;
    bool large_icons = false;
  };

  // `path` may hold path macros.
  explicit LaunchFile(std::u16string path);

  const std::u16string& path() const { return path_; }

  // Reads the file: a "Launch" document of at most kMaxBytes. When it is `read`, `items`
  // holds its items in file order (at most `max_items`, a log line telling of the rest),
  // `choices.background` the file's background or none, and the indent and icon size the
  // file's values where it gives them. Any other answer (`missing`, `busy` for a file another
  // process holds open, or `damaged` for one that is unreadable, too large or no "Launch"
  // document) leaves both arguments unchanged; with `damaged`, `why` gets the rule the file
  // broke. The caller holds the mutex when it must not meet the program's write.
  DocumentState read(ItemFactory make_item, std::vector<std::unique_ptr<Item>>& items, Choices& choices, Status& why,
                     size_t max_items = kEveryItem) const;
  // The log line for a damaged file: "launch.ini {path} damaged: " and the rule.
  void log_damaged(const Status& why) const;

  // Writes the items and choices through a temporary file beside the file, replacing it only
  // once the new one is whole. False, with a log line, when it was not written; then `error`,
  // when given, gets the system's error code (ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ...). The
  // caller holds the mutex.
  bool write(std::span<const std::unique_ptr<Item>> items, const Choices& choices, uint32_t* error = nullptr) const;

  // Moves a damaged file to the file's name with ".bad" added, or when that is taken ".bad2",
  // ".bad3" and so on, never over an earlier copy; true when it was moved (and then `kept_as`,
  // when given, gets the copy's path with macros expanded) or there was no file. Otherwise
  // `error`, when given, gets the system's error code. Logs what it did. The caller holds the
  // mutex.
  bool keep_aside(std::u16string* kept_as = nullptr, uint32_t* error = nullptr) const;

 private:
  std::u16string path_;
};
