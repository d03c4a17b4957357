// A memory device context with one bitmap selected into it, for the life of the object.
#pragma once

#include <platform/gdi.h>

class HDCSelector {
 public:
  // A none bitmap leaves the selector empty. A bitmap that cannot be selected (it is already
  // selected elsewhere, or is no bitmap) ends the process with the fatal-error report.
  HDCSelector(HDC dc, HBITMAP bitmap);
  ~HDCSelector();
  HDCSelector(const HDCSelector&) = delete;
  HDCSelector& operator=(const HDCSelector&) = delete;

  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};
