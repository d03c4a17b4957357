// The screen's device context for the life of the object.
#pragma once

#include <platform/user.h>

class ScreenDC {
 public:
  ScreenDC() : dc_(GetDC(nullptr)) {}
  ~ScreenDC();
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;

  // The screen's device context, or none when the platform gave none.
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
};
