// The device's image decoder: GIF, BMP and JPEG pulled through a callback into a bitmap.
#pragma once

#include <platform/gdi.h>

// Fills up to `size` bytes of `buffer` and returns how many it filled; 0 ends the data.
typedef DWORD(CALLBACK* GetImageDataProc)(LPSTR buffer, DWORD size, LPARAM param);
// Told when the bitmap is complete.
typedef void(CALLBACK* ImageProgressProc)(HBITMAP bitmap, BOOL complete, LPARAM param);

// The decoder's record. On the device every field is 32 bits and the record 60 bytes; both 60
// and the size of this structure are accepted in dwSize.
struct DecompressImageInfo {
  DWORD dwSize;
  LPBYTE pbBuffer;  // the caller's transfer buffer, which pfnGetData fills
  DWORD dwBufferMax;
  DWORD dwBufferCurrent;
  HBITMAP* phBM;         // receives the new bitmap (the caller deletes it)
  void** ppImageRender;  // unused
  int iBitDepth;         // 16, 24 or 32; 0: the screen's
  LPARAM lParam;         // passed to the callbacks
  HDC hdc;               // optional; asked for the screen's depth
  int iScale;            // percent; 100 keeps the size
  int iMaxWidth;         // larger images are refused
  int iMaxHeight;
  GetImageDataProc pfnGetData;
  ImageProgressProc pfnImageProgress;  // optional
  COLORREF crTransparentOverride;      // ignored
};

#define DECOMPRESS_IMAGE_INFO_DEVICE_SIZE 60

// S_OK with a bitmap in *phBM, or a negative result (and no bitmap) for data that is not a
// readable GIF, BMP or JPEG, an image beyond the limits, or an unsupported depth.
HRESULT DecompressImageIndirect(DecompressImageInfo* info);
