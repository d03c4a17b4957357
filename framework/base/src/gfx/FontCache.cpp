/*
 * Shares one FontRep among the handles whose descriptions compare equal and drops it when its use
 * count reaches zero. The table exists only while handles do, so add_user must come before
 * acquire, release or none, and remove_user after the handle's last release.
 */
#include <base/gfx/FontCache.h>

#include <cassert>

namespace {

// User-interface thread only, like the handles.
int live_handles = 0;
FontCache::Table* table = nullptr;

}  // namespace

void FontCache::add_user() {
  if (live_handles++ == 0) table = new Table;
}

void FontCache::remove_user() {
  assert(live_handles > 0);
  if (--live_handles == 0) {
    delete table;
    table = nullptr;
  }
}

FontCache::Position FontCache::acquire(const FontDescription& description) {
  Position entry = table->find(description);
  if (entry == table->end()) {
    entry = table->emplace(description, Entry{0, std::make_unique<FontRep>(description)}).first;
  }
  ++entry->second.use_count;
  return entry;
}

void FontCache::release(Position entry) {
  // The end position stands for no font and carries no count.
  if (entry == table->end()) return;
  if (--entry->second.use_count == 0) table->erase(entry);
}

FontCache::Position FontCache::none() { return table->end(); }

size_t FontCache::size() { return table ? table->size() : 0; }
