// The device installer's protocol with a package's setup library: four entry points that it
// calls around installing and uninstalling, found in the library's export table by ordinal.
#pragma once

#include <platform/user.h>

enum codeINSTALL_INIT {
  codeINSTALL_INIT_CONTINUE = 0,
  codeINSTALL_INIT_CANCEL = 1,
};

enum codeINSTALL_EXIT {
  codeINSTALL_EXIT_DONE = 0,
  codeINSTALL_EXIT_UNINSTALL = 1,  // the installer removes what it has just installed
};

enum codeUNINSTALL_INIT {
  codeUNINSTALL_INIT_CONTINUE = 0,
  codeUNINSTALL_INIT_CANCEL = 1,
};

enum codeUNINSTALL_EXIT {
  codeUNINSTALL_EXIT_DONE = 0,
};

// Before the files are copied. `install_dir` is the package's folder on the device.
codeINSTALL_INIT Install_Init(HWND parent, BOOL first_call, BOOL previously_installed, LPCWSTR install_dir);
// After the files are copied, with the number of folders, files, registry keys, registry
// values and shortcuts that could not be made.
codeINSTALL_EXIT Install_Exit(HWND parent, LPCWSTR install_dir, WORD failed_dirs, WORD failed_files,
                              WORD failed_reg_keys, WORD failed_reg_vals, WORD failed_shortcuts);
// Before the files are removed.
codeUNINSTALL_INIT Uninstall_Init(HWND parent, LPCWSTR install_dir);
// After the files are removed.
codeUNINSTALL_EXIT Uninstall_Exit(HWND parent);

typedef codeINSTALL_INIT (*pfnINSTALL_INIT)(HWND, BOOL, BOOL, LPCWSTR);
typedef codeINSTALL_EXIT (*pfnINSTALL_EXIT)(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD);
typedef codeUNINSTALL_INIT (*pfnUNINSTALL_INIT)(HWND, LPCWSTR);
typedef codeUNINSTALL_EXIT (*pfnUNINSTALL_EXIT)(HWND);

// Ordinals of the entry points in a setup library's export table.
#define SETUP_ORDINAL_INSTALL_EXIT 1
#define SETUP_ORDINAL_INSTALL_INIT 2
#define SETUP_ORDINAL_UNINSTALL_EXIT 3
#define SETUP_ORDINAL_UNINSTALL_INIT 4
