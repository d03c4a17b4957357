// The Today screen's custom-item protocol: the record an item library gets, the messages its
// window answers and the requests it sends to the Today screen's window.
#pragma once

#include <platform/gdi.h>
#include <platform/kernel.h>
#include <platform/user.h>

// Item types as the registry's "Type" value names them; only custom items load a library.
#define TODAY_TYPE_CUSTOM 4

// The record the Today screen keeps per item and passes to the item library by pointer.
typedef struct _TODAYLISTITEM {
  WCHAR szName[MAX_PATH];     // the item's registry key name
  DWORD dwOrder;              // "Order": items are stacked by it, then by name
  DWORD cyp;                  // the item window's height in pixels, as the item last asked
  BOOL fEnabled;              // "Enabled"
  BOOL fOptions;              // "Options"
  DWORD grfFlags;             // "Flags"
  WCHAR szDLLPath[MAX_PATH];  // "DLL", a device path
  HINSTANCE hinstDLL;         // the loaded library
  HWND hwndCustom;            // the window the library returned
} TODAYLISTITEM;

// The item window's messages (wParam as noted; lParam 0).
#define WM_TODAYCUSTOM_QUERYREFRESHCACHE 0x4F3  // wParam: TODAYLISTITEM*; answer 1 to take cyp
#define WM_TODAYCUSTOM_RECEIVEDSELECTION 0x4F4
#define WM_TODAYCUSTOM_LOSTSELECTION 0x4F5
#define WM_TODAYCUSTOM_USERNAVIGATION 0x4F6  // wParam: virtual key; answer 1 when the item used it
#define WM_TODAYCUSTOM_ACTION 0x4F7          // wParam: virtual key

// Requests an item sends to its parent, the Today screen's window.
#define TODAYM_GETCOLOR 0x464       // wParam: one of TODAYCOLOR_*; answers a COLORREF
#define TODAYM_DRAWWATERMARK 0x465  // lParam: TODAYDRAWWATERMARKINFO*
#define TODAYCOLOR_TEXT 0x10000004
#define TODAYCOLOR_HIGHLIGHT 0x10000022
#define TODAYCOLOR_HIGHLIGHTEDTEXT 0x10000023

typedef struct _TODAYDRAWWATERMARKINFO {
  HDC hdc;
  RECT rc;
  HWND hwnd;
} TODAYDRAWWATERMARKINFO;

// The library's entry point, found at ordinal 240 of its export table.
#define TODAY_ENTRY_ORDINAL 240
typedef HWND (*PFNCUSTOMINITIALIZEITEM)(TODAYLISTITEM* item, HWND parent);
