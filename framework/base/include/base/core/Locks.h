// Scoped locks: critical sections, the named system mutex, COM initialisation, heap buffers.
#pragma once

#include <platform/kernel.h>

#include <cstddef>
#include <string>

// An in-process lock, recursive for the thread that holds it. The owner destroys it only
// when no thread holds or waits for it.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void enter();
  void leave();

 private:
  CRITICAL_SECTION* section_;
};

// Holds a critical section for the life of the scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& section);
  ~CriticalSectionLock();
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& section_;
};

// Counters shared between threads without a lock; both return the new value.
LONG atomic_increment(LONG volatile& counter);
LONG atomic_decrement(LONG volatile& counter);

// Holds the named system mutex, shared by every process of the device, for the life of the
// scope, waiting as long as another holds it. When the mutex cannot be created the scope
// runs unprotected.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(const std::u16string& name);
  ~NamedMutexLock();
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

  bool is_held() const { return *cell_ != nullptr; }

 private:
  HANDLE* cell_;
};

// Brackets COM use on the constructing thread.
class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
};

// Owns one block from the heap allocator, for buffers that a platform call fills.
class BufferHolder {
 public:
  explicit BufferHolder(size_t size);
  ~BufferHolder();
  BufferHolder(const BufferHolder&) = delete;
  BufferHolder& operator=(const BufferHolder&) = delete;

  void* get() const { return block_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(block_);
  }
  // Frees the held block; the holder is empty afterwards.
  void free_buffer();

 private:
  void* block_;
};
