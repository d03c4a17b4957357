/*
 * Copies one regular file in blocks to a newly created file, then sets the mode and reports
 * whether every step worked.
 */
#include "device/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/regular_file.h"

namespace device_files {

bool copy_file_new(const std::string& from, const std::string& to) {
  struct stat st;
  int in = files::open_regular(from, &st);
  if (in < 0) return false;
  ::unlink(to.c_str());
  // O_EXCL makes the open fail if something has appeared at the path since the unlink.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // write may take only part of the block, so the rest is offered again from done onwards.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t put = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      if (ok) done += put;
    }
  }
  // The mode as the source has it (a program stays a program), whatever the umask took away.
  if (ok) ok = ::fchmod(out, st.st_mode & 0777) == 0;
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
}

}  // namespace device_files
