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

// Menu bars. SHCreateMenuBar builds the bar of toolbar `nToolBarId` of `hInstRes` (a module's
// menu-bar resource, see platform/cmake/HalvaneResources.cmake) as a window at the bottom of
// the screen, owned by `hwndParent`, and returns it in `hwndMB`; the bar goes with its parent.
// On a Pocket PC it is a command bar (platform/commctrl.h): a tap on a button sends WM_COMMAND
// with the button's command to the parent, or opens the button's pop-up menu above it after
// WM_INITMENUPOPUP (wParam the menu, low word of lParam the button's command) to the parent.
// On a Smartphone the first two buttons are the soft keys: VK_TSOFT1 (F1, `device key
// softkey1`) acts as the first, VK_TSOFT2 (F2, `softkey2`) as the second, while the parent or
// a window of it is active.
// FALSE (and no window) for a bad record, a parent that is not a window of this thread, or a
// module without that toolbar.
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_COLORBK 0x0008
struct SHMENUBARINFO {
  DWORD cbSize;  // 36 as callers set it, or sizeof(SHMENUBARINFO)
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;  // a bitmap of hInstRes cut into cBmpImages square images, or 0
  int cBmpImages;
  HWND hwndMB;     // out
  COLORREF clrBk;  // with SHCMBF_COLORBK
};
typedef SHMENUBARINFO* PSHMENUBARINFO;
BOOL SHCreateMenuBar(SHMENUBARINFO* info);

// Soft keys and the back key of a Smartphone (the same codes as F1, F2 and Escape).
#define VK_TSOFT1 VK_F1
#define VK_TSOFT2 VK_F2
#define VK_TBACK VK_ESCAPE
// Sent to a menu bar: wParam a key (VK_TBACK), lParam MAKELPARAM(mask, value) of these flags.
// With SHMBOF_NODEFAULT the bar does not act on the key itself (by default Back returns to the
// previous application); with SHMBOF_NOTIFY the bar's parent gets WM_HOTKEY for the press and
// the release: wParam the key, lParam MAKELPARAM(modifiers, key), modifiers MOD_KEYUP on release.
#define SHCMBM_OVERRIDEKEY (WM_USER + 403)
#define SHMBOF_NODEFAULT 0x00000001
#define SHMBOF_NOTIFY 0x00000002
#define MOD_KEYUP 0x1000

// The OK button of the title bar: while shown for the foreground window, a tap on it (or the
// testing API's) sends WM_COMMAND IDOK to that window.
#define SHDB_SHOW 0x0001
#define SHDB_HIDE 0x0002
BOOL SHDoneButton(HWND window, DWORD state);

// Passes a key message (WM_HOTKEY of the back key) on to the window with the focus, so that an
// edit control deletes a character (as WM_KEYDOWN / WM_KEYUP VK_BACK and WM_CHAR '\b').
void SHSendBackToFocusWindow(UINT message, WPARAM wparam, LPARAM lparam);
// Returns to the previous application: brings the top-level window that was in front before
// the foreground one back to the front. FALSE when there is none.
BOOL SHNavigateBack();

// The task bar at the top of the screen: a top-level window of class "tray" and title "tray",
// found with FindWindow. WM_USER with wParam 4 asks it to show the foreground window's title
// again. The stand-in creates it with the first menu bar or title-bar OK button of a process.
#define TRAY_CLASS u"tray"
