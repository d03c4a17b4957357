// Kernel objects behind HANDLEs: files, mutexes, events, processes, searches.
#pragma once

#include <platform/kernel.h>

#include <memory>

namespace kernel {

class Object {
 public:
  virtual ~Object() = default;
  // WaitForSingleObject on this object; objects that cannot be waited on fail.
  virtual DWORD wait(DWORD milliseconds);
};

// Registers an object and returns its new handle. Each handle holds one reference.
HANDLE make_handle(std::shared_ptr<Object> object);
// The object behind a handle, or null for a closed or foreign handle.
std::shared_ptr<Object> lookup(HANDLE handle);
template <class T>
std::shared_ptr<T> lookup_as(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookup(handle));
}
// Drops the handle; false when it was not open.
bool release_handle(HANDLE handle);

}  // namespace kernel
