// Opening the host files behind device files. The device's file system holds only files and
// folders, but the host folder may hold anything: opening a named pipe for reading waits until
// some writer opens it, and a device node may do the same or worse. So a device file is opened
// without waiting (O_NONBLOCK), and kept only when it is a regular file.
#pragma once

#include <sys/stat.h>

#include <string>

namespace files {

// For a descriptor opened with O_NONBLOCK: true, with `st` filled and the descriptor blocking
// again, when it is a regular file; false otherwise (the caller closes it).
bool settle_regular(int fd, struct stat& st);

// Opens a host file for reading, closed on exec: the descriptor, or -1 when it cannot be opened
// (errno as open sets it) or is no regular file (errno EACCES). Never waits on the file.
int open_regular(const std::string& host_path, struct stat* st = nullptr);

}  // namespace files
