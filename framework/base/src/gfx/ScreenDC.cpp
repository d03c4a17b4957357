/*
 * Releases the held screen device context on destruction, if there is one.
 */
#include <base/gfx/ScreenDC.h>

ScreenDC::~ScreenDC() {
  if (dc_) ReleaseDC(nullptr, dc_);
}
