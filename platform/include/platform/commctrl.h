// Common controls: the command bar that a menu bar (SHCreateMenuBar, platform/shell.h) shows
// on a Pocket PC, and its toolbar messages. Messages that carry a structure are taken from the
// bar's own process only.
#pragma once

#include <platform/gdi.h>
#include <platform/kernel.h>
#include <platform/user.h>

typedef intptr_t INT_PTR;

// Button states.
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10

// Button styles. A TBSTYLE_DROPDOWN button whose dwData holds a pop-up menu opens that menu
// above itself when tapped; a separator has no command and takes no tap.
#define TBSTYLE_BUTTON 0x00
#define TBSTYLE_SEP 0x01
#define TBSTYLE_CHECK 0x02
#define TBSTYLE_GROUP 0x04
#define TBSTYLE_DROPDOWN 0x08
#define TBSTYLE_AUTOSIZE 0x10
#define TBSTYLE_NO_DROPDOWN_ARROW 0x80

// A button without an image.
#define I_IMAGENONE (-2)

struct TBBUTTON {
  int iBitmap;    // index of the bar's image, or I_IMAGENONE
  int idCommand;  // sent as WM_COMMAND to the bar's parent
  BYTE fsState;
  BYTE fsStyle;
  DWORD_PTR dwData;  // TBSTYLE_DROPDOWN: the button's pop-up menu, which the bar then owns
  INT_PTR iString;   // a text (a pointer) or, below 0x10000, a string of the bar's resource module
};
typedef TBBUTTON* LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;

#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
// wParam of TB_SETBUTTONINFO / TB_GETBUTTONINFO is a position instead of a command.
#define TBIF_BYINDEX 0x80000000

struct TBBUTTONINFOW {
  UINT cbSize;  // 32 as callers set it, or sizeof(TBBUTTONINFOW)
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;  // the button's data (TBBUTTON::dwData)
  LPWSTR pszText;
  int cchText;  // characters of pszText (set: its length; get: the buffer's size)
};
typedef TBBUTTONINFOW TBBUTTONINFO;
typedef TBBUTTONINFOW* LPTBBUTTONINFOW;
typedef LPTBBUTTONINFOW LPTBBUTTONINFO;

// wParam, lParam -> result:
//   TB_BUTTONCOUNT    0, 0 -> the number of buttons
//   TB_GETBUTTON      position, TBBUTTON* -> TRUE, or FALSE for a bad position (iString: 0 or
//                     a pointer to the bar's copy of the text, valid until the button changes)
//   TB_INSERTBUTTON   position (the end when beyond it), const TBBUTTON* -> TRUE or FALSE
//   TB_DELETEBUTTON   position, 0 -> TRUE or FALSE; the button's pop-up menu is destroyed with it
//   TB_SETBUTTONINFO  command (or position with TBIF_BYINDEX), const TBBUTTONINFO* -> TRUE/FALSE;
//                     a new TBIF_LPARAM menu replaces (and destroys) the button's old one
//   TB_GETBUTTONINFO  command (or position with TBIF_BYINDEX), TBBUTTONINFO* -> the position or -1
//   TB_COMMANDTOINDEX command, 0 -> the position or -1
//   TB_GETRECT        command, RECT* -> TRUE with the button's rectangle in the bar's client
//                     coordinates, or FALSE
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_INSERTBUTTON (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETRECT (WM_USER + 51)
#define TB_GETBUTTONINFO (WM_USER + 63)
#define TB_SETBUTTONINFO (WM_USER + 64)
#define TB_GETBUTTONINFOW TB_GETBUTTONINFO
#define TB_SETBUTTONINFOW TB_SETBUTTONINFO

// Adds `images` images of width x height pixels, cut side by side from bitmap `bitmap_id` of
// `module`, to the bar's image list. Returns the index of the first, or -1 (no bitmap, a bar
// that is not a command bar, a bitmap narrower than the images asked for).
int CommandBar_AddBitmap(HWND bar, HINSTANCE module, int bitmap_id, int images, int width, int height);
