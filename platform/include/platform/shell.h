// The shell: special folders and starting files.
#pragma once

#include <platform/kernel.h>

typedef struct HWND__* HWND;

// Special folders.
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_STARTUP 0x0007
#define CSIDL_STARTMENU 0x000B
#define CSIDL_WINDOWS 0x0024
#define CSIDL_PROGRAM_FILES 0x0026

// An item list names a shell folder; here it holds the folder's device path.
struct ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list);
// Writes the path into a buffer of MAX_PATH characters.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);
#define SHGetPathFromIDList SHGetPathFromIDListW

// Starting files and programs.
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HANDLE hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;
// On failure hInstApp holds one of these (32 or less); on success a value above 32.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
#define ShellExecuteEx ShellExecuteExW
typedef SHELLEXECUTEINFOW SHELLEXECUTEINFO;

// The input panel. The visible desktop is the screen less the task bar and the menu bar.
#include <platform/user.h>
#define SIPF_ON 0x00000001
struct SIPINFO {
  DWORD cbSize;  // 48 as callers set it, or sizeof(SIPINFO)
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};
BOOL SHSipInfo(UINT action, UINT param, void* info, UINT win_ini);

// Tap-and-hold. Called on WM_LBUTTONDOWN, it watches the stylus in a loop of its own until it
// is lifted, moves away from the point or has been held still for the device's long-press
// time (device.conf "long_press_ms", 500 by default); stylus messages that end it stay queued
// for the caller. On the manual clock the testing API's holds let the time pass; when nothing
// happens there for three seconds of host time the stylus counts as lifted.
#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define SHRG_NOANIMATION 0x00000010
#define GN_CONTEXTMENU 1000
struct SHRGINFO {
  DWORD cbSize;  // 20 as callers set it, or sizeof(SHRGINFO)
  HWND hwndClient;
  POINT ptDown;  // client coordinates of hwndClient
  DWORD dwFlags;
};
typedef SHRGINFO* PSHRGINFO;
// GN_CONTEXTMENU for a hold with SHRG_RETURNCMD, otherwise 0 (the stand-in sends no
// notifications). SHRG_LONGDELAY doubles the time.
DWORD SHRecognizeGesture(SHRGINFO* info);
