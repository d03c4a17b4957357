/*
 * Shares one PictureRep among handles with equal keys, counting uses per entry. The table exists
 * only while live is above zero, so add_user must precede acquire and end. Callers hold positions
 * across later inserts and erasures, so Table needs iterators that stay valid.
 */
#include <base/gfx/PictureCache.h>

#include <base/io/Log.h>

namespace {

PictureCache::Table* table = nullptr;
int32_t live = 0;

PictureCache::Table& the_table() {
  if (!table) fatal_error(u"PictureCache", u"Picture cache used without a live handle");
  return *table;
}

}  // namespace

void PictureCache::add_user() {
  if (live++ == 0) table = new Table;
}

void PictureCache::remove_user() {
  if (live <= 0) return;
  if (--live == 0) {
    delete table;
    table = nullptr;
  }
}

PictureCache::Position PictureCache::acquire(const PictureKey& key, ZipReader* archive) {
  Table& t = the_table();
  Position position = t.find(key);
  if (position == t.end()) {
    // Constructed before it is inserted: a load never sees a half-made entry.
    auto rep = std::make_unique<PictureRep>(key, archive);
    position = t.emplace(key, Entry{0, std::move(rep)}).first;
  }
  // A new entry starts at 0, so its first acquire leaves 1.
  ++position->second.uses;
  return position;
}

void PictureCache::release(Position position) {
  if (!table || position == table->end()) return;
  // Erasing the entry also destroys its PictureRep, which deletes its bitmaps.
  if (--position->second.uses <= 0) table->erase(position);
}

PictureCache::Position PictureCache::end() { return the_table().end(); }

int32_t PictureCache::live_handles() { return live; }

size_t PictureCache::entry_count() { return table ? table->size() : 0; }
