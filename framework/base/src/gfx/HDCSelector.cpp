/*
 * Keeps a bitmap selected in a memory DC of its own until destruction, which first restores the
 * previous bitmap; a null bitmap creates no DC.
 */
#include <base/gfx/HDCSelector.h>
#include <base/io/Log.h>

HDCSelector::HDCSelector(HDC dc, HBITMAP bitmap) {
  if (!bitmap) return;
  dc_ = CreateCompatibleDC(dc);
  previous_ = dc_ ? SelectObject(dc_, bitmap) : nullptr;
  if (!previous_) fatal_error(u"HDCSelector::HDCSelector", u"Failed to select bitmap into context");
}

HDCSelector::~HDCSelector() {
  if (!dc_) return;
  SelectObject(dc_, previous_);
  DeleteDC(dc_);
}
