// A base for classes of which at most one object may exist at a time (the launcher
// model, the icon catalogues). Each class has its own instance pointer, null while no
// object exists; a second object is a broken internal rule and ends the program.
#pragma once

#include <base/io/Log.h>

template <class T>
class Singleton {
 public:
  // The living object, or null.
  static T* instance() { return static_cast<T*>(instance_); }

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 protected:
  Singleton() {
    if (instance_ != nullptr) fatal_error(u"Singleton::Singleton()", u"Singleton is already instantiated");
    instance_ = this;
  }
  ~Singleton() { instance_ = nullptr; }

 private:
  // Held as the base so that no downcast happens before the derived object is built.
  static inline Singleton* instance_ = nullptr;
};
