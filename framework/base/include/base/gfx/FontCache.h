// The process-wide table of platform fonts, shared by font handles and counted by their uses.
#pragma once

#include <base/gfx/FontDescription.h>
#include <base/gfx/FontRep.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

class FontCache {
 public:
  struct Entry {
    int32_t use_count = 0;
    std::unique_ptr<FontRep> rep;
  };
  using Table = std::map<FontDescription, Entry, FontDescription::Less>;
  using Position = Table::iterator;

  // The count of live font handles: the first creates the empty table, the last destroys it.
  static void add_user();
  static void remove_user();

  // Finds the description's entry or creates its font; either way one use more.
  static Position acquire(const FontDescription& description);
  // One use less; the last use destroys the font and erases the entry. `none()` is ignored.
  static void release(Position entry);
  // The position that stands for no font; valid while some handle lives.
  static Position none();

  // Entries in the table (0 while there is none).
  static size_t size();
};
