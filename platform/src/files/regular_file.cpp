/*
 * Opens without waiting, checks the type through the descriptor itself, so the path cannot change
 * in between, and only then clears O_NONBLOCK for later reads.
 */
#include "files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace files {

bool settle_regular(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int open_regular(const std::string& host_path, struct stat* st) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat own;
  if (!settle_regular(fd, st ? *st : own)) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace files
