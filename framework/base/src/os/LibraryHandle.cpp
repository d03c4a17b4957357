/*
 * Owns at most one loaded module: the one held is freed before another is taken, and moving
 * empties the source.
 */
#include <base/os/LibraryHandle.h>

LibraryHandle& LibraryHandle::operator=(LibraryHandle&& other) noexcept {
  if (this != &other) {
    release();
    module_ = other.module_;
    other.module_ = nullptr;
  }
  return *this;
}

void LibraryHandle::reset(HMODULE module) {
  release();
  module_ = module;
}

void LibraryHandle::release() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}
