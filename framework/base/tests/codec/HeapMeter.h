// What a piece of code takes from the heap through operator new on the metering thread, while a
// meter runs: the sum of its allocations, an upper bound on what it holds at once, and the
// largest single one. This test program's global operator new counts for it.
#pragma once

#include <cstddef>

class HeapMeter {
 public:
  HeapMeter();
  ~HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;

  size_t allocated() const;
  size_t largest() const;
};
