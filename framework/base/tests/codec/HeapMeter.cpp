/*
 * Replaces the program's global operator new and delete so that a HeapMeter can count what its
 * thread requests. The counters are per thread, start from zero with each meter and keep their
 * values after it ends. Frees are not subtracted.
 */
#include "HeapMeter.h"

#include <cstdlib>
#include <new>

namespace {

// One meter at a time per thread: a meter started inside another would count into it too.
thread_local bool metering = false;
thread_local size_t allocated_bytes = 0;
thread_local size_t largest_bytes = 0;

void* allocate(std::size_t size) noexcept {
  if (metering) {
    allocated_bytes += size;
    if (size > largest_bytes) largest_bytes = size;
  }
  // malloc(0) may return null, which operator new would report as out of memory.
  return std::malloc(size ? size : 1);
}

}  // namespace

HeapMeter::HeapMeter() {
  metering = true;
  allocated_bytes = largest_bytes = 0;
}

HeapMeter::~HeapMeter() { metering = false; }

size_t HeapMeter::allocated() const { return allocated_bytes; }

size_t HeapMeter::largest() const { return largest_bytes; }

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
// Each form of new here gets its memory from malloc, so each delete must pair it with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
