// Arbitrary bytes as a shortcut (.lnk), read by each reader an item reaches: the launcher's icon
// lookup, the shell's icon and target lookups, and ShellExecuteEx, which follows the shortcut to
// what it names. The device holds no program, so nothing may start; a target is one line.
#include <launcher/IconRef.h>

#include <platform/shell.h>
#include <platform/shellapi.h>
#include <platform/testing.h>

#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static halvane_testing::TempDevice device;
  device.write_file("\\My Documents\\fuzz.lnk", std::string(reinterpret_cast<const char*>(data), size));
  HICON icon = nullptr;
  if (get_link_icon(icon, u"\\My Documents\\fuzz.lnk", true) && icon) DestroyIcon(icon);
  SHFILEINFOW info{};
  SHGetFileInfoW(u"\\My Documents\\fuzz.lnk", 0, &info, sizeof info, SHGFI_ICON | SHGFI_SYSICONINDEX);
  if (info.hIcon) DestroyIcon(info.hIcon);
  WCHAR target[MAX_PATH];
  if (SHGetShortcutTarget(u"\\My Documents\\fuzz.lnk", target, MAX_PATH) &&
      std::u16string_view(target).find_first_of(u"\r\n") != std::u16string_view::npos)
    __builtin_trap();
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof run;
  run.lpFile = u"\\My Documents\\fuzz.lnk";
  if (ShellExecuteExW(&run)) __builtin_trap();
  // Each start adds a line to the launch journal; a long run would fill the disk with it.
  std::remove(device.host_path("\\.platform\\launch.log").c_str());
  return 0;
}
