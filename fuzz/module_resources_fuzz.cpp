// Arbitrary bytes as a program or library that an item names, read for its resources as the shell
// and the launcher read them, never run: the program's first icon for its item, then pictures by
// number from the file loaded as data. An item always gets an icon (the system's program picture
// at worst), and a bitmap found has the size asked for.
#include <platform/kernel.h>
#include <platform/shellapi.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static halvane_testing::TempDevice device;
  device.write_file("\\Windows\\fuzz.exe", std::string(reinterpret_cast<const char*>(data), size));
  SHFILEINFOW info{};
  SHGetFileInfoW(u"\\Windows\\fuzz.exe", 0, &info, sizeof info, SHGFI_ICON | SHGFI_SYSICONINDEX);
  HMODULE module = LoadLibraryExW(u"\\Windows\\fuzz.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!info.hIcon || !module || !DestroyIcon(info.hIcon)) __builtin_trap();
  const int first = info.iIcon - SHELL_ICON_COUNT;  // the file's first icon, when it gave one
  for (const int id : {1, first > 0 ? first : 7}) {
    if (HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 24, 12, 0)))
      DestroyIcon(icon);
    BITMAP bitmap{};
    if (HANDLE picture = LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 24, 12, 0)) {
      if (!GetObjectW(picture, sizeof bitmap, &bitmap) || bitmap.bmWidth != 24 || bitmap.bmHeight != 12)
        __builtin_trap();
      DeleteObject(picture);
    }
  }
  std::string marker;
  halvane_testing::module_typed_resource(module, u"CEUX", u"HI_RES_AWARE", &marker);
  FreeLibrary(module);
  return 0;
}
