/*
 * Takes a snapshot of a path's attributes, size and local times from a single FindFirstFileW
 * lookup.
 */
#include <base/io/FileInfo.h>

#include <base/io/Paths.h>

#include <platform/files.h>

namespace {

DateTime local_date_time(const FILETIME& time) {
  DateTime result;
  FILETIME local;
  if (FileTimeToLocalFileTime(&time, &local)) result.set_file_time(local);
  return result;
}

}  // namespace

FileInfo::FileInfo(const std::u16string& path_) : path(path_) {
  // FindFirstFileW rejects a path that ends in a backslash, so a folder's trailing separator goes
  // first.
  std::u16string expanded = expand_path_macros(strip_trailing_separator(path));
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(expanded.c_str(), &found);
  last_error = GetLastError();
  // On failure last_error tells why, and the other fields keep their initial values.
  if (search == INVALID_HANDLE_VALUE) return;
  attributes = found.dwFileAttributes;
  size = found.nFileSizeLow;
  created = local_date_time(found.ftCreationTime);
  written = local_date_time(found.ftLastWriteTime);
  FindClose(search);
}
