// Owns one loaded library and frees it when released or destroyed.
#pragma once

#include <platform/kernel.h>

class LibraryHandle {
 public:
  LibraryHandle() = default;
  explicit LibraryHandle(HMODULE module) : module_(module) {}
  ~LibraryHandle() { release(); }
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  LibraryHandle(LibraryHandle&& other) noexcept : module_(other.module_) { other.module_ = nullptr; }
  LibraryHandle& operator=(LibraryHandle&& other) noexcept;

  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  // Frees the held library (when there is one) and takes the new one.
  void reset(HMODULE module = nullptr);
  void release();

 private:
  HMODULE module_ = nullptr;
};
