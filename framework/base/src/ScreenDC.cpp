/*
 * Destruction releases dc_ as a whole-screen context, skipping a null handle.
 */
#include <base/ScreenDC.h>

ScreenDC::~ScreenDC() {
  if (dc_) ReleaseDC(nullptr, dc_);
}
