/*
 * Ties Windows locks, COM initialisation and a malloc block to object lifetimes: constructors
 * acquire, destructors give back. A CriticalSectionLock enters its section at once and leaves it
 * when destroyed, so the section must live until then. The atomic functions return the updated
 * count, which is how ByteBuffer notices zero.
 */
#include <base/core/Locks.h>

#include <cstdlib>

CriticalSection::CriticalSection() : section_(new CRITICAL_SECTION) { InitializeCriticalSection(section_); }

CriticalSection::~CriticalSection() {
  DeleteCriticalSection(section_);
  delete section_;
}

void CriticalSection::enter() { EnterCriticalSection(section_); }
void CriticalSection::leave() { LeaveCriticalSection(section_); }

CriticalSectionLock::CriticalSectionLock(CriticalSection& section) : section_(section) { section_.enter(); }
CriticalSectionLock::~CriticalSectionLock() { section_.leave(); }

LONG atomic_increment(LONG volatile& counter) { return InterlockedIncrement(&counter); }
LONG atomic_decrement(LONG volatile& counter) { return InterlockedDecrement(&counter); }

// GetLastError is read straight after creation, before another API call can overwrite it.
NamedMutexLock::NamedMutexLock(const std::u16string& name) : cell_(new HANDLE(nullptr)) {
  *cell_ = CreateMutexW(nullptr, TRUE, name.c_str());
  // A mutex that already existed was not given to us: wait for it.
  if (*cell_ && GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(*cell_, INFINITE);
}

NamedMutexLock::~NamedMutexLock() {
  if (*cell_) {
    ReleaseMutex(*cell_);
    CloseHandle(*cell_);
  }
  delete cell_;
}

ComScope::ComScope() { CoInitializeEx(nullptr, 0); }
ComScope::~ComScope() { CoUninitialize(); }

BufferHolder::BufferHolder(size_t size) : block_(std::malloc(size)) {}
BufferHolder::~BufferHolder() { free_buffer(); }

void BufferHolder::free_buffer() {
  std::free(block_);
  // Nulling the pointer lets the destructor run after an explicit call, as free ignores null.
  block_ = nullptr;
}
