// The shell's file information: system icons of files, folders, programs and shortcuts, and
// the targets of shortcut files.
#pragma once

#include <platform/gdi.h>
#include <platform/kernel.h>

// What the shell fills in. With SHGFI_ICON the caller owns hIcon and destroys it.
struct SHFILEINFOW {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[MAX_PATH];
  WCHAR szTypeName[80];
};
typedef SHFILEINFOW SHFILEINFO;

#define SHGFI_LARGEICON 0x000000000
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_OPENICON 0x000000002
#define SHGFI_SHELLICONSIZE 0x000000004
#define SHGFI_PIDL 0x000000008
#define SHGFI_USEFILEATTRIBUTES 0x000000010
#define SHGFI_ICON 0x000000100
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_TYPENAME 0x000000400
#define SHGFI_ATTRIBUTES 0x000000800
#define SHGFI_SYSICONINDEX 0x000004000

// The stand-in's system image list: one picture per index, at 16 (small) or 32 (large) pixels
// scaled by the screen's density. A document type names its picture in the registry:
// HKEY_CLASSES_ROOT\<.ext> names a class whose "DefaultIcon" is "<module>,<number>"; a module
// with an icon resource of that number (negative numbers count as positive) gives it, the
// shell's own "\Windows\ceshell.dll" the system picture of that index.
#define SHELL_ICON_FILE 0
#define SHELL_ICON_FOLDER 1
#define SHELL_ICON_PROGRAM 2
#define SHELL_ICON_TEXT 3
#define SHELL_ICON_DOCUMENT 4
#define SHELL_ICON_PDF 5
#define SHELL_ICON_PICTURE 6
#define SHELL_ICON_SOUND 7
#define SHELL_ICON_COUNT 8

// The file's icon and index (SHGFI_ICON, SHGFI_SYSICONINDEX, size by SHGFI_SMALLICON), its
// display name and type name. Without SHGFI_USEFILEATTRIBUTES the file must exist; with it only
// the name counts and `attributes` (FILE_ATTRIBUTE_DIRECTORY) says whether it is a folder.
// A shortcut (.lnk) shows the icon of its target (or the icon location it names). The path is
// a device path as given: path macros are not the shell's business. Answers 0 on failure;
// with SHGFI_SYSICONINDEX the system image list's handle, otherwise 1.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT info_size, UINT flags);
#define SHGetFileInfo SHGetFileInfoW

// The target of a shortcut file: its command with the leading number, '#' and any "?icon"
// part removed (quotes kept as written). FALSE when the file is missing or not a shortcut, or
// when the target does not fit `size` characters with its terminator.
BOOL SHGetShortcutTarget(LPCWSTR shortcut, LPWSTR target, int size);
