#include "kernel/handles.h"

#include <pthread.h>
#include <mutex>
#include <unordered_map>

namespace kernel {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<HANDLE, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x1000;
};

Table& table() {
  static Table* t = [] {
    auto* created = new Table;  // outlives static destructors that close handles
    // A fork while another thread holds the lock would leave the child's copy locked for good.
    pthread_atfork([] { table().lock.lock(); }, [] { table().lock.unlock(); }, [] { table().lock.unlock(); });
    return created;
  }();
  return *t;
}

thread_local DWORD last_error = 0;

}  // namespace

DWORD Object::wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE make_handle(std::shared_ptr<Object> object) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  // Handle values are multiples of 4, never 0 or -1, and never reused soon.
  HANDLE h = reinterpret_cast<HANDLE>(t.next);
  t.next += 4;
  t.objects.emplace(h, std::move(object));
  return h;
}

std::shared_ptr<Object> lookup(HANDLE handle) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second;
}

bool release_handle(HANDLE handle) {
  std::shared_ptr<Object> doomed;  // destroyed outside the lock
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(handle);
  if (it == t.objects.end()) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace kernel

DWORD GetLastError() { return kernel::last_error; }
void SetLastError(DWORD error) { kernel::last_error = error; }

BOOL CloseHandle(HANDLE handle) {
  if (!kernel::release_handle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = kernel::lookup(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->wait(milliseconds);
}
