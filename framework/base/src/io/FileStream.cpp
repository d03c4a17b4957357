/*
 * Implements a byte stream over a Win32 file handle. The constructor opens the file and records a
 * failure in the stream's status; the other operations check that status first and return 0 or
 * false without touching the handle. Positions and sizes are 32-bit.
 */
#include <base/io/FileStream.h>

#include <base/io/Paths.h>

#include <platform/files.h>

// Mode 0 reads an existing file, 1 starts an empty one, 2 appends, and other values open for
// reading and writing, creating the file if needed. Other openers may read the file meanwhile but
// not write it.
FileStream::FileStream(const std::u16string& path, int mode) {
  DWORD access;
  DWORD creation;
  switch (mode) {
    case 0:
      access = GENERIC_READ, creation = OPEN_EXISTING;
      break;
    case 1:
      access = GENERIC_WRITE, creation = CREATE_ALWAYS;
      break;
    case 2:
      access = GENERIC_WRITE, creation = OPEN_ALWAYS;
      break;
    default:
      access = GENERIC_READ | GENERIC_WRITE, creation = OPEN_ALWAYS;
      break;
  }
  std::u16string expanded = expand_path(path);
  file_ = CreateFileW(expanded.c_str(), access, FILE_SHARE_READ, nullptr, creation,
                      FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ != INVALID_HANDLE_VALUE && mode == 2) {
    // The returned position alone can't tell failure from a valid offset of 0xFFFFFFFF, so the
    // error code is cleared and then checked.
    SetLastError(NO_ERROR);
    SetFilePointer(file_, 0, nullptr, FILE_END);
    if (GetLastError() != NO_ERROR) {
      CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
    }
  }
  if (file_ == INVALID_HANDLE_VALUE) add_error(Status(u"can't open file '" + path + u"'"));
}

FileStream::~FileStream() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

// Returns 0 at the end of the file and also on a failed read; a caller can't tell them apart by
// the result.
int32_t FileStream::read(void* buffer, int32_t count) {
  if (!status().ok() || count <= 0) return 0;
  DWORD done = 0;
  if (!ReadFile(file_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int32_t FileStream::write(const void* buffer, int32_t count) {
  if (!status().ok() || count <= 0) return 0;
  DWORD done = 0;
  if (!WriteFile(file_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int32_t FileStream::skip(int32_t count) {
  if (!status().ok() || count == 0) return 0;
  DWORD before = SetFilePointer(file_, 0, nullptr, FILE_CURRENT);
  if (before == INVALID_SET_FILE_POINTER) return 0;
  DWORD after = SetFilePointer(file_, count, nullptr, FILE_CURRENT);
  if (after == INVALID_SET_FILE_POINTER) return 0;
  // The unsigned difference wraps to the signed distance: from 100 to 70 it casts to -30, so
  // skipping backwards reports a negative count.
  return static_cast<int32_t>(after - before);
}

int32_t FileStream::size() {
  if (!status().ok()) return 0;
  DWORD size = GetFileSize(file_, nullptr);
  return size == INVALID_FILE_SIZE ? 0 : static_cast<int32_t>(size);
}

bool FileStream::seek(int32_t position) {
  if (!status().ok()) return false;
  return SetFilePointer(file_, position, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

int32_t FileStream::position() {
  if (!status().ok()) return 0;
  DWORD position = SetFilePointer(file_, 0, nullptr, FILE_CURRENT);
  return position == INVALID_SET_FILE_POINTER ? 0 : static_cast<int32_t>(position);
}

bool FileStream::flush() {
  if (!status().ok()) return false;
  return FlushFileBuffers(file_) != FALSE;
}
