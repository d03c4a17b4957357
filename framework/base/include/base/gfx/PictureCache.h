// The process-wide table of loaded pictures that picture handles share.
#pragma once

#include <base/gfx/PictureRep.h>

#include <cstdint>
#include <map>
#include <memory>

// Exists while at least one handle does; entries live while some handle uses them. Used on the
// user-interface thread only.
class PictureCache {
 public:
  struct Entry {
    int32_t uses = 0;
    std::unique_ptr<PictureRep> rep;
  };
  using Table = std::map<PictureKey, Entry>;
  using Position = Table::iterator;

  // One live handle more or less; the first creates the table and the last destroys it.
  static void add_user();
  static void remove_user();
  // Finds or loads the picture and counts one use of it; a load searches the key's archive
  // through `archive` when given (see PictureRep). Needs a live handle.
  static Position acquire(const PictureKey& key, ZipReader* archive = nullptr);
  // One use less; the last frees the picture. The end position is ignored.
  static void release(Position position);
  // The position of no picture. Needs a live handle.
  static Position end();

  static int32_t live_handles();
  // 0 while there is no table.
  static size_t entry_count();
};
