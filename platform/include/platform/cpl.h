// The control panel's applet protocol: a library exports CPlApplet and answers these messages.
#pragma once

#include <platform/gdi.h>
#include <platform/kernel.h>

typedef struct HWND__* HWND;

#define CPL_INIT 1
#define CPL_GETCOUNT 2
#define CPL_SELECT 5
#define CPL_DBLCLK 6
#define CPL_STOP 6
#define CPL_EXIT 7
#define CPL_NEWINQUIRE 8

// What CPL_NEWINQUIRE fills for the applet numbered by parameter 1 (parameter 2 points at the
// record). The device's record is 468 bytes; the library accepts that size or this one, and
// leaves the record alone for any other.
struct NEWCPLINFOW {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHelpContext;
  LONG_PTR lData;
  HICON hIcon;
  WCHAR szName[32];
  WCHAR szInfo[64];
  WCHAR szHelpFile[128];
};
typedef NEWCPLINFOW NEWCPLINFO;
typedef NEWCPLINFOW* LPNEWCPLINFOW;
#define NEWCPLINFO_DEVICE_SIZE 468

typedef LONG (*APPLET_PROC)(HWND window, UINT message, LPARAM parameter1, LPARAM parameter2);
