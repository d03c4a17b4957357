// The device's installer: puts a staged package into the device and takes it out again.
//
// A package is a host folder whose tree mirrors device paths (DIR/Windows/setup.dll goes to
// \Windows\setup.dll). When it holds "Windows\setup.dll", that library's entry points run
// as on the device: Install_Init before the files are copied, Install_Exit after them,
// Uninstall_Init before the files are removed and Uninstall_Exit after.
//
// The installer writes the package's folder as "InstallDir" under
// HKEY_LOCAL_MACHINE\Security\AppInstall\OMBRIX Halvane, where the device's installer keeps
// it, and records what it installed in ".platform/installed.txt" (UTF-8 lines "KIND PATH":
// "setup" the setup library, "dir" a folder it created, "file" a file it copied).
#pragma once

#include <ostream>
#include <string>

namespace installer {

inline constexpr char16_t kInstallDir[] = u"\\Program Files\\Halvane";
inline constexpr char16_t kAppInstallKey[] = u"Security\\AppInstall\\OMBRIX Halvane";

// Each answers the process exit code, writes what went wrong to `messages` and, when given a
// `report`, a line saying what it did there.
int install(const std::string& package_dir, std::ostream& messages, std::ostream* report = nullptr);
int uninstall(std::ostream& messages, std::ostream* report = nullptr);

}  // namespace installer
