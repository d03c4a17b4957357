// Device paths ('\' rooted, no drive letter, no current folder) and the host files behind them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace device {

// Where a device path leads on the host. Each existing component is matched against the
// folder's entries without regard to case, the exact spelling first; a component that does
// not exist keeps the case given.
struct ResolvedPath {
  std::string host;         // the host path (the root itself for "\")
  std::string parent_host;  // host path of the folder holding the last component (root for "\")
  std::string given_name;   // the last component as the caller spelt it, as a host name ("" for the root)
  // What to open: `host`, or, when the last component is a link, the checked place it leads
  // to. Open it without following links (O_NOFOLLOW), so that a link put there after this
  // check does not lead out of the device.
  std::string target;
  bool exists = false;  // the last component exists (is a file, folder or link inside the root)
  bool is_root = false;
};

// Resolves a device path; '/' is accepted as a separator, empty components and "." are skipped,
// ".." steps up. A path without a leading separator is taken from the root. Fails, setting the
// last error, when the path would leave the device root through ".." or a symbolic link
// (ERROR_ACCESS_DENIED), when a folder on the way is missing or is a file (ERROR_PATH_NOT_FOUND),
// when the path is empty (ERROR_PATH_NOT_FOUND), or when a name holds a character the device
// refuses (ERROR_INVALID_NAME: control characters and  " * : < > ? |) or has no host name
// (ERROR_INVALID_NAME, see host_name.h).
// The stand-in's own state in the root (".platform" and everything in it, device.conf) is not
// the device's: a path naming it, however spelt, fails as if it were missing
// (ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND for a folder on the way), and a link leading
// to it is refused like one leading out.
std::optional<ResolvedPath> resolve_path(std::u16string_view device_path);

// The host path of a device path (the `host` of resolve_path); the last component may be missing.
std::optional<std::string> host_path(std::u16string_view device_path);

// The device path ("\Windows\x.dll") of a host path under the device root; "" when it lies outside.
std::u16string device_path_from_host(const std::string& host);

// Whether a host file name is one the device can hold and name again: one whose device text
// (host_name.h) holds none of the characters resolve_path refuses. Listings leave the others out.
bool is_device_name(std::string_view host_name);
// The device's spelling of such a name; nothing for one it cannot hold.
std::optional<std::u16string> device_name(std::string_view host_name);

// Case-insensitive name comparison as the device's file system does it (<0, 0, >0).
int compare_names(std::u16string_view a, std::u16string_view b);
char16_t fold_case(char16_t c);

}  // namespace device
